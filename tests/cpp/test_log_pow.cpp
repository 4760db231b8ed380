// Golden vectors of the logarithm and the power function: the special cases
// decided on the parts, the refinement steps, the zero-base and negative-base
// rules and the integrality test of the exponent.
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "mpfr_ref.h"
#include "tandem/tandem_math.h"
#include "test_support.h"

using namespace tt;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct UnaryCase {
    const char* what;
    tandem x;
    Want want;
};

const UnaryCase kLog[] = {
    {"ln 1 is exactly 0", T(1.0), bits_of(0.0, 0.0)},
    {"ln 2 is the stored pair", T(2.0), raw_bits(0x3fe62e42fefa39ef, 0x3c7abc9e3b39803f)},
    {"ln 10 is the stored pair", T(10.0), raw_bits(0x40026bb1bbb55516, 0xbcaf48ad494ea3e9)},
    {"+0", T(0.0, 0.0), bits_of(-kInf, 0.0)},
    {"-0", T(-0.0, 0.0), bits_of(-kInf, 0.0)},
    {"+0 with a -0 low part", T(0.0, -0.0), bits_of(-kInf, 0.0)},
    {"zero high, negative low", T(0.0, -1e-300), qnan()},
    {"-0 high, negative low", T(-0.0, -1e-300), qnan()},
    {"negative", T(-1.0, 1e-17), qnan()},
    {"-inf", T(-kInf), qnan()},
    {"+inf", T(kInf), bits_of(kInf, 0.0)},
    {"NaN", T(-kNaN, 1.0), qnan()},
    {"smallest subnormal", T(0x1p-1074), bits_of(-744.4400719213812, 0.0)},
    // From about 2^1023 on, x + e^y overflows and the estimate stands alone.
    {"largest finite", T(DBL_MAX), bits_of(709.782712893384, 0.0)},
    // Unnormalised: estimate -inf, both steps add 2 to it.
    {"zero high, positive low", T(0.0, 1e-300), bits_of(-kInf, 0.0)},
    {"zero high, NaN low", T(0.0, kNaN), nan_both()},
};

TEST(Log, GoldenVectors) {
    for (const UnaryCase& c : kLog) EXPECT_TRUE(matches(tandem_log(c.x), c.want)) << c.what;
}

// (1.0, 0.01) is far from its binary64 estimate ln 1 = 0: the first
// correction is about 0.00995 > 0.001, so a second step runs. One step from
// an estimate 1e-2 off leaves an error of about 8e-8 (cubic convergence);
// after the second the error is what the plain binary64 sums of the
// unnormalised low part 0.01 allow, about 1e-16.
TEST(Log, SecondStepForAFarStart) {
    const tandem x = T(1.0, 0.01);
    Mp in, ref(300), got, d(300);
    mp_set(in, x);
    mpfr_log(ref, in, MPFR_RNDN);
    mp_set(got, tandem_log(x));
    mpfr_sub(d, got, ref, MPFR_RNDN);
    mpfr_div(d, d, ref, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(d, MPFR_RNDN)), 1e-15);
}

struct PowCase {
    const char* what;
    tandem base, exponent;
    Want want;
};

