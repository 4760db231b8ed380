// Golden vectors of sqr, pown, nroot, cbrt and hypot: the special values of
// each in its table, the signs of negative bases and odd roots, exact powers
// of two, and the scaled paths near overflow and underflow.
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "tandem/tandem_consts.h"
#include "tandem/tandem_powers.h"
#include "test_support.h"

using namespace tt;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of the squaring table. The string names the row in a failure message, and the input is a
// high and low pair whose value is their unevaluated sum.
struct SqrCase {
    const char* what;
    tandem x;
    Want want;
};

// Inputs are mostly hexadecimal literals, so a row fixes the exact bits of both parts and no
// decimal conversion takes part. The square of -sqrt2 must come out as exactly 2 with a zero low
// part, and 1e200 squared is about 1e400, beyond the largest double near 1.8e308, so the pair
// becomes infinity with a low part of +0.
const SqrCase kSqr[] = {
    {"sqr 1/3", T(0x1.5555555555555p-2, 0x1.5555555555555p-56), bits_of(0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58)},
    {"sqr -sqrt2", T(-0x1.6a09e667f3bcdp+0, 0x1.bdd3413b26456p-54), bits_of(0x1p+1, 0.0)},
    {"sqr 1e200 overflows", T(0x1.4e718d7d7625ap+664), bits_of(kInf, 0.0)},
    {"sqr -0", T(-0.0), bits_of(0.0, 0.0)},
    {"NaN", T(kNaN), nan_both()},
    {"-inf", T(-kInf), bits_of(kInf, 0.0)},
};

TEST(Sqr, GoldenVectors) {
    for (const SqrCase& c : kSqr) EXPECT_TRUE(matches(tandem_sqr(c.x), c.want)) << c.what;
}

// tandem_sqr performs the steps of tandem_mul(x, x), so the bits agree
// everywhere, including near the top of the range where the product error
// is computed on scaled factors.
TEST(Sqr, SameBitsAsTheProduct) {
    std::mt19937_64 rng(21);
    for (int i = 0; i < 20000; ++i) {
        // The 53 random bits scaled by 2^-53 give a fraction in [0, 1), so the significand starts
        // at 1, and the exponent runs from -560 to 539. Squares therefore cover the whole range
        // and both ends beyond it: from h = 2^512 upwards they overflow, and near 2^-560 the
        // square, about 2^-1120, lies below the smallest subnormal 2^-1074.
        double h = std::ldexp(1.0 + std::ldexp(double(rng() >> 11), -53), int(rng() % 1100) - 560);
        if (rng() & 1) h = -h;
        // The last factor lies in [-1, 1), so the low part is at most |h| * 2^-53 in size. That
        // can exceed half a unit in the last place of h, which is why the pair is normalised
        // below.
        double l = _tandem_rounded(h * 0x1p-53 * (std::ldexp(double(rng() >> 11), -52) - 1.0));
        double s = h + l;
        // Since |l| <= |h|, this subtraction recovers the rounding error of h + l exactly, leaving
        // a normalised pair. With h = 1.5 and l = -0.75 * 2^-52, s becomes 1.5 - 2^-52 and the low
        // part 2^-54.
        tandem x = T(s, l - (s - h));
        tandem want = tandem_mul(x, x);
        EXPECT_TRUE(matches(tandem_sqr(x), bits_of(hi(want), lo(want)))) << show(x);
    }
}

// Shared by the pown and nroot tables: n is the exponent in the first and the degree of the root
// in the second.
struct IntCase {
    const char* what;
    tandem x;
    int n;
    Want want;
};

