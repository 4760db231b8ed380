// The complex exponential, logarithm, square root and powers: golden values,
// the special cases (zeros, branch cuts, exponent zero, zero bases), real and
// imaginary axes against the real functions, and conj, arg, polar, proj and
// unary minus bit for bit.
#include <cmath>
#include <limits>

#include "tandem/complex128.hpp"
#include "test_support.h"

using namespace tt;
using twin::complex128;
using twin::float128;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Part {
    double h, l;
};

complex128 C(Part re, Part im) {
    return complex128(float128(T(re.h, re.l)), float128(T(im.h, im.l)));
}

::testing::AssertionResult is(const complex128& z, Part re, Part im) {
    ::testing::AssertionResult r = matches(z.real().data, bits_of(re.h, re.l));
    // The real part is checked first and a mismatch returns at once, so a value wrong in both
    // parts reports only the real one.
    if (!r) return r << " (real part)";
    r = matches(z.imag().data, bits_of(im.h, im.l));
    if (!r) return r << " (imaginary part)";
    return r;
}

// Turns a computed float128 into the form is() expects, so the result of a real function can serve
// as the expected value of a complex one.
Part of(const float128& x) { return {hi(x.data), lo(x.data)}; }

enum class Fn { exp, log, sqrt };

complex128 apply(Fn f, const complex128& z) {
    switch (f) {
        case Fn::exp: return twin::exp(z);
        case Fn::log: return twin::log(z);
        case Fn::sqrt: return twin::sqrt(z);
    }
    // The switch covers the three enumerators and each case returns, so this is reached only if f
    // holds some other value.
    return z;
}

// One golden row: f applied to z must give the pairs re and im, and what is the text printed on a
// mismatch.
struct Case {
    const char* what;
    Fn f;
    complex128 z;
    Part re, im;
};

// Pi as a high/low pair. Pi/2 and pi/4 have the same significands with both exponents lowered by
// one or two, which is how they appear in the expected values below.
const double kPiHi = 0x1.921fb54442d18p+1, kPiLo = 0x1.1a62633145c07p-53;

// The sign of a zero imaginary part picks the side of the branch cut: -1 + 0i has logarithm +i pi,
// -1 - 0i has -i pi. Near the unit circle the inputs are about 0.6 and 0.8 but ln|z| is only
// 2^-53, so cancellation in the modulus would show there. For 1e300 + 1e300i the squared modulus
// is beyond double range, while ln|z| is only about 691.1.
const Case kCases[] = {
    {"exp(0.75 - 2.5i)", Fn::exp, C({0x1.8p-1, 0.0}, {-0x1.4p+1, 0.0}), {-0x1.b22e6f740151p+0, 0x1.57cf9170d6d4p-54}, {-0x1.4457da83354fap+0, 0x1.24c06f1c380dp-55}},
    {"log(0.75 - 2.5i)", Fn::log, C({0x1.8p-1, 0.0}, {-0x1.4p+1, 0.0}), {0x1.eb33cce10e03bp-1, -0x1.2e5334f01d0bcp-55}, {-0x1.4782cbabc8157p+0, 0x1.91771472caddp-55}},
    {"sqrt(0.75 - 2.5i)", Fn::sqrt, C({0x1.8p-1, 0.0}, {-0x1.4p+1, 0.0}), {0x1.4bd155451692p+0, 0x1.b04177b6da01ep-54}, {-0x1.edc3dce9135e3p-1, 0x1.7c08c15e6035p-57}},
    {"sqrt(-3 + 0.5i)", Fn::sqrt, C({-0x1.8p+1, 0.0}, {0x1p-1, 0.0}), {0x1.2696d68098959p-3, -0x1.d6c9570d19877p-60}, {0x1.bcee727bb9ce5p+0, 0x1.23669dd5c97fcp-55}},
    {"log(-3 + 0.5i)", Fn::log, C({-0x1.8p+1, 0.0}, {0x1p-1, 0.0}), {0x1.1cc076ebdaac6p+0, -0x1.8c92d3806680cp-54}, {0x1.7cfc1dc00636ap+1, 0x1.bf734827ae7b6p-53}},
    {"log near the unit circle", Fn::log, C({0x1.3333333333333p-1, 0.0}, {0x1.999999999999bp-1, 0.0}), {0x1p-53, -0x1.ffffffffffffep-159}, {0x1.dac670561bb5p-1, 0x1.a2b7f222f65ep-55}},
    {"exp(0)", Fn::exp, C({0.0, 0.0}, {0.0, 0.0}), {1.0, 0.0}, {0.0, 0.0}},
    {"exp(1 - 0i) keeps the zero", Fn::exp, C({1.0, 0.0}, {-0.0, 0.0}),
     {0x1.5bf0a8b145769p+1, 0x1.4d57ee2b1013bp-53}, {-0.0, 0.0}},
    {"log(1)", Fn::log, C({1.0, 0.0}, {0.0, 0.0}), {0.0, 0.0}, {0.0, 0.0}},
    {"log(-1) is i pi", Fn::log, C({-1.0, 0.0}, {0.0, 0.0}), {0.0, 0.0}, {kPiHi, kPiLo}},
    {"log(-1 - 0i) is -i pi", Fn::log, C({-1.0, 0.0}, {-0.0, 0.0}), {0.0, 0.0}, {-kPiHi, -kPiLo}},
    {"log(0) is -inf", Fn::log, C({0.0, 0.0}, {0.0, 0.0}), {-kInf, 0.0}, {0.0, 0.0}},
    {"log(-0 - 0i)", Fn::log, C({-0.0, 0.0}, {-0.0, 0.0}), {-kInf, 0.0}, {-kPiHi, -kPiLo}},
    {"log(inf + i)", Fn::log, C({kInf, 0.0}, {1.0, 0.0}), {kInf, 0.0}, {0.0, 0.0}},
    {"log(1e300 + 1e300 i): no overflow", Fn::log, C({1e300, 0.0}, {1e300, 0.0}),
     {0x1.598fa10585efcp+9, 0x1.cd811cd6c3202p-45}, {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55}},
    {"sqrt(0)", Fn::sqrt, C({0.0, 0.0}, {0.0, 0.0}), {0.0, 0.0}, {0.0, 0.0}},
    {"sqrt(-0 - 0i) keeps the imaginary zero", Fn::sqrt, C({-0.0, 0.0}, {-0.0, 0.0}), {0.0, 0.0}, {-0.0, 0.0}},
    {"sqrt(-4)", Fn::sqrt, C({-4.0, 0.0}, {0.0, 0.0}), {0.0, 0.0}, {2.0, 0.0}},
    {"sqrt(-4 - 0i) below the cut", Fn::sqrt, C({-4.0, 0.0}, {-0.0, 0.0}), {0.0, 0.0}, {-2.0, -0.0}},
    {"sqrt(4)", Fn::sqrt, C({4.0, 0.0}, {0.0, 0.0}), {2.0, 0.0}, {0.0, 0.0}},
    {"sqrt(2i)", Fn::sqrt, C({0.0, 0.0}, {2.0, 0.0}), {1.0, 0.0}, {1.0, 0.0}},
    {"sqrt(1e308 + 1e308 i): no overflow", Fn::sqrt, C({1e308, 0.0}, {1e308, 0.0}),
     {0x1.a38d1f21aa181p+511, -0x1.28e9a56ba1b38p+455}, {0x1.5b9150ea5fa22p+510, 0x1.411821b3fc9ccp+448}},
};

