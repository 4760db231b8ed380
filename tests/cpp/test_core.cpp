// Golden vectors of the core: arithmetic, square root, comparison,
// classification, absolute value, constants and the float128 class.
#include <cfloat>
#include <cmath>
#include <limits>

#include "tandem/float128.hpp"
#include "test_support.h"

using namespace tt;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kMax = DBL_MAX;

enum class Op { add, sub, mul, div };

// Lets the table and the range tests below choose the operation by value, so one loop can cover
// all four.
tandem apply(Op op, tandem a, tandem b) {
    switch (op) {
        case Op::add: return tandem_add(a, b);
        case Op::sub: return tandem_sub(a, b);
        case Op::mul: return tandem_mul(a, b);
        case Op::div: return tandem_div(a, b);
    }
    // Not reached for the four enumerators, since each case returns.
    return a;
}

// One golden row: op applied to a and b must give the pair want, and what is printed on a
// mismatch.
struct ArithCase {
    const char* what;
    Op op;
    tandem a, b;
    Want want;
};

// The expected pairs fix the low part as well as the high one. In 1 + 1e-20 the addend is far
// below half an ulp of 1, so the high part stays 1 and the low part holds 1e-20. Overflow gives
// (inf, +0). Zero results of sums and products are +0 here, even for -0 + -0, but -1 / +inf keeps
// its sign and gives -0. In the split guard row, 1.5e300 times the usual splitting factor 2^27 + 1
// would be about 2.0e308, above DBL_MAX.
const ArithCase kArith[] = {
    {"tiny addend kept in low part", Op::add, T(1.0), T(1e-20), bits_of(1.0, 1e-20)},
    {"tiny subtrahend kept in low part", Op::sub, T(1.0), T(1e-20), bits_of(1.0, -1e-20)},
    {"0.1 + 0.2", Op::add, T(0.1), T(0.2), raw_bits(0x3fd3333333333334, 0xbc80000000000000)},
    {"0.1 * 0.1", Op::mul, T(0.1), T(0.1), raw_bits(0x3f847ae147ae147c, 0xbc2eb851eb851eb8)},
    {"1 / 3", Op::div, T(1.0), T(3.0), raw_bits(0x3fd5555555555555, 0x3c75555555555555)},
    {"(1/3) * 3 is exactly 1", Op::mul, T(0x1.5555555555555p-2, 0x1.5555555555555p-56), T(3.0),
     bits_of(1.0, 0.0)},
    {"overflowing sum", Op::add, T(kMax), T(kMax), bits_of(kInf, 0.0)},
    {"inf + 1", Op::add, T(kInf), T(1.0), bits_of(kInf, 0.0)},
    {"inf + -inf", Op::add, T(kInf), T(-kInf), nan_both()},
    {"-0 + -0 is +0", Op::add, T(-0.0), T(-0.0), bits_of(0.0, 0.0)},
    {"1 - 1 is +0", Op::sub, T(1.0), T(1.0), bits_of(0.0, 0.0)},
    {"-0 * 5 is +0", Op::mul, T(-0.0), T(5.0), bits_of(0.0, 0.0)},
    {"split guard: huge times small", Op::mul, T(1.5e300), T(0.5), bits_of(7.5e299, 0.0)},
    {"underflowing product", Op::mul, T(1e-200), T(1e-200), bits_of(0.0, 0.0)},
    {"inf * 0", Op::mul, T(kInf), T(0.0), nan_both()},
    {"1 / +0", Op::div, T(1.0), T(0.0), bits_of(kInf, 0.0)},
    {"1 / -0", Op::div, T(1.0), T(-0.0), bits_of(-kInf, 0.0)},
    {"0 / 0", Op::div, T(0.0), T(0.0), qnan()},
    {"-0 / -0", Op::div, T(-0.0, -0.0), T(-0.0, -0.0), qnan()},
    {"1 / +inf", Op::div, T(1.0), T(kInf), bits_of(0.0, 0.0)},
    {"-1 / +inf", Op::div, T(-1.0), T(kInf), bits_of(-0.0, 0.0)},
    {"1 / -inf", Op::div, T(1.0), T(-kInf), bits_of(-0.0, 0.0)},
    {"inf / inf", Op::div, T(kInf), T(kInf), qnan()},
    {"NaN / inf", Op::div, T(kNaN), T(-kInf), qnan()},
    {"inf / 2", Op::div, T(kInf), T(2.0), bits_of(kInf, 0.0)},
    {"-inf / 3", Op::div, T(-kInf), T(3.0), bits_of(-kInf, 0.0)},
    {"quotient beyond range", Op::div, T(1e300), T(1e-10), bits_of(kInf, 0.0)},
    {"1 / NaN", Op::div, T(1.0), T(kNaN), nan_both()},
    {"NaN / 2", Op::div, T(kNaN), T(2.0), nan_both()},
    // Final quick two-sum overflowing: the pair stays (inf, +0.0), never (inf, -inf).
    {"final sum overflows", Op::mul, T(kMax), T(1.0, 1e-16), bits_of(kInf, 0.0)},
    {"infinite low part of an operand", Op::add, T(1.0, kInf), T(1.0), bits_of(kInf, 0.0)},
    {"exact product near the top", Op::mul, T(1.5e300), T(2.0), bits_of(3e300, 0.0)},
    {"largest finite times one", Op::mul, T(kMax), T(1.0), bits_of(kMax, 0.0)},
    {"largest finite over one", Op::div, T(kMax), T(1.0), bits_of(kMax, 0.0)},
};

