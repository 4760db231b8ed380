// Golden vectors of the exponential: special cases, the limits on the high
// part, the bits of e and 1/e, unnormalised pairs; and the provenance of the
// two stored tables.
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "mpfr_ref.h"
#include "tandem/float128.hpp"
#include "test_support.h"

using namespace tt;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kUpper = 709.782712893384;     // 0x40862e42fefa39ef
const double kLower = -745.1332191019411;   // 0xc0874910d52d3051

struct UnaryCase {
    const char* what;
    tandem x;
    Want want;
};

const UnaryCase kExp[] = {
    {"e^0 is exactly 1", T(0.0), bits_of(1.0, 0.0)},
    {"e^-0 is exactly 1", T(-0.0, -0.0), bits_of(1.0, 0.0)},
    {"e", T(1.0), raw_bits(0x4005bf0a8b145769, 0x3ca4d57ee2b1013b)},
    {"1/e", T(-1.0), raw_bits(0x3fd78b56362cef38, 0xbc6ca8a4270fadf6)},
    {"NaN", T(kNaN), qnan()},
    {"negative NaN with payload and low part", T(-from_bits(0x7ff800000000beefull), 2.0), qnan()},
    {"+inf", T(kInf), bits_of(kInf, 0.0)},
    {"-inf", T(-kInf), bits_of(0.0, 0.0)},
    // At the limits themselves the general steps run (k = 16384 and -17200).
    {"upper limit", T(kUpper), bits_of(1.7976931348622732e308, 2.1092968483116037e291)},
    {"above the upper limit", T(std::nextafter(kUpper, kInf)), bits_of(kInf, 0.0)},
    {"lower limit: smallest subnormal", T(kLower), bits_of(0x1p-1074, -0.0)},
    {"below the lower limit", T(std::nextafter(kLower, -kInf)), bits_of(0.0, 0.0)},
    // The high part at the limit and a positive low part: the scaling by
    // 2^1024 overflows the high part only; the low part is scaled on its own.
    {"scaled high part overflows", T(kUpper, 5e-14), bits_of(kInf, 0x1.dcd2ab2da646cp+969)},
    // The low part takes no part in the special cases.
    {"NaN low part", T(1.0, kNaN), nan_both()},
    {"zero high, NaN low", T(0.0, kNaN), nan_both()},
    {"infinite low part", T(1.0, kInf), bits_of(kInf, 0.0)},
    {"huge high decides before the low part", T(1e300, 1e308), bits_of(kInf, 0.0)},
    {"very negative high decides", T(-1e300, 1e308), bits_of(0.0, 0.0)},
};

TEST(Exp, GoldenVectors) {
    for (const UnaryCase& c : kExp) EXPECT_TRUE(matches(tandem_exp(c.x), c.want)) << c.what;
}

// k = round(16 x / ln 2) of either sign maps to m = floor(k/16) and
// i = k mod 16 in 0..15 (k = -1: m = -1, i = 15; k = -16: m = -1, i = 0;
// k = -17: m = -2, i = 15). A wrong split is off by a power of two or a table
// row, far beyond the few units allowed here.
TEST(Exp, ReductionOfEitherSign) {
    Mp in, ref(300);
    for (int k : {-17, -16, -15, -1, 1, 15, 16, 17, -161, 161}) {
        for (double off : {-0.3, 0.0, 0.3}) {
            tandem x = T((k + off) * 0x1.62e42fefa39efp-5);
            mp_set(in, x);
            mpfr_exp(ref, in, MPFR_RNDN);
            EXPECT_LE(rel_err_units(tandem_exp(x), ref), 8.0) << k << " " << off;
        }
    }
}

// Row i of the power table is the correctly rounded double-double of 2^(i/16).
TEST(ExpTables, PowerTableIsCorrectlyRounded) {
    Mp v(400), rem(400);
    for (int i = 0; i < 16; ++i) {
        mpfr_set_ui(v, i, MPFR_RNDN);
        mpfr_div_ui(v, v, 16, MPFR_RNDN);
        mpfr_exp2(v, v, MPFR_RNDN);
        double h = mpfr_get_d(v, MPFR_RNDN);
        mpfr_sub_d(rem, v, h, MPFR_RNDN);
        double l = mpfr_get_d(rem, MPFR_RNDN);
        EXPECT_TRUE(matches(_tandem_from_raw(_tandem_exp_table[i]), bits_of(h, l))) << i;
    }
}

// The polynomial coefficients are stored values, not roundings of 1/(j+2)!:
// high parts 0-4 and 6 are the binary64 nearest 1/(j+2)!, high part 5 is one
// ulp above it, 7 and 8 sit about 3.5e-11 and 2.5e-11 below, 9 and 10 about
// 8.3e-6 and 7.1e-6 above.
TEST(ExpTables, CoefficientsAgainstReciprocalFactorials) {
    Mp f(400), d(400);
    for (int j = 0; j <= 10; ++j) {
        mpfr_fac_ui(f, j + 2, MPFR_RNDN);
        mpfr_ui_div(f, 1, f, MPFR_RNDN);
        const double nearest = mpfr_get_d(f, MPFR_RNDN);
        const double hi = _tandem_exp_coefs_n16[j][0];
        mpfr_set_d(d, hi, MPFR_RNDN);
        mpfr_sub(d, d, f, MPFR_RNDN);
        mpfr_div(d, d, f, MPFR_RNDN);
        const double rel = mpfr_get_d(d, MPFR_RNDN);
        switch (j) {
            case 5: EXPECT_EQ(hi, std::nextafter(nearest, 1.0)) << j; break;
            case 7: EXPECT_NEAR(rel, -3.5e-11, 0.1e-11) << j; break;
            case 8: EXPECT_NEAR(rel, -2.5e-11, 0.1e-11) << j; break;
            case 9: EXPECT_NEAR(rel, 8.3e-6, 0.1e-6) << j; break;
            case 10: EXPECT_NEAR(rel, 7.1e-6, 0.1e-6) << j; break;
            default: EXPECT_EQ(hi, nearest) << j;
        }
    }
}

// Every class-layer function of the family is the function-layer result,
// bit for bit.
TEST(ExpFamily, ClassLayerForwards) {
    using twin::float128;
    const tandem xs[] = {T(1.0), T(-2.5, 1e-17), T(0.75, -3e-18), T(1e-5), T(3.0, -1e-17)};
    for (tandem v : xs) {
        const float128 x(v), y(T(2.0, 1e-20));
        const struct {
            tandem got, want;
        } pairs[] = {
            {twin::exp(x).data, tandem_exp(v)},
            {twin::log(x).data, tandem_log(v)},
            {twin::pow(x, y).data, tandem_pow(v, y.data)},
            {twin::pow(y, x).data, tandem_pow(y.data, v)},
            {twin::sinh(x).data, tandem_sinh(v)},
            {twin::cosh(x).data, tandem_cosh(v)},
            {twin::tanh(x).data, tandem_tanh(v)},
            {twin::floor(x).data, tandem_floor(v)},
            {twin::ceil(x).data, tandem_ceil(v)},
            {twin::trunc(x).data, tandem_trunc(v)},
            {twin::round(x).data, tandem_round(v)},
            {twin::fmod(x, y).data, tandem_fmod(v, y.data)},
            {twin::fmod(y, x).data, tandem_fmod(y.data, v)},
        };
        for (const auto& p : pairs) {
            EXPECT_EQ(bits(hi(p.got)), bits(hi(p.want))) << show(v);
            EXPECT_EQ(bits(lo(p.got)), bits(lo(p.want))) << show(v);
        }
    }
}

}  // namespace