const PowCase kPow[] = {
    // A zero exponent gives exactly 1 for every base.
    {"NaN ^ 0", T(kNaN), T(0.0), bits_of(1.0, 0.0)},
    {"-inf ^ -0", T(-kInf), T(-0.0, 0.0), bits_of(1.0, 0.0)},
    {"0 ^ (0, -0)", T(0.0), T(0.0, -0.0), bits_of(1.0, 0.0)},
    // Zero base: the sign needs a -0 high part and an odd integral exponent.
    {"+0 ^ 3", T(0.0), T(3.0), bits_of(0.0, 0.0)},
    {"-0 ^ 3", T(-0.0), T(3.0), bits_of(-0.0, -0.0)},
    {"-0 ^ 2", T(-0.0), T(2.0), bits_of(0.0, 0.0)},
    {"+0 ^ -1", T(0.0), T(-1.0), bits_of(kInf, 0.0)},
    {"-0 ^ -1", T(-0.0), T(-1.0), bits_of(-kInf, 0.0)},
    {"-0 ^ -2", T(-0.0), T(-2.0), bits_of(kInf, 0.0)},
    {"+0 ^ 0.5", T(0.0), T(0.5), bits_of(0.0, 0.0)},
    {"-0 ^ 0.5", T(-0.0), T(0.5), bits_of(0.0, 0.0)},
    {"+0 ^ -0.5", T(0.0), T(-0.5), bits_of(kInf, 0.0)},
    {"-0 ^ -0.5", T(-0.0), T(-0.5), bits_of(kInf, 0.0)},
    {"+0 ^ NaN", T(0.0), T(kNaN), bits_of(0.0, 0.0)},
    {"-0 ^ NaN", T(-0.0), T(kNaN), bits_of(0.0, 0.0)},
    {"+0 ^ +inf", T(0.0), T(kInf), bits_of(0.0, 0.0)},
    {"-0 ^ +inf", T(-0.0), T(kInf), bits_of(0.0, 0.0)},
    {"+0 ^ -inf", T(0.0), T(-kInf), bits_of(kInf, 0.0)},
    {"-0 ^ -inf", T(-0.0), T(-kInf), bits_of(kInf, 0.0)},
    {"-0 ^ (3, 1e-20) is not an odd integer", T(-0.0), T(3.0, 1e-20), bits_of(0.0, 0.0)},
    {"(-0, +0) counts as a negative zero", T(-0.0, 0.0), T(-3.0), bits_of(-kInf, 0.0)},
    // Negative base: integral exponents up to 9e18, parity gives the sign.
    {"-2 ^ 3", T(-2.0), T(3.0), bits_of(-8.0, -0.0)},
    {"-2 ^ 2", T(-2.0), T(2.0), bits_of(4.0, 0.0)},
    {"-2 ^ 0.5", T(-2.0), T(0.5), qnan()},
    {"-2 ^ (3, 1e-20)", T(-2.0), T(3.0, 1e-20), qnan()},
    {"-2 ^ +inf", T(-2.0), T(kInf), qnan()},
    {"-2 ^ NaN", T(-2.0), T(kNaN), qnan()},
    {"-2 ^ 1e19, even but above 9e18", T(-2.0), T(1e19), qnan()},
    {"-2 ^ next double above 9e18", T(-2.0), T(std::nextafter(9e18, kInf)), qnan()},
    {"-2 ^ 9e18 is computed", T(-2.0), T(9e18), bits_of(kInf, 0.0)},
    {"-2 ^ -9e18 is computed", T(-2.0), T(-9e18), bits_of(0.0, 0.0)},
    {"-2 ^ -1: odd negative exponent", T(-2.0), T(-1.0), bits_of(-0.5, -0.0)},
    {"(0, -1e-300) ^ 3", T(0.0, -1e-300), T(3.0), bits_of(-0.0, -0.0)},
    {"(0, -1e-300) ^ -3", T(0.0, -1e-300), T(-3.0), bits_of(-kInf, -0.0)},
    {"(0, -1e-300) ^ 2", T(0.0, -1e-300), T(2.0), bits_of(0.0, 0.0)},
    {"-inf ^ 3", T(-kInf), T(3.0), bits_of(-kInf, -0.0)},
    {"-inf ^ -3", T(-kInf), T(-3.0), bits_of(-0.0, -0.0)},
    {"-inf ^ 2", T(-kInf), T(2.0), bits_of(kInf, 0.0)},
    // General step e^(exponent * ln base).
    {"1 ^ NaN", T(1.0), T(kNaN), qnan()},
    {"1 ^ +inf", T(1.0), T(kInf), qnan()},
    {"NaN ^ 2", T(kNaN), T(2.0), qnan()},
    {"2 ^ NaN", T(2.0), T(kNaN), qnan()},
    {"2 ^ +inf", T(2.0), T(kInf), bits_of(kInf, 0.0)},
    {"2 ^ -inf", T(2.0), T(-kInf), bits_of(0.0, 0.0)},
    {"0.5 ^ +inf", T(0.5), T(kInf), bits_of(0.0, 0.0)},
    {"+inf ^ 2", T(kInf), T(2.0), bits_of(kInf, 0.0)},
    {"+inf ^ -2", T(kInf), T(-2.0), bits_of(0.0, 0.0)},
    {"(0, 1e-300) ^ 2: log is -inf", T(0.0, 1e-300), T(2.0), bits_of(0.0, 0.0)},
    // No integer shortcut: these are e^(y ln x) as the steps give them.
    {"10 ^ 2", T(10.0), T(2.0), bits_of(100.0, -2.3665827156630354e-30)},
    {"10 ^ -2", T(10.0), T(-2.0), bits_of(0.01, -2.0816681711721665e-19)},
    {"2 ^ 0.5", T(2.0), T(0.5), bits_of(1.4142135623730951, -9.667293313452913e-17)},
};

TEST(Pow, GoldenVectors) {
    for (const PowCase& c : kPow)
        EXPECT_TRUE(matches(tandem_pow(c.base, c.exponent), c.want)) << c.what;
}

// The low part of the exponent takes part in the product: 2^(1 + 2^-60) is
// 2 * (1 + 2^-60 ln 2) to within the accuracy of the steps, not 2.
TEST(Pow, ExponentLowPartCounts) {
    const tandem r = tandem_pow(T(2.0), T(1.0, 0x1p-60));
    Mp b, e, ref(300);
    mp_set(b, T(2.0));
    mp_set(e, T(1.0, 0x1p-60));
    mpfr_pow(ref, b, e, MPFR_RNDN);
    EXPECT_LE(rel_err_units(r, ref), 8.0) << show(r);
    EXPECT_GT(lo(r), 0.0) << show(r);
}

}  // namespace