TEST(Arithmetic, GoldenVectors) {
    for (const ArithCase& c : kArith) EXPECT_TRUE(matches(apply(c.op, c.a, c.b), c.want)) << c.what;
}

TEST(Arithmetic, NegFlipsBothSigns) {
    EXPECT_TRUE(matches(tandem_neg(T(0.0, 0.0)), bits_of(-0.0, -0.0)));
    EXPECT_TRUE(matches(tandem_neg(T(1.5, -1e-20)), bits_of(-1.5, 1e-20)));
    // A comparison by value would fail for any NaN, so the bits are compared: the sign bit must
    // flip and the rest stay.
    EXPECT_EQ(bits(hi(tandem_neg(T(kNaN)))), 0xfff8000000000000ull);
}

TEST(Arithmetic, ConstructorsKeepPairsAsGiven) {
    EXPECT_TRUE(matches(tandem_from_double(-0.0), bits_of(-0.0, 0.0)));
    // The low part is larger than the high one here, so a constructor that normalised its input
    // would change the pair.
    EXPECT_TRUE(matches(tandem_from_hi_lo(1e-20, 1.0), bits_of(1e-20, 1.0)));
    double h = 0, l = 0;
    tandem_extract(T(2.5, -3e-17), &h, &l);
    EXPECT_EQ(bits(h), bits(2.5));
    EXPECT_EQ(bits(l), bits(-3e-17));
}

TEST(Arithmetic, ExactMulErrIsTheRoundingError) {
    // 0.1 * 0.1: the error is known exactly from the product pair above.
    double p = 0.1 * 0.1;
    // The sign bit is set because the error is the exact product minus p, and p was rounded up.
    EXPECT_EQ(bits(tandem_exact_mul_err(0.1, 0.1, p)), 0xbc2eb851eb851eb8ull);
    // (2^27 + 1)^2 = 2^54 + 2^28 + 1: rounds to 2^54 + 2^28, error exactly 1.
    double a = 134217729.0;
    // Doubles near 2^54 are 4 apart, so the final 1 is less than half a step and is lost from a *
    // a, to be recovered here.
    EXPECT_EQ(tandem_exact_mul_err(a, a, a * a), 1.0);
    // Scaled branch: error of a product beyond 6.7e299, error ~ 1e283 scale.
    double x = 0x1.fffffffffffffp+511, y = 0x1.0000000000001p+511;
    double q = x * y;
    EXPECT_TRUE(std::isfinite(tandem_exact_mul_err(x, y, q)));
    // With x = 2^512 (1 - 2^-53) and y = 2^511 (1 + 2^-52), the exact product is 2^1023 (1 + 2^-53
    // - 2^-105). That is just under half an ulp above 2^1023, so q is 2^1023 and the error is
    // 2^970 - 2^918.
    EXPECT_EQ(tandem_exact_mul_err(x, y, q), 0x1p+970 - 0x1p+918);
}