TEST(ComplexMath, GoldenVectors) {
    // EXPECT_TRUE does not stop the test, so one run reports all failing rows, told apart by
    // c.what.
    for (const Case& c : kCases) EXPECT_TRUE(is(apply(c.f, c.z), c.re, c.im)) << c.what;
}

TEST(ComplexMath, Powers) {
    const complex128 a = C({0.75, 0.0}, {-2.5, 0.0}), b = C({-3.0, 0.0}, {0.5, 0.0});
    EXPECT_TRUE(is(twin::pow(a, b), {-0x1.4fd9db7697cb5p-5, -0x1.f9f6077ca276cp-60}, {-0x1.93258e87bd881p-4, -0x1.d87f84666844ep-59}));
    EXPECT_TRUE(is(twin::pow(a, float128(2.5)), {-0x1.5fa0ba65be95ep+3, -0x1.da140f8eeeb44p-52}, {0x1.3fa7f8e774e07p-1, 0x1.79b88b326c274p-55}));
    // The exponent zero gives exactly 1, whatever the base.
    for (const complex128& z : {a, C({0.0, 0.0}, {0.0, 0.0}), C({kNaN, 0.0}, {kInf, 0.0})}) {
        // The exponent is +0 - 0i, so neither sign of zero may matter. The last base is NaN + inf
        // i, so the zero exponent must win over NaN propagation.
        EXPECT_TRUE(is(twin::pow(z, C({0.0, 0.0}, {-0.0, 0.0})), {1.0, 0.0}, {0.0, 0.0}));
        EXPECT_TRUE(is(twin::pow(z, float128(-0.0)), {1.0, 0.0}, {0.0, 0.0}));
    }
    // Zero bases.
    const complex128 zero = C({-0.0, 0.0}, {0.0, 0.0});
    // With base zero the real part of the exponent decides. Here b is -3 + 0.5i, with a negative
    // real part and a nonzero imaginary part, and both parts of the result must be NaN.
    EXPECT_TRUE(matches(twin::pow(zero, b).real().data, qnan()));
    EXPECT_TRUE(matches(twin::pow(zero, b).imag().data, qnan()));
    // The exponent 0.75 - 2.5i has a positive real part, so the power is zero, with +0 in all four
    // doubles although the base holds a -0.
    EXPECT_TRUE(is(twin::pow(zero, a), {0.0, 0.0}, {0.0, 0.0}));
    EXPECT_TRUE(is(twin::pow(zero, float128(2.0)), {0.0, 0.0}, {0.0, 0.0}));
    // A real negative exponent gives +inf + 0i, unlike the complex exponent b above, which gives
    // NaN.
    EXPECT_TRUE(is(twin::pow(zero, float128(-2.0)), {kInf, 0.0}, {0.0, 0.0}));
    EXPECT_TRUE(matches(twin::pow(zero, float128(kNaN)).real().data, qnan()));
}