// INT_MIN rows matter because its negation does not fit in an int, so the magnitude of n cannot be
// formed by a plain sign change. For 1e-154 ^ -2 the answer, 1e308, is finite, but squaring first
// would pass through 1e-308, a subnormal with fewer bits. Zero and infinite results carry their
// sign in the high part only; the low part is +0.
const IntCase kPown[] = {
    {"1/3 ^ 5", T(0x1.5555555555555p-2, 0x1.5555555555555p-56), 5, bits_of(0x1.0db20a88f4696p-8, -0x1.9cf8a021b6416p-62)},
    {"pi ^ 64", T(0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53), 64, bits_of(0x1.9ea68c2644338p+105, 0x1.232f097906e7ep+51)},
    {"-pi ^ 7 negative", T(-0x1.921fb54442d18p+1, -0x1.1a62633145c07p-53), 7, bits_of(-0x1.7989621f37f34p+11, 0x1.bae250220fddfp-43)},
    {"-pi ^ -3 negative", T(-0x1.921fb54442d18p+1, -0x1.1a62633145c07p-53), -3, bits_of(-0x1.08345eb45d77ep-5, -0x1.7d4709571a717p-61)},
    {"1.1 ^ -64", T(0x1.199999999999ap+0), -64, bits_of(0x1.2605541757c2bp-9, -0x1.9edc880971ca4p-64)},
    {"2 ^ -1074 exact", T(0x1p+1), -1074, bits_of(0x0.0000000000001p-1022, 0.0)},
    {"2 ^ 1024 overflows", T(0x1p+1), 1024, bits_of(kInf, 0.0)},
    {"0.5 ^ INT_MIN overflows", T(0x1p-1), INT_MIN, bits_of(kInf, 0.0)},
    {"2 ^ INT_MIN underflows", T(0x1p+1), INT_MIN, bits_of(0.0, 0.0)},
    {"1e-300 ^ -1 (no intermediate underflow)", T(0x1.56e1fc2f8f359p-997), -1, bits_of(0x1.7e43c8800759bp+996, 0x1.e9dfd69be7022p+942)},
    {"1e-154 ^ -2, near DBL_MAX", T(0x1.573d68f903ea2p-512), -2, bits_of(0x1.1ccf385ebc8ap+1023, 0x1.bb5388321d8aap+968)},
    {"NaN ^ 0", T(kNaN), 0, bits_of(0x1p+0, 0.0)},
    {"NaN ^ 2", T(kNaN), 2, qnan()},
    {"-0 ^ 3", T(-0.0), 3, bits_of(-0.0, 0.0)},
    {"-0 ^ 2", T(-0.0), 2, bits_of(0.0, 0.0)},
    {"-0 ^ -3", T(-0.0), -3, bits_of(-kInf, 0.0)},
    {"+0 ^ -2", T(0.0), -2, bits_of(kInf, 0.0)},
    {"-inf ^ 3", T(-kInf), 3, bits_of(-kInf, 0.0)},
    {"-inf ^ -3", T(-kInf), -3, bits_of(-0.0, 0.0)},
    {"-inf ^ -2", T(-kInf), -2, bits_of(0.0, 0.0)},
};

TEST(Pown, GoldenVectors) {
    for (const IntCase& c : kPown) EXPECT_TRUE(matches(tandem_pown(c.x, c.n), c.want)) << c.what;
}

// A negative base gives the power of |x| with both parts negated for odd n
// and unchanged for even n; exponent 1 returns x itself.
TEST(Pown, SignFollowsTheParity) {
    // 7/3 has no exact binary64 value, so the low part is nonzero and a sign applied to the high
    // part alone would show.
    const tandem x = tandem_div(T(-7.0), T(3.0));
    for (int n : {1, 2, 3, 10, 11, -1, -2, -5, 64, -63}) {
        tandem p = tandem_pown(tandem_neg(x), n);
        // In C++ the remainder of a negative odd number is -1, for example -5 % 2, so oddness is
        // tested against zero and not against 1.
        tandem want = (n % 2 != 0) ? tandem_neg(p) : p;
        EXPECT_TRUE(matches(tandem_pown(x, n), bits_of(hi(want), lo(want)))) << n;
    }
    EXPECT_TRUE(matches(tandem_pown(x, 1), bits_of(hi(x), lo(x))));
}

