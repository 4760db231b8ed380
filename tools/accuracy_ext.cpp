// accuracy_ext: error of the powers and roots, exp2/expm1/log1p/log2/log10,
// the inverse hyperbolic functions, remainder and nearbyint, and the complex
// exp/log/sqrt/pow, against MPFR on random double-double arguments.
//
//   accuracy_ext [samples per domain, default 20000] [seed, default 1]
//
// One line per function and domain, in the format of accuracy_exp: the
// maximum and the median error in units of 2^-106 relative to the exact
// result. Complex functions: the larger error of the two parts relative to
// the modulus of the exact result. remainder: relative to the exact
// remainder, with the count of results that are not exactly it ("inexact");
// remquo: the count of quotient bits (low 31 bits of |n| and the sign) that
// differ from MPFR's ("inexact"); nearbyint: the count of inexact results.
// Results below 2^-969 have a subnormal low part and cannot hold 106 bits, so
// the domains stop there (exp2 at -968, expm1, log1p, asinh, atanh at 2^-968).
// sincos and sinhcosh: the count of results whose bits differ from the
// separate functions ("inexact"), errors 0.
// Built with the library (tools/CMakeLists.txt):  ./build/tools/accuracy_ext 100000
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "mpfr_ext_ref.h"
#include "mpfr_ref.h"
#include "tandem/complex128.hpp"
#include "tandem/tandem_exp_log_ext.h"
#include "tandem/tandem_hyperbolic_ext.h"
#include "tandem/tandem_powers.h"
#include "tandem/tandem_remainder.h"

using tt::complex_err;
using tt::Mp;
using tt::MpC;
using tt::mp_cexp;
using tt::mp_clog;
using tt::mp_csqrt;