TEST(ComplexMath, RealAxisGivesTheRealFunctions) {
    for (double v : {0.5, 2.0, 1e-300, 1e300, 30.0}) {
        // The low part is v * 2^-60, under half an ulp of v, so the pair is normalised yet not a
        // plain double, and a result that dropped the low part would show.
        const float128 x = float128(T(v, v * 0x1p-60));
        const complex128 z(x, float128(0.0));
        // For v = 1e300 the real exponential is infinite. The imaginary part must still be +0, not
        // the NaN that infinity times sin(0) would give.
        EXPECT_TRUE(is(twin::exp(z), of(twin::exp(x)), {0.0, 0.0})) << v;
        EXPECT_TRUE(is(twin::sqrt(z), of(twin::sqrt(x)), {0.0, 0.0})) << v;
        // The root of -x + 0i is i sqrt(x), so the same real root is now expected in the imaginary
        // part, beside an exact zero.
        EXPECT_TRUE(is(twin::sqrt(complex128(-x, float128(0.0))), {0.0, 0.0}, of(twin::sqrt(x)))) << v;
        EXPECT_TRUE(matches(twin::log(z).imag().data, bits_of(0.0, 0.0))) << v;
        const complex128 iz(float128(0.0), x);  // log(i x) = ln x + i pi/2
        // Since |i x| = |x|, the real part must equal that of log(z) bit for bit. The reference is
        // the complex logarithm itself, not the real one.
        EXPECT_TRUE(is(twin::log(iz), of(twin::log(z).real()),
                       {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54})) << v;
    }
}

TEST(ComplexMath, SmallOperations) {
    const complex128 z = C({1.5, 1e-17}, {-0.25, -1e-18});
    EXPECT_TRUE(is(-z, {-1.5, -1e-17}, {0.25, 1e-18}));
    // Negation flips the sign of all four doubles, zeros included: the imaginary pair (-0, +0)
    // becomes (+0, -0).
    EXPECT_TRUE(is(-C({0.0, 0.0}, {-0.0, 0.0}), {-0.0, -0.0}, {0.0, -0.0}));
    EXPECT_TRUE(is(twin::conj(z), {1.5, 1e-17}, {0.25, 1e-18}));
    // A NaN real part must not keep conj from flipping the imaginary pair, so (+0, +0) becomes
    // (-0, -0).
    EXPECT_TRUE(matches(twin::conj(C({kNaN, 0.0}, {0.0, 0.0})).imag().data, bits_of(-0.0, -0.0)));
    // The same bits as the imaginary part of log(-3 + 0.5i) in kCases.
    EXPECT_TRUE(matches(twin::arg(C({-3.0, 0.0}, {0.5, 0.0})).data, bits_of(0x1.7cfc1dc00636ap+1, 0x1.bf734827ae7b6p-53)));
    EXPECT_TRUE(matches(twin::arg(C({-1.0, 0.0}, {-0.0, 0.0})).data, bits_of(-kPiHi, -kPiLo)));
    EXPECT_TRUE(is(twin::polar(float128(2.0), float128(1.0)), {0x1.14a280fb5068cp+0, -0x1.b71edcc9344bcp-54}, {0x1.aed548f090ceep+0, 0x1.06374f484e29p-58}));
    // With the angle left out the result is that of angle zero: the modulus on the real axis.
    EXPECT_TRUE(is(twin::polar(float128(2.0)), {2.0, 0.0}, {0.0, 0.0}));
    // proj: any infinite part (even beside a NaN) goes to (+inf, +-0).
    EXPECT_TRUE(is(twin::proj(z), {1.5, 1e-17}, {-0.25, -1e-18}));
    // Only the sign of the imaginary part survives: -2 becomes -0, while the real part turns from
    // -inf to +inf.
    EXPECT_TRUE(is(twin::proj(C({-kInf, 0.0}, {-2.0, 0.0})), {kInf, 0.0}, {-0.0, 0.0}));
    EXPECT_TRUE(is(twin::proj(C({kNaN, 0.0}, {-kInf, 0.0})), {kInf, 0.0}, {-0.0, 0.0}));
    EXPECT_TRUE(is(twin::proj(C({kNaN, 0.0}, {kInf, 0.0})), {kInf, 0.0}, {0.0, 0.0}));
}

}  // namespace