// Products and quotients near the top of the range whose true value is
// finite stay finite and accurate (the scaled paths).
TEST(Arithmetic, NearTopOfRangeStaysFinite) {
    // The large value may be an operand, the result or both. In the second row the operands are
    // only about 1e154, yet their product is about 1.7977e308, just below DBL_MAX, so a check on
    // operand size alone would not catch it.
    struct {
        Op op;
        double a, b;
    } cases[] = {
        {Op::mul, 1.5e300, 2.0},
        {Op::mul, 1.319089504848144e154, 1.3628287754918725e154},
        {Op::mul, 1.7976931285040347e308, 0.999999996705614},
        {Op::mul, kMax, 1.0},
        {Op::div, 3e300, 1.5},
        {Op::div, 1.7e308, 1.5},
        {Op::div, kMax, 1.0},
        {Op::div, kMax, 3.0},
        {Op::div, kMax, 3e10},
        {Op::div, kMax, 7e100},
    };
    for (const auto& c : cases) {
        tandem r = apply(c.op, T(c.a), T(c.b));
        // Both parts are tested, since an overflow in the correction steps can leave a good high
        // part beside an infinite or NaN low part.
        EXPECT_TRUE(std::isfinite(hi(r)) && std::isfinite(lo(r))) << show(r);
        // The pair must be the binary64 quotient/product plus a small correction.
        double ref = c.op == Op::mul ? c.a * c.b : c.a / c.b;
        // The operands are single doubles, so the high part of an accurate normalised pair is the
        // exact result rounded to nearest, which is what the plain operation yields.
        EXPECT_EQ(hi(r), ref) << show(r);
    }
}

// Where the unscaled division steps are finite, the scaled path gives the
// same bits: 2^28 times the quotient of the dividend scaled by 2^-28.
TEST(Arithmetic, ScaledDivisionMatchesUnscaledDefinition) {
    const double divisors[] = {1.0, 3.0, 3e10, 7e100, 0.75, 1.0000000000000002};
    for (double d : divisors) {
        // The low part is a quarter of an ulp of DBL_MAX, which is 2^971, so the pair is
        // normalised and the low part of the dividend takes part in the comparison.
        tandem a = T(kMax, -0x1p+969);
        tandem r = tandem_div(a, T(d));
        // DBL_MAX / 0.75 is out of range, so that divisor has no finite result to compare and is
        // skipped.
        if (!std::isfinite(hi(r))) continue;
        // Both parts are scaled by the same power of two, which is exact: -2^969 * 2^-28 = -2^941.
        tandem s = tandem_div(T(kMax * 0x1p-28, -0x1p+941), T(d));
        EXPECT_TRUE(matches(r, bits_of(hi(s) * 0x1p+28, lo(s) * 0x1p+28))) << d;
    }
    // A quotient that truly overflows after scaling back is (inf, +0.0).
    EXPECT_TRUE(matches(tandem_div(T(kMax), T(0.9999999999999999)), bits_of(kInf, 0.0)));
}

// ---------------------------------------------------------------------------
// Square root
// ---------------------------------------------------------------------------

struct UnaryCase {
    const char* what;
    tandem x;
    Want want;
};

// For a small low part the root's low part is about half of it: (1, -1e-300) gives (1, -5e-301). A
// zero high part is a special case in which the low part decides: negative gives NaN, while
// positive returns the pair unchanged, so (0, 1e-300) does not become 1e-150. At +inf the low part
// is cleared.
const UnaryCase kSqrt[] = {
    {"sqrt 4", T(4.0), bits_of(2.0, 0.0)},
    {"sqrt 0.25", T(0.25), bits_of(0.5, 0.0)},
    {"sqrt 2", T(2.0), raw_bits(0x3ff6a09e667f3bcd, 0xbc9bdd3413b26458)},
    {"sqrt 3", T(3.0), raw_bits(0x3ffbb67ae8584caa, 0x3c9cec95d0b5c1e0)},
    {"correction keeps the low part's sign", T(1.0, -1e-300), bits_of(1.0, -5e-301)},
    {"negative", T(-1.0), qnan()},
    {"-inf", T(-kInf), qnan()},
    {"zero high, negative low", T(0.0, -1e-300), qnan()},
    {"+0", T(0.0, 0.0), bits_of(0.0, 0.0)},
    {"-0 kept", T(-0.0, 0.0), bits_of(-0.0, 0.0)},
    {"zero high, positive low unchanged", T(0.0, 1e-300), bits_of(0.0, 1e-300)},
    {"smallest subnormal", T(0x1p-1074), bits_of(0x1p-537, 0.0)},
    {"+inf", T(kInf, 0.0), bits_of(kInf, 0.0)},
    {"+inf with a low part", T(kInf, -3.0), bits_of(kInf, 0.0)},
    {"NaN", T(kNaN), nan_both()},
};

TEST(Sqrt, GoldenVectors) {
    for (const UnaryCase& c : kSqrt) EXPECT_TRUE(matches(tandem_sqrt(c.x), c.want)) << c.what;
}