namespace {

std::mt19937_64 rng;

double unit() { return std::ldexp(double(rng() >> 11), -53); }  // [0, 1)

// A normalised pair around h: low part uniform within half an ulp of h.
tandem around(double h) {
    double l = _tandem_rounded(h * 0x1p-53 * (2.0 * unit() - 1.0));
    double s = h + l;
    return tandem_from_hi_lo(s, l - (s - h));
}

tandem uniform(double a, double b) { return around(a + (b - a) * unit()); }

// |x| log-uniform in [2^ea, 2^eb], random sign when sign is set.
tandem log_uniform(double ea, double eb, bool sign) {
    double h = std::exp2(ea + (eb - ea) * unit());
    if (sign && (rng() & 1)) h = -h;
    return around(h);
}

// at + d exactly, d = +-2^-k with k uniform in [1, 100] (a random binary64
// between those powers), negative d too when both is set: the pair is the
// two-sum of at and d.
tandem near(double at, bool both) {
    double d = std::exp2(-1.0 - 99.0 * unit());
    if (both && (rng() & 1)) d = -d;
    double s = at + d;
    return tandem_from_hi_lo(s, d - (s - at));
}

struct Stats {
    std::vector<double> errs;
    long wrong = 0;
    void add(double e) { errs.push_back(e); }
    void print(const char* fn, const char* domain, bool count_wrong = false) {
        if (errs.empty()) return;
        std::vector<double> v = errs;
        size_t mid = v.size() / 2;
        std::nth_element(v.begin(), v.begin() + mid, v.end());
        double median = v[mid];
        double max = *std::max_element(v.begin(), v.end());
        std::printf("%-9s %-50s n=%-7zu max %-10.3g median %-10.3g", fn, domain, v.size(), max,
                    median);
        if (count_wrong) std::printf(" inexact %ld", wrong);
        std::printf("\n");
    }
};

// The exact value of a pair at 2200 bits.
void set(Mp& m, tandem x) { tt::mp_set(m, x); }

// Relative error of got against ref (skipped when either is not finite or
// ref is 0).
void add_rel(Stats& st, tandem got, Mp& ref) {
    double r = mpfr_get_d(ref, MPFR_RNDN);
    if (!std::isfinite(r) || r == 0.0 || !std::isfinite(_tandem_hi(got))) return;
    st.add(tt::rel_err_units(got, ref));
}

using Unary = tandem (*)(tandem);
using MpUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

template <class Gen>
void unary(const char* fn, const char* domain, Unary f, MpUnary g, Gen gen, int n) {
    Stats st;
    Mp in, ref(400);
    for (int i = 0; i < n; ++i) {
        tandem x = gen();
        set(in, x);
        g(ref, in, MPFR_RNDN);
        add_rel(st, f(x), ref);
    }
    st.print(fn, domain);
}

int mp_sqr(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_sqr(r, x, rnd); }
int mp_cbrt(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_cbrt(r, x, rnd); }

// x^e (pown) or the e-th root (nroot) on |x| log-uniform in [2^ea, 2^eb],
// negative x too where the result is real.
void integer_power(bool root, const char* domain, int e, double ea, double eb, int n) {
    Stats st;
    Mp in, ref(400);
    for (int i = 0; i < n; ++i) {
        tandem x = log_uniform(ea, eb, !root || e % 2 != 0);
        set(in, x);
        if (root)
            mpfr_rootn_si(ref, in, e, MPFR_RNDN);
        else
            mpfr_pow_si(ref, in, e, MPFR_RNDN);
        add_rel(st, root ? tandem_nroot(x, e) : tandem_pown(x, e), ref);
    }
    char name[16];
    std::snprintf(name, sizeof name, "%s%d", root ? "nroot" : "pown", e);
    st.print(name, domain);
}

template <class Gen>
void hypot(const char* domain, Gen gen, int n) {
    Stats st;
    Mp a, b, ref(400);
    for (int i = 0; i < n; ++i) {
        tandem x, y;
        gen(&x, &y);
        set(a, x);
        set(b, y);
        mpfr_hypot(ref, a, b, MPFR_RNDN);
        add_rel(st, tandem_hypot(x, y), ref);
    }
    st.print("hypot", domain);
}

// remainder and remquo against MPFR's exact remquo (2200 bits hold every
// remainder of these arguments exactly).
template <class Gen>
void remainder(const char* domain, Gen gen, int n) {
    Stats st, quo;
    Mp a, b, ref, got;
    for (int i = 0; i < n; ++i) {
        tandem x, y;
        gen(&x, &y);
        set(a, x);
        set(b, y);
        long q;
        mpfr_remquo(ref, &q, a, b, MPFR_RNDN);
        int my_q;
        tandem r = tandem_remquo(x, y, &my_q);
        set(got, r);
        if (tt::fits_a_pair(ref) &&
            (mpfr_cmp(got, ref) != 0 || std::signbit(_tandem_hi(r)) != (mpfr_signbit(ref) != 0)))
            ++st.wrong;
        long want_bits = (q < 0 ? -q : q) & 0x7fffffff;
        long got_bits = my_q < 0 ? -long(my_q) : long(my_q);
        bool sign_ok = q == 0 || my_q == 0 || ((q < 0) == (my_q < 0));
        if (want_bits != got_bits || !sign_ok) ++quo.wrong;
        quo.add(0.0);
        if (mpfr_zero_p(ref)) continue;
        add_rel(st, r, ref);
    }
    st.print("remainder", domain, true);
    quo.print("remquo", domain, true);
}

// nearbyint: exact results expected (MPFR's rint to nearest is ties-to-even).
tandem near_integer_or_half(int bits) {
    double v = std::floor(std::ldexp(unit(), bits));
    if (rng() & 1) v = -v;
    static const double offsets[] = {0.0, 0.5, -0.5};
    double h = v + offsets[rng() % 3];
    double tiny = 0.0;
    switch (rng() % 3) {
        case 0: break;
        case 1: tiny = std::ldexp(unit() + 0.5, -60 - int(rng() % 40)); break;
        case 2: tiny = -std::ldexp(unit() + 0.5, -60 - int(rng() % 40)); break;
    }
    double s = h + tiny;
    return tandem_from_hi_lo(s, tiny - (s - h));
}

// Integers of 53 to 105 bits with a low part at or next to a half.
tandem wide_integer_plus_half() {
    double h = std::ldexp(std::floor(std::ldexp(1.0 + unit(), 52)), int(rng() % 52));
    static const double offsets[] = {0.5, -0.5, 1.5, 0.0, 0.25};
    double l = offsets[rng() % 5];
    if (rng() & 1) h = -h;
    double s = h + l;
    return tandem_from_hi_lo(s, l - (s - h));
}

template <class Gen>
void nearbyint(const char* domain, Gen gen, int n) {
    Stats st;
    Mp in, ref, got;
    for (int i = 0; i < n; ++i) {
        tandem x = gen();
        set(in, x);
        mpfr_rint(ref, in, MPFR_RNDN);
        tandem y = tandem_nearbyint(x);
        set(got, y);
        if (mpfr_cmp(got, ref) != 0) ++st.wrong;
        double scale = std::max(std::fabs(mpfr_get_d(ref, MPFR_RNDN)), 1.0);
        st.add(tt::err_units(y, ref, scale));
    }
    st.print("nearbyint", domain, true);
}

bool same_bits(tandem a, tandem b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void pairs(int n) {
    Stats sc, sch;
    for (int i = 0; i < n; ++i) {
        tandem x = (i % 2) ? uniform(-1e6, 1e6) : log_uniform(-40, 10, true);
        tandem s, c;
        tandem_sincos(x, &s, &c);
        if (!same_bits(s, tandem_sin(x)) || !same_bits(c, tandem_cos(x))) ++sc.wrong;
        sc.add(0.0);
        tandem y = (i % 2) ? uniform(-720, 720) : log_uniform(-40, 3, true);
        tandem_sinhcosh(y, &s, &c);
        if (!same_bits(s, tandem_sinh(y)) || !same_bits(c, tandem_cosh(y))) ++sch.wrong;
        sch.add(0.0);
    }
    sc.print("sincos", "bits against sin, cos: [-1e6, 1e6], |x| >= 2^-40", true);
    sch.print("sinhcosh", "bits against sinh, cosh: [-720, 720], |x| >= 2^-40", true);
}

// ---- complex functions, reference by the real formulas in MPFR ----

twin::complex128 random_complex(double lim) {
    return twin::complex128(twin::float128(uniform(-lim, lim)), twin::float128(uniform(-lim, lim)));
}

void complex_functions(int n) {
    Stats se, sl, ss, sp, spr, sln;
    Mp a(2200), b(2200), c(2200), d(2200);
    for (int i = 0; i < n; ++i) {
        twin::complex128 z = random_complex(20);
        set(a, z.real().data);
        set(b, z.imag().data);
        MpC ref;
        mp_cexp(ref, a, b);
        double e = complex_err(twin::exp(z), ref);
        if (e >= 0) se.add(e);
        mp_clog(ref, a, b);
        e = complex_err(twin::log(z), ref);
        if (e >= 0) sl.add(e);
        mp_csqrt(ref, a, b);
        e = complex_err(twin::sqrt(z), ref);
        if (e >= 0) ss.add(e);
        // log near the unit circle: z = (1 + d) e^(i t)
        {
            double t = (2.0 * unit() - 1.0) * 3.0;
            double dd = std::ldexp(2.0 * unit() - 1.0, -int(rng() % 60));
            twin::complex128 u(twin::float128(around((1.0 + dd) * std::cos(t))),
                               twin::float128(around((1.0 + dd) * std::sin(t))));
            Mp ua(2200), ub(2200);
            set(ua, u.real().data);
            set(ub, u.imag().data);
            mp_clog(ref, ua, ub);
            e = complex_err(twin::log(u), ref);
            if (e >= 0) sln.add(e);
        }
    }
    se.print("cexp", "|Re|, |Im| <= 20 (relative to |e^z|)");
    sl.print("clog", "|Re|, |Im| <= 20 (relative to |log z|)");
    sln.print("clog", "|z| = 1 + d, |d| <= 1 (relative to |log z|)");
    ss.print("csqrt", "|Re|, |Im| <= 20 (relative to |sqrt z|)");
    for (int i = 0; i < n; ++i) {
        // |w log z| <= 20: w scaled to that bound.
        twin::complex128 z = random_complex(20);
        twin::complex128 w = random_complex(4);
        set(a, z.real().data);
        set(b, z.imag().data);
        MpC lz, prod, ref;
        mp_clog(lz, a, b);
        set(c, w.real().data);
        set(d, w.imag().data);
        Mp t(400);
        mpfr_mul(prod.re, c, lz.re, MPFR_RNDN);
        mpfr_mul(t, d, lz.im, MPFR_RNDN);
        mpfr_sub(prod.re, prod.re, t, MPFR_RNDN);
        mpfr_mul(prod.im, c, lz.im, MPFR_RNDN);
        mpfr_mul(t, d, lz.re, MPFR_RNDN);
        mpfr_add(prod.im, prod.im, t, MPFR_RNDN);
        Mp m(400);
        mpfr_hypot(m, prod.re, prod.im, MPFR_RNDN);
        if (mpfr_get_d(m, MPFR_RNDN) <= 20.0) {
            mp_cexp(ref, prod.re, prod.im);
            double e = complex_err(twin::pow(z, w), ref);
            if (e >= 0) sp.add(e);
        }
        // real exponent
        twin::float128 x(uniform(-6, 6));
        set(c, x.data);
        mpfr_mul(prod.re, c, lz.re, MPFR_RNDN);
        mpfr_mul(prod.im, c, lz.im, MPFR_RNDN);
        mpfr_hypot(m, prod.re, prod.im, MPFR_RNDN);
        if (mpfr_get_d(m, MPFR_RNDN) <= 20.0) {
            mp_cexp(ref, prod.re, prod.im);
            double e = complex_err(twin::pow(z, x), ref);
            if (e >= 0) spr.add(e);
        }
    }
    sp.print("cpow", "|Re z|, |Im z| <= 20, |w log z| <= 20");
    spr.print("cpow", "real exponent, |Re z|, |Im z| <= 20, |x log z| <= 20");
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    rng.seed(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
    if (n <= 0) {
        std::fprintf(stderr, "usage: %s [samples per domain] [seed]\n", argv[0]);
        return 2;
    }
    std::printf("errors in units of 2^-106 relative to the exact result, %d per domain\n", n);

    unary("sqr", "log-uniform over [2^-480, 2^510], both signs", tandem_sqr, mp_sqr,
          [] { return log_uniform(-480, 510, true); }, n);
    for (int e : {2, 3, 5, 10, 17, 32, 64, -1, -3, -10, -64})
        integer_power(false, "base log-uniform over [2^-8, 2^8]", e, -8, 8, n);
    integer_power(false, "base log-uniform over [2^-300, 2^300]", 3, -300, 300, n);
    for (int k : {2, 3, 4, 5, 7, 10, -3})
        integer_power(true, "log-uniform over [2^-1074, 2^1023]", k, -1074, 1023, n);
    integer_power(true, "log-uniform over [2^-1074, 2^1023]", 1000, -1074, 1023, n);
    unary("cbrt", "log-uniform over [2^-1074, 2^1023], both signs", tandem_cbrt, mp_cbrt,
          [] { return log_uniform(-1074, 1023, true); }, n);

    hypot("both parts log-uniform over [2^-30, 2^30]", [](tandem* x, tandem* y) {
        *x = log_uniform(-30, 30, true);
        *y = log_uniform(-30, 30, true);
    }, n);
    hypot("same binade, both signs", [](tandem* x, tandem* y) {
        *x = uniform(-2, 2);
        *y = uniform(-2, 2);
    }, n);
    hypot("parts near 2^1020 or 2^-900 (scaled)", [](tandem* x, tandem* y) {
        double s = (rng() & 1) ? 0x1p+1020 : 0x1p-900;
        *x = around(s * (2.0 * unit() - 1.0));
        *y = around(s * (2.0 * unit() - 1.0));
    }, n);

    unary("exp2", "[-968, 1023]", tandem_exp2, mpfr_exp2, [] { return uniform(-968, 1023); }, n);
    unary("exp2", "[-1, 1]", tandem_exp2, mpfr_exp2, [] { return uniform(-1, 1); }, n);
    unary("expm1", "[-1, 1]", tandem_expm1, mpfr_expm1, [] { return uniform(-1, 1); }, n);
    unary("expm1", "|x| log-uniform over [2^-968, 2^-1]", tandem_expm1, mpfr_expm1,
          [] { return log_uniform(-968, -1, true); }, n);
    unary("expm1", "[-40, 700] (as exp there)", tandem_expm1, mpfr_expm1,
          [] { return uniform(-40, 700); }, n);
    unary("exp", "[-40, 700] (for comparison)", tandem_exp, mpfr_exp,
          [] { return uniform(-40, 700); }, n);
    unary("log1p", "(-1, 1]", tandem_log1p, mpfr_log1p, [] { return uniform(-1, 1); }, n);
    unary("log1p", "|x| log-uniform over [2^-968, 2^-1]", tandem_log1p, mpfr_log1p,
          [] { return log_uniform(-968, -1, true); }, n);
    unary("log1p", "-1 + 2^-k, k in [1, 100]", tandem_log1p, mpfr_log1p,
          [] { return near(-1.0, false); }, n);
    unary("log1p", "log-uniform over [1, 2^1023]", tandem_log1p, mpfr_log1p,
          [] { return log_uniform(0, 1022.99, false); }, n);
    for (auto fn : {std::make_pair("log2", tandem_log2), std::make_pair("log10", tandem_log10)}) {
        MpUnary g = fn.second == tandem_log2 ? mpfr_log2 : mpfr_log10;
        unary(fn.first, "log-uniform over [2^-1074, 2^1024)", fn.second, g,
              [] { return log_uniform(-1074, 1023.999, false); }, n);
        unary(fn.first, "1 +- 2^-k, k in [1, 100] (near 1)", fn.second, g,
              [] { return near(1.0, true); }, n);
        unary(fn.first, "[0.5, 2]", fn.second, g, [] { return uniform(0.5, 2); }, n);
    }
    unary("asinh", "|x| log-uniform over [2^-968, 2^1024)", tandem_asinh, mpfr_asinh,
          [] { return log_uniform(-968, 1023.999, true); }, n);
    unary("asinh", "[-2, 2]", tandem_asinh, mpfr_asinh, [] { return uniform(-2, 2); }, n);
    unary("acosh", "log-uniform over [1, 2^1024)", tandem_acosh, mpfr_acosh,
          [] { return log_uniform(0, 1023.999, false); }, n);
    unary("acosh", "1 + 2^-k, k in [1, 100] (near 1)", tandem_acosh, mpfr_acosh,
          [] { return near(1.0, false); }, n);
    unary("atanh", "(-1, 1)", tandem_atanh, mpfr_atanh, [] { return uniform(-1, 1); }, n);
    unary("atanh", "|x| log-uniform over [2^-968, 2^-1]", tandem_atanh, mpfr_atanh,
          [] { return log_uniform(-968, -1, true); }, n);
    unary("atanh", "+-(1 - 2^-k), k in [1, 100] (near +-1)", tandem_atanh, mpfr_atanh, [] {
        tandem v = near(-1.0, false);
        return (rng() & 1) ? v : tandem_neg(v);
    }, n);

    pairs(n);

    remainder("|x/y| < 2^20", [](tandem* x, tandem* y) {
        *y = log_uniform(-20, 20, true);
        *x = tandem_mul(*y, log_uniform(-3, 20, true));
        *x = around(_tandem_hi(*x));
    }, n);
    remainder("|x/y| in [2^40, 2^53)", [](tandem* x, tandem* y) {
        *y = log_uniform(-20, 20, true);
        *x = around(_tandem_hi(tandem_mul(*y, log_uniform(40, 52.99, true))));
    }, n);
    remainder("|x/y| in [2^53, 2^1000) (stepwise)", [](tandem* x, tandem* y) {
        *y = log_uniform(-500, -400, true);
        *x = around(_tandem_hi(tandem_mul(*y, log_uniform(53, 1000, true))));
    }, n);
    remainder("x = (k + 1/2) y, k < 2^20 (ties)", [](tandem* x, tandem* y) {
        *y = tandem_from_double(std::ldexp(std::floor(std::ldexp(1.0 + unit(), 30)), int(rng() % 40) - 20));
        double k = std::floor(std::ldexp(unit(), 20)) + 0.5;
        *x = tandem_mul(*y, tandem_from_double(rng() & 1 ? k : -k));
    }, n);

    nearbyint("integers and halves below 2^20, +-tiny", [] { return near_integer_or_half(20); }, n);
    nearbyint("integers and halves below 2^60, +-tiny", [] { return near_integer_or_half(60); }, n);
    nearbyint("integers of 53 to 105 bits, low part 0, +-1/2, 1.5, 1/4", wide_integer_plus_half, n);
    nearbyint("[-1e6, 1e6]", [] { return uniform(-1e6, 1e6); }, n);

    complex_functions(n);
    return 0;
}
