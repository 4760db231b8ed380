// Accuracy of the trigonometric family against MPFR on random double-double
// arguments, in units of 2^-106 (relative unless said otherwise). The bounds
// sit a little above the maxima measured by tools/accuracy_trig over 10^5
// samples per domain (the figures are printed); a step out of order or a dropped error term shows up
// as errors near 2^-53, millions of times larger.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mpfr_ref.h"
#include "tandem/tandem_math.h"
#include "test_support.h"

using namespace tt;

namespace {

constexpr int kSamples = 10000;

// A pair near v with a random low part within half an ulp.
tandem pair_near(PairGen& g, double v) {
    double l = _tandem_rounded(v * 0x1p-53 * (2.0 * g.unit() - 1.0));
    double s = v + l;
    return tandem_from_hi_lo(s, l - (s - v));
}

struct Max {
    double rel = 0, abs = 0;
};

// sin and cos on [-a, a]: the relative error, and the absolute error, which
// is what the reduction by the double-double pi/2 controls near the zeros.
void sin_cos_on(double a, uint64_t seed, Max* s, Max* c, Max* t) {
    PairGen g(seed);
    Mp mx, ref(250);
    for (int i = 0; i < kSamples; ++i) {
        tandem x = pair_near(g, a * (2.0 * g.unit() - 1.0));
        mp_set(mx, x);
        tandem vs, vc;
        tandem_sincos(x, &vs, &vc);
        mpfr_sin(ref, mx, MPFR_RNDN);
        s->rel = std::max(s->rel, rel_err_units(vs, ref));
        s->abs = std::max(s->abs, err_units(vs, ref, 1.0));
        mpfr_cos(ref, mx, MPFR_RNDN);
        c->rel = std::max(c->rel, rel_err_units(vc, ref));
        c->abs = std::max(c->abs, err_units(vc, ref, 1.0));
        mpfr_tan(ref, mx, MPFR_RNDN);
        t->rel = std::max(t->rel, rel_err_units(tandem_tan(x), ref));
    }
}

TEST(TrigAccuracy, SinCosTanOnMinusPiToPi) {
    Max s, c, t;
    sin_cos_on(3.141592653589793, 21, &s, &c, &t);
    std::printf("[-pi, pi]: sin abs %.3g, cos abs %.3g; relative sin %.3g, cos %.3g, tan %.3g\n",
                s.abs, c.abs, s.rel, c.rel, t.rel);
    EXPECT_LE(s.abs, 5.0);
    EXPECT_LE(c.abs, 5.0);
    // The relative error only grows where the result is near a zero.
    Mp mx, ref(250);
    PairGen g(22);
    double inner = 0;
    for (int i = 0; i < kSamples; ++i) {
        tandem x = pair_near(g, 0.7853981633974483 * (2.0 * g.unit() - 1.0));
        mp_set(mx, x);
        mpfr_sin(ref, mx, MPFR_RNDN);
        inner = std::max(inner, rel_err_units(tandem_sin(x), ref));
        mpfr_cos(ref, mx, MPFR_RNDN);
        inner = std::max(inner, rel_err_units(tandem_cos(x), ref));
        mpfr_tan(ref, mx, MPFR_RNDN);
        inner = std::max(inner, rel_err_units(tandem_tan(x), ref));
    }
    std::printf("[-pi/4, pi/4]: relative max %.3g\n", inner);
    EXPECT_LE(inner, 6.0);
}

// Below hi(x * 2/pi) = 2^51 the reduction r = x - k * pi/2 uses the
// double-double pi/2, whose error (and that of the product k * pi/2) grows
// with k: about 1e-32 * |x| absolutely, i.e. |x| units of 2^-106 or so.
TEST(TrigAccuracy, AbsoluteErrorGrowsWithTheArgumentBelowTwoTo51) {
    for (double a : {1e3, 1e15}) {
        Max s, c, t;
        sin_cos_on(a, 23, &s, &c, &t);
        std::printf("[-%g, %g]: sin abs %.3g, cos abs %.3g (units of 2^-106)\n", a, a, s.abs, c.abs);
        EXPECT_LE(s.abs, 2.0 * a);
        EXPECT_LE(c.abs, 2.0 * a);
    }
}

TEST(TrigAccuracy, AtanAndAtan2) {
    PairGen g(24);
    Mp mx, my, ref(250);
    double atan_max = 0, atan2_max = 0;
    for (int i = 0; i < kSamples; ++i) {
        // |x| log-uniform over [1e-30, 1e30], either sign.
        double v = 1e-30 * std::pow(1e60, g.unit());
        tandem x = pair_near(g, (g.rng() & 1) ? v : -v);
        mp_set(mx, x);
        mpfr_atan(ref, mx, MPFR_RNDN);
        atan_max = std::max(atan_max, rel_err_units(tandem_atan(x), ref));
        // All four quadrants.
        tandem y = pair_near(g, 1e-20 * std::pow(1e40, g.unit()));
        tandem xx = pair_near(g, 1e-20 * std::pow(1e40, g.unit()));
        if (i & 1) y = tandem_neg(y);
        if (i & 2) xx = tandem_neg(xx);
        mp_set(my, y);
        mp_set(mx, xx);
        mpfr_atan2(ref, my, mx, MPFR_RNDN);
        atan2_max = std::max(atan2_max, rel_err_units(tandem_atan2(y, xx), ref));
    }
    std::printf("atan max %.3g, atan2 max %.3g\n", atan_max, atan2_max);
    EXPECT_LE(atan_max, 6.0);
    EXPECT_LE(atan2_max, 10.0);
}

// asin and acos inherit the error of the square 1 - x^2, whose low-part
// product is not formed: near +-1 the relative error of 1 - x^2, and so of
// the result, grows like 2^-106 / (1 - |x|). Away from +-1 they are as good
// as atan; binary64 arguments square exactly and stay accurate up to +-1.
TEST(TrigAccuracy, AsinAcos) {
    PairGen g(25);
    Mp mx, ref(250);
    double asin_max = 0, acos_max = 0, binary64_max = 0;
    for (int i = 0; i < kSamples; ++i) {
        tandem x = pair_near(g, 0.75 * (2.0 * g.unit() - 1.0));
        mp_set(mx, x);
        mpfr_asin(ref, mx, MPFR_RNDN);
        asin_max = std::max(asin_max, rel_err_units(tandem_asin(x), ref));
        mpfr_acos(ref, mx, MPFR_RNDN);
        acos_max = std::max(acos_max, rel_err_units(tandem_acos(x), ref));
        // Binary64 arguments with 1 - |x| log-uniform in [2^-51, 1).
        double d = std::ldexp(1.0 + g.unit(), -1 - int(g.rng() % 50));
        tandem b = T((i & 1) ? d - 1.0 : 1.0 - d);
        mp_set(mx, b);
        mpfr_asin(ref, mx, MPFR_RNDN);
        binary64_max = std::max(binary64_max, rel_err_units(tandem_asin(b), ref));
        mpfr_acos(ref, mx, MPFR_RNDN);
        binary64_max = std::max(binary64_max, rel_err_units(tandem_acos(b), ref));
    }
    std::printf("|x| <= 0.75: asin max %.3g, acos max %.3g; binary64 near +-1: max %.3g\n",
                asin_max, acos_max, binary64_max);
    EXPECT_LE(asin_max, 12.0);
    EXPECT_LE(acos_max, 12.0);
    EXPECT_LE(binary64_max, 12.0);
}

// Rows 0 and 1 of the sine table and row 1 of the cosine table are the
// correctly rounded double-doubles of 1/3!, 1/5! and 1/4!; every row stays
// within 4e-6 relative of its Taylor coefficient (the fitted last rows
// deviate most).
TEST(TrigAccuracy, CoefficientTablesFollowTheTaylorSeries) {
    Mp coef(400), h(400);
    for (int table = 0; table < 2; ++table) {
        for (int j = 0; j < 12; ++j) {
            const double* row = table == 0 ? _tandem_sin_coefs_n4[j] : _tandem_cos_coefs_n4[j];
            int n = table == 0 ? 2 * j + 3 : 2 * j + 2;
            mpfr_fac_ui(coef, n, MPFR_RNDN);
            mpfr_ui_div(coef, 1, coef, MPFR_RNDN);
            if (j % 2 == 0) mpfr_neg(coef, coef, MPFR_RNDN);
            EXPECT_LE(rel_err_units(T(row[0], row[1]), coef), 4e-6 * 0x1p106)
                << (table ? "cos" : "sin") << " row " << j;
            bool rounded = table == 0 ? j <= 1 : j == 1;
            if (!rounded) continue;
            EXPECT_EQ(row[0], mpfr_get_d(coef, MPFR_RNDN));
            mpfr_sub_d(h, coef, row[0], MPFR_RNDN);
            EXPECT_EQ(row[1], mpfr_get_d(h, MPFR_RNDN));
        }
    }
}

}  // namespace