TEST(Sqrt, TopOfRangeIsFiniteAndMatchesScaledSteps) {
    // Values at or just below DBL_MAX, where squaring the rounded root in a correction step may
    // overflow although the root itself is only about 1.3e154.
    const double xs[] = {kMax, 0x1.fffffffffffffp+1023 * 0.99999999, 1.7976931081e308,
                         1.79769313e308};
    for (double x : xs) {
        tandem r = tandem_sqrt(T(x));
        EXPECT_TRUE(std::isfinite(hi(r)) && std::isfinite(lo(r))) << show(r);
        // std::sqrt is correctly rounded under IEEE 754, and x has no low part, so the high parts
        // must agree exactly.
        EXPECT_EQ(hi(r), std::sqrt(x)) << x;
        // Same bits as the root of x/4, doubled (even power-of-two scaling).
        tandem q = tandem_sqrt(T(x * 0.25));
        // Dividing x by 4 and doubling the root are both exact, so any difference in bits comes
        // from the steps taken near the top of the range.
        EXPECT_TRUE(matches(r, bits_of(hi(q) * 2.0, lo(q) * 2.0))) << x;
    }
}

// ---------------------------------------------------------------------------
// Comparison, classification, absolute value
// ---------------------------------------------------------------------------

TEST(Compare, PredicatesAndNaNRules) {
    // The five integers are the expected results of eq, gt, lt, ge and le. A NaN high part makes
    // all five 0. A NaN in a low part, on either side, gives lt and le, even for (1, NaN) against
    // 0, so swapping the operands does not reverse the answer.
    struct {
        const char* what;
        tandem a, b;
        int eq, gt, lt, ge, le;
    } cases[] = {
        {"low part decides", T(1.0, 1e-20), T(1.0), 0, 1, 0, 1, 0},
        {"signed zeros are equal", T(-0.0), T(0.0), 1, 0, 0, 1, 1},
        {"NaN high part: all false", T(kNaN), T(kNaN), 0, 0, 0, 0, 0},
        {"NaN high part vs number", T(kNaN), T(1.0), 0, 0, 0, 0, 0},
        {"NaN low part reads as less", T(1.0, kNaN), T(0.0), 0, 0, 1, 0, 1},
        {"NaN low part on the right too", T(1.0), T(1.0, kNaN), 0, 0, 1, 0, 1},
        {"ordinary order", T(-2.0), T(3.0), 0, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tandem_eq(c.a, c.b), c.eq) << c.what;
        EXPECT_EQ(tandem_gt(c.a, c.b), c.gt) << c.what;
        EXPECT_EQ(tandem_lt(c.a, c.b), c.lt) << c.what;
        EXPECT_EQ(tandem_ge(c.a, c.b), c.ge) << c.what;
        EXPECT_EQ(tandem_le(c.a, c.b), c.le) << c.what;
    }
    // Even a pair compared with itself gives -1 when its low part is NaN, so cmp does not report
    // unordered operands separately.
    EXPECT_EQ(tandem_cmp(T(1.0, kNaN), T(1.0, kNaN)), -1);
    EXPECT_EQ(tandem_cmp(T(2.0, -1e-20), T(2.0, -1e-20)), 0);
}

TEST(Classify, HighPartOnly) {
    // A NaN confined to the low part does not count, and two lines below an infinite high part
    // counts as infinite even beside a NaN.
    EXPECT_EQ(tandem_isnan(T(1.0, kNaN)), 0);
    EXPECT_EQ(tandem_isnan(T(-kNaN, 1.0)), 1);
    EXPECT_EQ(tandem_isinf(T(kInf, kNaN)), 1);
    EXPECT_EQ(tandem_isinf(T(-kInf)), 1);
    EXPECT_EQ(tandem_isinf(T(kMax)), 0);
    EXPECT_EQ(tandem_isinf(T(kNaN)), 0);
}

// The two parts must change sign together: -1 + 1e-17 becomes 1 - 1e-17, whereas taking the
// absolute value of each part would give 1 + 1e-17. Only when the high part is zero does the low
// part's own sign matter. A NaN high part returns the pair untouched, sign bit included.
TEST(Abs, DecidedOnTheHighPart) {
    const UnaryCase cases[] = {
        {"negative flips both", T(-1.0, 1e-17), bits_of(1.0, -1e-17)},
        {"positive unchanged", T(1.0, -1e-17), bits_of(1.0, -1e-17)},
        {"zero high: |lo|", T(-0.0, -1e-20), bits_of(0.0, 1e-20)},
        {"negative zero", T(-0.0, 0.0), bits_of(0.0, 0.0)},
        {"NaN high returned unchanged", T(-kNaN, -2.0), raw_bits(0xfff8000000000000, bits(-2.0))},
    };
    for (const UnaryCase& c : cases) EXPECT_TRUE(matches(tandem_abs(c.x), c.want)) << c.what;
}

// ---------------------------------------------------------------------------
// Constants and the class layer
// ---------------------------------------------------------------------------

