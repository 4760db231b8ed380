// Accuracy of the powers and roots, exp2/expm1/log1p/log2/log10, the inverse
// hyperbolic functions, remainder and nearbyint, and the complex exp, log,
// sqrt and pow against MPFR on random double-double arguments, in units of
// 2^-106 relative to the exact result (complex: each part relative to the
// modulus). The bounds are the accuracy targets of these functions, except
// where a function inherits the error growth of tandem_exp (complex exp and
// pow), whose bound follows that growth. Results below 2^-969 have a
// subnormal low part and are left out. Full tables: tools/accuracy_ext.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "mpfr_ext_ref.h"
#include "mpfr_ref.h"
#include "tandem/complex128.hpp"
#include "tandem/tandem_exp_log_ext.h"
#include "tandem/tandem_hyperbolic_ext.h"
#include "tandem/tandem_powers.h"
#include "tandem/tandem_remainder.h"
#include "test_support.h"

using namespace tt;

namespace {

constexpr int kSamples = 2000;

struct Gen {
    std::mt19937_64 rng;
    explicit Gen(uint64_t seed) : rng(seed) {}
    double unit() { return std::ldexp(double(rng() >> 11), -53); }
    tandem around(double h) {
        double l = _tandem_rounded(h * 0x1p-53 * (2.0 * unit() - 1.0));
        double s = h + l;
        return tandem_from_hi_lo(s, l - (s - h));
    }
    tandem uniform(double a, double b) { return around(a + (b - a) * unit()); }
    // |x| log-uniform in [2^ea, 2^eb], random sign when sign is set.
    tandem log_uniform(double ea, double eb, bool sign = true) {
        double h = std::exp2(ea + (eb - ea) * unit());
        return around((sign && (rng() & 1)) ? -h : h);
    }
};

using Fn = tandem (*)(tandem);
using MpFn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// The largest relative error of f against g over kSamples arguments of gen.
template <class G>
double worst_unary(Fn f, MpFn g, G gen) {
    double worst = 0;
    Mp in, ref(400);
    for (int i = 0; i < kSamples; ++i) {
        tandem x = gen();
        mp_set(in, x);
        g(ref, in, MPFR_RNDN);
        worst = std::max(worst, rel_err_units(f(x), ref));
    }
    return worst;
}

int mp_sqr(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_sqr(r, x, rnd); }
int mp_cbrt(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_cbrt(r, x, rnd); }

struct UnaryDomain {
    const char* what;
    Fn f;
    MpFn g;
    double ea, eb;  // log-uniform |x| in [2^ea, 2^eb] (linear when linear is set)
    bool sign, linear;
    double bound;
};

TEST(ExtAccuracy, RealFunctionsMeetTheirTargets) {
    const UnaryDomain kDomains[] = {
        {"sqr", tandem_sqr, mp_sqr, -480, 510, true, false, 8},
        {"cbrt", tandem_cbrt, mp_cbrt, -1074, 1023, true, false, 8},
        {"exp2 on [-968, 1023]", tandem_exp2, mpfr_exp2, -968, 1023, false, true, 32},
        {"expm1 on [-1, 1]", tandem_expm1, mpfr_expm1, -1, 1, false, true, 32},
        {"expm1 near 0", tandem_expm1, mpfr_expm1, -968, -1, true, false, 32},
        {"log1p on (-1, 1]", tandem_log1p, mpfr_log1p, -0.999999, 1, false, true, 32},
        {"log1p near 0", tandem_log1p, mpfr_log1p, -968, -1, true, false, 32},
        {"log2", tandem_log2, mpfr_log2, -1074, 1023.99, false, false, 32},
        {"log2 on [0.5, 2]", tandem_log2, mpfr_log2, 0.5, 2, false, true, 32},
        {"log10", tandem_log10, mpfr_log10, -1074, 1023.99, false, false, 32},
        {"log10 on [0.5, 2]", tandem_log10, mpfr_log10, 0.5, 2, false, true, 32},
        {"asinh", tandem_asinh, mpfr_asinh, -968, 1023.99, true, false, 32},
        {"acosh", tandem_acosh, mpfr_acosh, 0, 1023.99, false, false, 32},
        {"acosh on [1, 2]", tandem_acosh, mpfr_acosh, 1, 2, false, true, 32},
        {"atanh on (-1, 1)", tandem_atanh, mpfr_atanh, -1, 1, false, true, 32},
        {"atanh near 0", tandem_atanh, mpfr_atanh, -968, -1, true, false, 32},
    };
    Gen g(41);
    for (const UnaryDomain& d : kDomains) {
        double worst = worst_unary(d.f, d.g, [&] {
            return d.linear ? g.uniform(d.ea, d.eb) : g.log_uniform(d.ea, d.eb, d.sign);
        });
        std::printf("%-22s max %.3g\n", d.what, worst);
        EXPECT_LE(worst, d.bound) << d.what;
    }
}

// Hard points: arguments a few ulps from the places where a formula would
// cancel (1 for log2, log10 and acosh, -1 for log1p, +-1 for atanh).
TEST(ExtAccuracy, NearTheCancellationPoints) {
    Gen g(42);
    auto near = [&](double at, bool both) {  // at + d exactly, |d| in [2^-100, 2^-1]
        double d = std::exp2(-1.0 - 99.0 * g.unit());
        if (both && (g.rng() & 1)) d = -d;
        double s = at + d;
        return T(s, d - (s - at));
    };
    EXPECT_LE(worst_unary(tandem_log2, mpfr_log2, [&] { return near(1.0, true); }), 32);
    EXPECT_LE(worst_unary(tandem_log10, mpfr_log10, [&] { return near(1.0, true); }), 32);
    EXPECT_LE(worst_unary(tandem_acosh, mpfr_acosh, [&] { return near(1.0, false); }), 32);
    EXPECT_LE(worst_unary(tandem_log1p, mpfr_log1p, [&] { return near(-1.0, false); }), 32);
    EXPECT_LE(worst_unary(tandem_atanh, mpfr_atanh, [&] { return tandem_neg(near(1.0, false)); }),
              32);
}

TEST(ExtAccuracy, PowersAndRoots) {
    Gen g(43);
    Mp in, ref(400);
    for (int n : {2, 3, 7, 10, 33, 64, -1, -5, -64}) {
        double worst = 0;
        for (int i = 0; i < kSamples / 4; ++i) {
            tandem x = g.log_uniform(-8, 8);
            mp_set(in, x);
            mpfr_pow_si(ref, in, n, MPFR_RNDN);
            worst = std::max(worst, rel_err_units(tandem_pown(x, n), ref));
        }
        EXPECT_LE(worst, 8.0 + 3.0 * std::abs(n)) << "pown " << n;
    }
    for (int n : {2, 3, 4, 5, 7, 10, -3, 1000}) {
        double worst = 0;
        for (int i = 0; i < kSamples / 4; ++i) {
            tandem x = g.log_uniform(-1074, 1023, n % 2 != 0);
            mp_set(in, x);
            mpfr_rootn_si(ref, in, n, MPFR_RNDN);
            worst = std::max(worst, rel_err_units(tandem_nroot(x, n), ref));
        }
        EXPECT_LE(worst, 8.0) << "nroot " << n;
    }
    Mp a, b;
    double worst = 0;
    for (int i = 0; i < kSamples; ++i) {
        // parts of any relative size, near the top and the bottom of the range
        double s = std::ldexp(1.0, int(g.rng() % 3) * 945 - 900);  // 2^-900, 2^45, 2^990
        tandem x = g.around(s * std::exp2(60 * g.unit() - 30));
        tandem y = g.around(-s * std::exp2(60 * g.unit() - 30));
        mp_set(a, x);
        mp_set(b, y);
        mpfr_hypot(ref, a, b, MPFR_RNDN);
        worst = std::max(worst, rel_err_units(tandem_hypot(x, y), ref));
    }
    EXPECT_LE(worst, 16.0) << "hypot";
}

// The remainder is the exact one whenever that fits a pair, and within half
// a unit otherwise; the 31 quotient bits and their sign agree with MPFR.
TEST(ExtAccuracy, RemainderIsExact) {
    Gen g(44);
    Mp a, b, ref, got;
    for (double qmax : {20.0, 52.99, 1000.0}) {
        for (int i = 0; i < kSamples; ++i) {
            tandem y = g.log_uniform(-700, -30);
            tandem x = g.around(_tandem_hi(tandem_mul(y, g.log_uniform(-3, qmax))));
            mp_set(a, x);
            mp_set(b, y);
            long q;
            mpfr_remquo(ref, &q, a, b, MPFR_RNDN);
            int quo;
            tandem r = tandem_remquo(x, y, &quo);
            mp_set(got, r);
            if (fits_a_pair(ref))
                ASSERT_EQ(mpfr_cmp(got, ref), 0) << show(x) << " rem " << show(y);
            else
                ASSERT_LE(rel_err_units(r, ref), 0.5) << show(x) << " rem " << show(y);
            const long bits = (q < 0 ? -q : q) & 0x7fffffff;
            ASSERT_EQ(std::abs(long(quo)), bits) << show(x) << " rem " << show(y);
            if (quo != 0) ASSERT_EQ(quo < 0, q < 0);
        }
    }
}

// nearbyint is exact; MPFR's rint to nearest breaks ties to even.
TEST(ExtAccuracy, NearbyintIsExact) {
    Gen g(45);
    Mp in, ref, got;
    for (int i = 0; i < 4 * kSamples; ++i) {
        double n = std::floor(std::ldexp(g.unit(), int(g.rng() % 60)));
        double h = std::ldexp(n, int(g.rng() % 50)) + 0.5 * double(int(g.rng() % 3) - 1);
        double l = std::ldexp(double(int(g.rng() % 5) - 2), -int(g.rng() % 80));
        double s = h + l;
        tandem x = T((g.rng() & 1) ? s : -s, (g.rng() & 1) ? 0.0 : 0.0);
        x = T(hi(x), hi(x) == s ? l - (s - h) : -(l - (s - h)));
        mp_set(in, x);
        mpfr_rint(ref, in, MPFR_RNDN);
        mp_set(got, tandem_nearbyint(x));
        ASSERT_EQ(mpfr_cmp(got, ref), 0) << show(x);
    }
}

TEST(ExtAccuracy, ComplexFunctions) {
    Gen g(46);
    Mp a, b;
    double worst_exp = 0, worst_log = 0, worst_sqrt = 0, worst_pow = 0;
    for (int i = 0; i < kSamples; ++i) {
        const twin::complex128 z(twin::float128(g.uniform(-20, 20)),
                                 twin::float128(g.uniform(-20, 20)));
        mp_set(a, z.real().data);
        mp_set(b, z.imag().data);
        MpC ref;
        mp_cexp(ref, a, b);
        // The reductions of tandem_exp (by ln 2) and of sincos (by pi/2) leave
        // errors that grow by about one unit per unit of |Re z| and |Im z|.
        worst_exp = std::max(worst_exp, complex_err(twin::exp(z), ref) /
                                            (4.0 + 1.5 * (std::fabs(hi(z.real().data)) +
                                                          std::fabs(hi(z.imag().data)))));
        mp_clog(ref, a, b);
        worst_log = std::max(worst_log, complex_err(twin::log(z), ref));
        mp_csqrt(ref, a, b);
        worst_sqrt = std::max(worst_sqrt, complex_err(twin::sqrt(z), ref));
        // pow with a real exponent scaled so that |x log z| <= 20.
        MpC lz;
        mp_clog(lz, a, b);
        Mp mod(400), xm(400);
        mpfr_hypot(mod, lz.re, lz.im, MPFR_RNDN);
        const double bound = 20.0 / mpfr_get_d(mod, MPFR_RNDN);
        const twin::float128 x(g.uniform(-bound, bound));
        mp_set(xm, x.data);
        mp_cscale(lz, xm);
        mp_cexp(ref, lz.re, lz.im);
        mpfr_hypot(mod, lz.re, lz.im, MPFR_RNDN);
        // e^(x ln z): the error of x ln z, relative, becomes absolute in the
        // exponent, and the reductions of exp and sincos add their growth.
        worst_pow = std::max(worst_pow, complex_err(twin::pow(z, x), ref) /
                                            (8.0 + 3.0 * mpfr_get_d(mod, MPFR_RNDN)));
    }
    std::printf("complex exp %.3g * (4 + 1.5 (|Re z| + |Im z|)), log %.3g, sqrt %.3g, "
                "pow %.3g * (8 + 3 |x log z|)\n",
                worst_exp, worst_log, worst_sqrt, worst_pow);
    EXPECT_LE(worst_exp, 1.0);
    EXPECT_LE(worst_log, 32.0);
    EXPECT_LE(worst_sqrt, 32.0);
    EXPECT_LE(worst_pow, 1.0);
}

}  // namespace
