// Accuracy of the exponential family against MPFR on random double-double
// arguments, in units of 2^-106 relative. The bounds follow the error model
// of each function rather than one flat number:
// - exp reduces by k ln(2)/16 with a 106-bit ln(2)/16, so r carries an
//   absolute error of a few 2^-106 * |x|: the bound grows with |x|;
// - log refines e^y against x, so near 1 its error is absolute (a few units
//   of 2^-106), not relative;
// - pow inherits the absolute error of y * ln|b|, about |y| + |y ln b| units;
// - sinh and tanh cancel e^x - e^-x for small x (error ~ 1/|x| units) and use
//   a three-term series below 1e-4, whose truncation term is the bound there.
// Full tables (max and median per domain) come from tools/accuracy_exp.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "mpfr_ref.h"
#include "tandem/tandem_math.h"
#include "test_support.h"

using namespace tt;

namespace {

constexpr int kSamples = 4000;

struct Gen {
    std::mt19937_64 rng;
    explicit Gen(uint64_t seed) : rng(seed) {}
    double unit() { return std::ldexp(double(rng() >> 11), -53); }
    // A normalised pair around h, low part within half an ulp.
    tandem around(double h) {
        double l = _tandem_rounded(h * 0x1p-53 * (2.0 * unit() - 1.0));
        double s = h + l;
        return tandem_from_hi_lo(s, l - (s - h));
    }
    tandem uniform(double a, double b) { return around(a + (b - a) * unit()); }
    // |x| log-uniform in [2^ea, 2^eb], random sign.
    tandem log_uniform(double ea, double eb) {
        double h = std::exp2(ea + (eb - ea) * unit());
        return around((rng() & 1) ? h : -h);
    }
};

using MpFn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

double rel_err(tandem got, tandem x, MpFn f) {
    Mp in, ref(300);
    mp_set(in, x);
    f(ref, in, MPFR_RNDN);
    return rel_err_units(got, ref);
}

TEST(ExpAccuracy, NearZero) {
    Gen g(11);
    double worst = 0;
    for (int i = 0; i < kSamples; ++i) {
        tandem x = g.uniform(-1, 1);
        worst = std::max(worst, rel_err(tandem_exp(x), x, mpfr_exp));
    }
    std::printf("exp on [-1, 1]: max %.3g\n", worst);
    EXPECT_LE(worst, 6.0);
}

// Results above about 1e-291 have a normal low part; below, each part is
// scaled on its own and precision falls off (not measured here).
TEST(ExpAccuracy, GrowsWithTheArgument) {
    Gen g(12);
    double worst = 0;
    for (int i = 0; i < kSamples; ++i) {
        tandem x = g.uniform(-670, 709.7);
        double e = rel_err(tandem_exp(x), x, mpfr_exp);
        worst = std::max(worst, e / (1.0 + std::fabs(hi(x))));
    }
    std::printf("exp on [-670, 709.7]: max %.3g * (1 + |x|)\n", worst);
    EXPECT_LE(worst, 4.0);
}

// Away from 1 the error is relative; e^y keeps a normal low part down to
// x of about 2^-968.
TEST(LogAccuracy, RelativeAwayFromOne) {
    Gen g(13);
    double worst = 0;
    for (int i = 0; i < kSamples; ++i) {
        tandem x = tandem_abs(g.log_uniform(-968, 1022.99));
        if (hi(x) > 0.5 && hi(x) < 2.0) continue;
        worst = std::max(worst, rel_err(tandem_log(x), x, mpfr_log));
    }
    std::printf("log away from 1: max %.3g\n", worst);
    EXPECT_LE(worst, 4.0);
}

TEST(LogAccuracy, AbsoluteNearOne) {
    Gen g(14);
    double worst = 0;
    Mp in, ref(300);
    for (int i = 0; i < kSamples; ++i) {
        double d = std::exp2(-1.0 - 99.0 * g.unit());
        tandem x = g.around((g.rng() & 1) ? 1.0 + d : 1.0 - d);
        mp_set(in, x);
        mpfr_log(ref, in, MPFR_RNDN);
        worst = std::max(worst, err_units(tandem_log(x), ref, 1.0));
    }
    std::printf("log near 1: max %.3g (absolute)\n", worst);
    EXPECT_LE(worst, 6.0);
}

TEST(PowAccuracy, ModerateBasesAndExponents) {
    Gen g(15);
    double worst = 0;
    Mp b, e, ref(300);
    for (int i = 0; i < kSamples; ++i) {
        tandem x = g.uniform(0.1, 10), y = g.uniform(-50, 50);
        mp_set(b, x);
        mp_set(e, y);
        mpfr_pow(ref, b, e, MPFR_RNDN);
        double ay = std::fabs(hi(y));
        double scale = 1.0 + ay + std::fabs(ay * std::log(hi(x)));
        worst = std::max(worst, rel_err_units(tandem_pow(x, y), ref) / scale);
    }
    std::printf("pow: max %.3g * (1 + |y| + |y ln b|)\n", worst);
    EXPECT_LE(worst, 6.0);
}

TEST(HyperbolicAccuracy, ModerateArguments) {
    Gen g(16);
    double ws = 0, wc = 0, wt = 0;
    for (int i = 0; i < kSamples; ++i) {
        tandem x = g.uniform(-20, 20);
        double scale = 1.0 + std::fabs(hi(x));
        wc = std::max(wc, rel_err(tandem_cosh(x), x, mpfr_cosh) / scale);
        if (std::fabs(hi(x)) < 0.5) continue;
        ws = std::max(ws, rel_err(tandem_sinh(x), x, mpfr_sinh) / scale);
        wt = std::max(wt, rel_err(tandem_tanh(x), x, mpfr_tanh) / scale);
    }
    std::printf("[-20, 20]: max cosh %.3g, sinh %.3g, tanh %.3g * (1 + |x|)\n", wc, ws, wt);
    EXPECT_LE(wc, 4.0);
    EXPECT_LE(ws, 6.0);
    EXPECT_LE(wt, 6.0);
}

// Between 1e-4 and 0.5, e^x - e^-x cancels: about 1/|x| units are lost.
TEST(HyperbolicAccuracy, CancellationAboveTheSeries) {
    Gen g(17);
    double ws = 0, wt = 0;
    for (int i = 0; i < kSamples; ++i) {
        tandem x = g.log_uniform(-13.28, -1);
        double scale = 1.0 + 1.0 / std::fabs(hi(x));
        ws = std::max(ws, rel_err(tandem_sinh(x), x, mpfr_sinh) / scale);
        wt = std::max(wt, rel_err(tandem_tanh(x), x, mpfr_tanh) / scale);
    }
    std::printf("[1e-4, 0.5]: max sinh %.3g, tanh %.3g * (1 + 1/|x|)\n", ws, wt);
    EXPECT_LE(ws, 6.0);
    EXPECT_LE(wt, 6.0);
}

// Below 1e-4 the error is the truncation of the three-term series:
// x^6/5040 (sinh) and 17 x^6/315 (tanh), relative, plus a few units.
TEST(HyperbolicAccuracy, SeriesTruncation) {
    Gen g(18);
    for (int i = 0; i < kSamples; ++i) {
        tandem x = g.log_uniform(-40, -13.29);
        double x6 = std::pow(hi(x), 6) * 0x1p106;
        EXPECT_LE(rel_err(tandem_sinh(x), x, mpfr_sinh), 4.0 + 1.1 * x6 / 5040) << show(x);
        EXPECT_LE(rel_err(tandem_tanh(x), x, mpfr_tanh), 4.0 + 1.1 * x6 * 17 / 315) << show(x);
    }
}

}  // namespace