TEST(Constants, RawPairsAndClassConstants) {
    EXPECT_TRUE(matches(_tandem_from_raw(_tandem_pi_raw),
                        raw_bits(0x400921fb54442d18, 0x3ca1a62633145c07)));
    // Each constant exists both as a class object and as a raw array, and both are held to the
    // same literal bits, so neither can drift from the other.
    struct {
        const twin::float128& c;
        const double* raw;
        uint64_t h, l;
    } cs[] = {
        {twin::pi, _tandem_pi_raw, 0x400921fb54442d18, 0x3ca1a62633145c07},
        {twin::e, _tandem_e_raw, 0x4005bf0a8b145769, 0x3ca4d57ee2b1013a},
        {twin::sqrt2, _tandem_sqrt2_raw, 0x3ff6a09e667f3bcd, 0xbc9bdd3413b26456},
        {twin::ln2, _tandem_ln2_raw, 0x3fe62e42fefa39ef, 0x3c7abc9e3b39803f},
    };
    for (const auto& c : cs) {
        EXPECT_TRUE(matches(c.c.data, raw_bits(c.h, c.l)));
        EXPECT_TRUE(matches(_tandem_from_raw(c.raw), raw_bits(c.h, c.l)));
    }
    // These are checked in raw form only. Two are exact power-of-two scalings of pairs above: pi/2
    // has the bits of pi with both exponent fields one lower, and ln(2)/16 those of ln(2) with
    // both four lower.
    const struct {
        const double* raw;
        uint64_t h, l;
    } raws[] = {
        {_tandem_ln10_raw, 0x40026bb1bbb55516, 0xbcaf48ad494ea3e9},
        {_tandem_pi_over_2_raw, 0x3ff921fb54442d18, 0x3c91a62633145c07},
        {_tandem_two_over_pi_raw, 0x3fe45f306dc9c883, 0xbc86b01ec5417056},
        {_tandem_ln2_16_raw, 0x3fa62e42fefa39ef, 0x3c3abc9e3b39803f},
    };
    for (const auto& r : raws) EXPECT_TRUE(matches(_tandem_from_raw(r.raw), raw_bits(r.h, r.l)));
    // The stored sqrt(2) is the correctly rounded pair; the computed root is
    // two units off in the last place of its low part.
    EXPECT_TRUE(matches(twin::sqrt(twin::float128(2.0)).data,
                        raw_bits(0x3ff6a09e667f3bcd, 0xbc9bdd3413b26458)));
}

TEST(Float128, ConstructorsOperatorsAndCompound) {
    EXPECT_TRUE(matches(twin::float128().data, bits_of(0.0, 0.0)));
    EXPECT_TRUE(matches(twin::float128(2.5).data, bits_of(2.5, 0.0)));
    twin::float128 a(1.0), b(3.0);
    EXPECT_TRUE(matches((a / b).data, raw_bits(0x3fd5555555555555, 0x3c75555555555555)));
    EXPECT_TRUE(matches((a - b).data, bits_of(-2.0, 0.0)));
    // Unary minus flips the low part as well, so the zero there becomes -0.
    EXPECT_TRUE(matches((-a).data, bits_of(-1.0, -0.0)));
    twin::float128& r = (a += b);
    // Compound assignment must return the object itself, not a copy, so the addresses are
    // compared.
    EXPECT_EQ(&r, &a);
    EXPECT_TRUE(matches(a.data, bits_of(4.0, 0.0)));
    // The steps build on each other from a = 4: times 3 is 12, minus 2 is 10, divided by 5 is 2.
    // All values are small integers, so the final low part must be exactly zero.
    a *= b;
    a -= twin::float128(2.0);
    a /= twin::float128(5.0);
    EXPECT_TRUE(matches(a.data, bits_of(2.0, 0.0)));
    // l starts at 1 so that the check for zero bits below fails if extract leaves it unwritten.
    double h = 0, l = 1;
    a.extract(h, l);
    EXPECT_EQ(h, 2.0);
    EXPECT_EQ(bits(l), 0u);
    twin::float128 n(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(n != n);
    // With a NaN all four orderings are false, so !(n < a) must not be read as n >= a.
    EXPECT_FALSE(n < a || n <= a || n > a || n >= a);
    EXPECT_TRUE(twin::float128(1.0) < twin::float128(2.0));
    EXPECT_TRUE(twin::isnan(n));
    EXPECT_TRUE(twin::isinf(twin::float128(-kInf)));
    // The high part is negative, so both parts are negated and the zero low part comes out as -0.
    EXPECT_TRUE(matches(twin::abs(twin::float128(-3.0)).data, bits_of(3.0, -0.0)));
}

}  // namespace