// An odd degree takes the real root of a negative number, while an even degree gives NaN for it,
// -inf included; -0 is not treated as negative there and gives +0. Degree 0 is NaN, and degree -1
// is the reciprocal. DBL_MAX is 2^1024 (1 - 2^-53), so its root of degree -2 is about 2^-512 (1 +
// 2^-54), which explains the low part 2^-566.
const IntCase kNroot[] = {
    {"2 root 3", T(0x1p+1), 3, bits_of(0x1.428a2f98d728bp+0, -0x1.ddc22548ea41dp-56)},
    {"-2 root 3", T(-0x1p+1), 3, bits_of(-0x1.428a2f98d728bp+0, 0x1.ddc22548ea41dp-56)},
    {"10 root 10", T(0x1.4p+3), 10, bits_of(0x1.4248ef8fc2604p+0, -0x1.48b1da8baeda2p-54)},
    {"1e300 root 7", T(0x1.7e43c8800759cp+996), 7, bits_of(0x1.4a76a4f0b7b46p+142, 0x1.e9ee367f09075p+88)},
    {"smallest subnormal root 2", T(0x0.0000000000001p-1022), 2, bits_of(0x1p-537, 0.0)},
    {"smallest subnormal root 1000", T(0x0.0000000000001p-1022), 1000, bits_of(0x1.e666733f452dap-2, 0x1.2954cb8543274p-56)},
    {"DBL_MAX root -2", T(0x1.fffffffffffffp+1023), -2, bits_of(0x1p-512, 0x1p-566)},
    {"27 root 3 exact", T(0x1.bp+4), 3, bits_of(0x1.8p+1, 0.0)},
    {"x root 1", T(0x1.8p+1, 0x1.70ef54646d497p-57), 1, bits_of(0x1.8p+1, 0x1.70ef54646d497p-57)},
    {"x root -1", T(0x1.8p+1), -1, bits_of(0x1.5555555555555p-2, 0x1.5555555555555p-56)},
    {"root 0", T(0x1.8p+1), 0, qnan()},
    {"NaN root 3", T(kNaN), 3, qnan()},
    {"-2 root 2", T(-0x1p+1), 2, qnan()},
    {"-0 root 3", T(-0.0), 3, bits_of(-0.0, 0.0)},
    {"-0 root 2", T(-0.0), 2, bits_of(0.0, 0.0)},
    {"+0 root -2", T(0.0), -2, bits_of(kInf, 0.0)},
    {"-0 root -3", T(-0.0), -3, bits_of(-kInf, 0.0)},
    {"+inf root 4", T(kInf), 4, bits_of(kInf, 0.0)},
    {"-inf root 3", T(-kInf), 3, bits_of(-kInf, 0.0)},
    {"-inf root -3", T(-kInf), -3, bits_of(-0.0, 0.0)},
    {"-inf root 2", T(-kInf), 2, qnan()},
};

TEST(Nroot, GoldenVectors) {
    for (const IntCase& c : kNroot) EXPECT_TRUE(matches(tandem_nroot(c.x, c.n), c.want)) << c.what;
}

TEST(Nroot, CubeRootIsTheThirdRoot) {
    // The values cover both signs, magnitudes near both ends of the range, the smallest subnormal,
    // both zeros and both infinities, so cbrt must follow nroot in the special cases too.
    for (double v : {2.0, -2.0, 1e-300, -7e300, 0x1p-1074, 0.0, -0.0, kInf, -kInf}) {
        tandem want = tandem_nroot(T(v, 0.0), 3);
        EXPECT_TRUE(matches(tandem_cbrt(T(v, 0.0)), bits_of(hi(want), lo(want)))) << v;
    }
    EXPECT_TRUE(matches(tandem_cbrt(T(kNaN)), qnan()));
}

struct HypotCase {
    const char* what;
    tandem x, y;
    Want want;
};

// The huge row has sides near 1e308 and a result near 1.41e308, which is finite although the
// squares overflow. The tiny row is a 3-4-5 triangle scaled by 1e-310, whose squares would vanish.
// An infinite side gives +inf even beside a NaN; a NaN beside a finite side gives NaN.
const HypotCase kHypot[] = {
    {"3, 4", T(0x1.8p+1), T(0x1p+2), bits_of(0x1.4p+2, 0.0)},
    {"1, 1/3", T(0x1p+0), T(0x1.5555555555555p-2, 0x1.5555555555555p-56), bits_of(0x1.0dd90273c3ce2p+0, -0x1.2548f8b3f7ddbp-54)},
    {"huge parts", T(0x1.1ccf385ebc8ap+1023, 0x1.9a742461887f6p+966), T(-0x1.1ccf385ebc8ap+1023), bits_of(0x1.92c80954c51f5p+1023, -0x1.2ed5c3904a04dp+969)},
    {"tiny parts", T(0x0.03739a252b281p-1022), T(0x0.049a22dc398acp-1022), bits_of(0x0.05c0ab9347ed7p-1022, 0.0)},
    {"-0, -0", T(-0.0), T(-0.0), bits_of(0.0, 0.0)},
    {"inf, NaN", T(kNaN), T(-kInf), bits_of(kInf, 0.0)},
    {"NaN, 1", T(kNaN), T(0x1p+0), qnan()},
    {"DBL_MAX, DBL_MAX overflows", T(0x1.fffffffffffffp+1023), T(0x1.fffffffffffffp+1023), bits_of(kInf, 0.0)},
};

TEST(Hypot, GoldenVectors) {
    for (const HypotCase& c : kHypot) {
        EXPECT_TRUE(matches(tandem_hypot(c.x, c.y), c.want)) << c.what;
        // Swapping the operands also puts the NaN, the infinity and the larger side in the other
        // position, so a rule that looks at one argument only would fail.
        EXPECT_TRUE(matches(tandem_hypot(c.y, c.x), c.want)) << c.what << " (swapped)";
    }
}

}  // namespace
