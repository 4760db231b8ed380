// Argument reduction of sine and cosine: the stored bits of 2/pi, the switch
// from the double-double pi/2 reduction to the fixed-point one at
// hi(x * 2/pi) = 2^51, pairs whose low part is NaN, infinite or carries the
// value past 2^63, and the accuracy of the fixed-point reduction against MPFR
// on its hardest inputs (double-doubles next to multiples of pi/2).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "mpfr_ref.h"
#include "tandem/tandem_math.h"
#include "test_support.h"

using namespace tt;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TrigReduction, TwoOverPiTableHoldsTheLeadingBitsOfTwoOverPi) {
    Mp v(1000), word(1000);
    mpfr_const_pi(v, MPFR_RNDN);
    mpfr_ui_div(v, 2, v, MPFR_RNDN);
    for (int i = 0; i < 6; ++i) {
        mpfr_mul_2ui(v, v, 64, MPFR_RNDN);
        mpfr_floor(word, v);
        mpfr_sub(v, v, word, MPFR_RNDN);
        uint64_t want = mpfr_get_ui(word, MPFR_RNDZ);
        EXPECT_EQ(_tandem_two_over_pi_table[i], want) << "word " << i;
    }
}

struct SinCosCase {
    const char* what;
    tandem x;
    Want sin, cos;
};

const SinCosCase kGolden[] = {
    // Largest binary64 still reduced with the double-double pi/2, then the
    // next one, the first to go through the fixed-point reduction.
    {"3537118876014219.5", T(0x1.921fb54442d17p+51), raw_bits(0xbfe30e4db8c01c25, 0x3c8927305bb286b3),
     raw_bits(0x3fe9b51c56861c02, 0x3c63a57d6934b4e4)},
    {"3537118876014220", T(0x1.921fb54442d18p+51), raw_bits(0xbfc197d8b5f1b887, 0x3c3899e4604a8370),
     raw_bits(0x3fefb240562f5a4d, 0xbc877774c3fcc5ba)},
    {"3.6e15", T(3.6e15), raw_bits(0x3feeeea00c983710, 0x3c82e187c6059fb4),
     raw_bits(0x3fd065417c34f97d, 0xbc618fc2cfc95392)},
    {"1e17 + 3", T(1e17, 3.0), raw_bits(0x3fd56f307aeead31, 0x3c747d0543d220cc),
     raw_bits(0x3fee26e8a367de85, 0xbc34f192a2137074)},
    {"2^62", T(0x1p62), raw_bits(0xbfe67e57355f0147, 0xbc745c1d1d0d8c48),
     raw_bits(0xbfe6c2b1f820c708, 0x3c7faa0de7e9d734)},
    // 9e18 itself is not beyond the fmod threshold.
    {"9e18", T(9e18), raw_bits(0xbfded9369664c345, 0xbc7a393b4a89f256),
     raw_bits(0x3fec098f665fa2f8, 0xbc74b56f40b00022)},
    {"-9e18", T(-9e18), raw_bits(0x3fded9369664c345, 0x3c7a393b4a89f256),
     raw_bits(0x3fec098f665fa2f8, 0xbc74b56f40b00022)},
    // Unnormalised pairs below 2^63 (for x * 2/pi) are reduced as hi + lo.
    {"1 + 1e19 in the low part", T(1.0, 1e19), raw_bits(0xbfea1fabfc29e3c2, 0x3c78e90c60c81e29),
     raw_bits(0x3fe27b29e64c385f, 0x3c5c0998da40a80c)},
    {"-9e18 + 2.3e19", T(-9e18, 2.3e19), raw_bits(0xbfefde9e71201bad, 0x3c8464dd23aad344),
     raw_bits(0x3fb716451c0af2ce, 0xbc49c3baf1e92066)},
    // A NaN or infinite low part makes x * 2/pi NaN or infinite.
    {"NaN low part", T(1.0, kNaN), qnan(), qnan()},
    {"+inf low part", T(1.0, kInf), qnan(), qnan()},
    {"-inf low part", T(-3.0, -kInf), qnan(), qnan()},
    {"inf low part, high part at 9e18", T(9e18, kInf), qnan(), qnan()},
    {"zero high part, NaN low part", T(0.0, kNaN), qnan(), qnan()},
};

TEST(TrigReduction, GoldenVectors) {
    for (const SinCosCase& c : kGolden) {
        tandem s, co;
        tandem_sincos(c.x, &s, &co);
        EXPECT_TRUE(matches(s, c.sin)) << c.what;
        EXPECT_TRUE(matches(co, c.cos)) << c.what;
    }
    EXPECT_TRUE(matches(tandem_tan(T(1.0, kNaN)), nan_both()));
    EXPECT_TRUE(matches(tandem_tan(T(1.0, kInf)), nan_both()));
}

// A low part that carries x * 2/pi to 2^63 or beyond: the pair is taken as
// the binary64 hi + lo, which lies beyond 9e18 and goes through fmod.
TEST(TrigReduction, PairsPastTwoTo63AreTakenAsTheirBinary64Sum) {
    const tandem cases[] = {T(1.0, 1e300), T(9e18, 9e18), T(-2.0, -1.5e19), T(1e-300, 1.7e308)};
    for (tandem x : cases) {
        tandem s, c, s_ref, c_ref;
        tandem_sincos(x, &s, &c);
        tandem_sincos(T(hi(x) + lo(x)), &s_ref, &c_ref);
        EXPECT_TRUE(matches(s, bits_of(hi(s_ref), lo(s_ref)))) << show(x);
        EXPECT_TRUE(matches(c, bits_of(hi(c_ref), lo(c_ref)))) << show(x);
    }
}

// Relative errors of sin and cos of x against MPFR, in units of 2^-106.
void errors(tandem x, double* es, double* ec) {
    Mp mx, ref(400);
    mp_set(mx, x);
    tandem s, c;
    tandem_sincos(x, &s, &c);
    mpfr_sin(ref, mx, MPFR_RNDN);
    *es = rel_err_units(s, ref);
    mpfr_cos(ref, mx, MPFR_RNDN);
    *ec = rel_err_units(c, ref);
}

// The double-double nearest to k * pi/2 (hi the binary64 nearest, lo the
// binary64 nearest the rest) lies within about 2^-106 * |x| of the multiple:
// one of sin and cos is tiny and must come out with a small relative error,
// which needs pi/2 to far more than 106 bits.
TEST(TrigReduction, NextToLargeMultiplesOfHalfPi) {
    PairGen gen(11);
    Mp pi(600), m(600), h(600);
    mpfr_const_pi(pi, MPFR_RNDN);
    double worst = 0;
    for (int i = 0; i < 400; ++i) {
        // k from 2^51 to 2^62, log-uniform, either sign.
        double k = std::floor(std::ldexp(1.0 + gen.unit(), 51 + int(gen.rng() % 11)));
        if (gen.rng() & 1) k = -k;
        mpfr_mul_d(m, pi, k, MPFR_RNDN);
        mpfr_div_2ui(m, m, 1, MPFR_RNDN);
        double xh = mpfr_get_d(m, MPFR_RNDN);
        mpfr_sub_d(h, m, xh, MPFR_RNDN);
        tandem x = T(xh, mpfr_get_d(h, MPFR_RNDN));
        double es, ec;
        errors(x, &es, &ec);
        worst = std::max(worst, std::max(es, ec));
        EXPECT_LE(es, 4.0) << show(x);
        EXPECT_LE(ec, 4.0) << show(x);
    }
    std::printf("next to k*pi/2, k in [2^51, 2^62]: max %.3g units of 2^-106\n", worst);
}

// Random arguments across the range of the fixed-point reduction, normalised
// and unnormalised (the value hi + lo is reduced).
TEST(TrigReduction, AccurateAcrossTheRange) {
    PairGen gen(12);
    double worst = 0;
    for (int i = 0; i < 3000; ++i) {
        tandem x;
        if (i % 3 == 2) {
            double h = 9e18 * (2.0 * gen.unit() - 1.0);
            double v = 3.6e15 * std::pow(1.4e19 / 3.6e15, gen.unit());
            if (gen.rng() & 1) v = -v;
            x = T(h, std::ldexp(std::round(std::ldexp(v - h, -12)), 12) + gen.unit());
        } else {
            x = gen(51, 62);
            if (std::fabs(hi(x)) < 3.6e15 || std::fabs(hi(x)) > 9e18) continue;
        }
        double es, ec;
        errors(x, &es, &ec);
        worst = std::max(worst, std::max(es, ec));
        EXPECT_LE(es, 6.0) << show(x);
        EXPECT_LE(ec, 6.0) << show(x);
    }
    std::printf("3.6e15 <= |x| <= 1.4e19: max %.3g units of 2^-106\n", worst);
}

}  // namespace
