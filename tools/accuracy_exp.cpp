// accuracy_exp: error of the exponential family and of the rounding functions
// against MPFR on random double-double arguments, per function and domain.
//
//   accuracy_exp [samples per domain, default 20000] [seed, default 1]
//
// Prints, for each domain, the maximum and the median error in units of
// 2^-106 relative to the exact result (for fmod: relative to |b|; one line
// for log near 1 is absolute; for the rounding functions the count of
// results that differ from the exact integer is printed too). Arguments are
// double-double: a random high part in the domain and a random low part
// within half an ulp of it. Built with the library (tools/CMakeLists.txt):
//   ./build/tools/accuracy_exp 100000
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "mpfr_ref.h"
#include "tandem/tandem_math.h"

using tt::Mp;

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

struct Stats {
    std::vector<double> errs;
    long wrong = 0;  // rounding functions: results that are not the exact integer
    void add(double e) { errs.push_back(e); }
    void print(const char* fn, const char* domain, bool count_wrong = false) {
        if (errs.empty()) return;
        std::vector<double> v = errs;
        size_t mid = v.size() / 2;
        std::nth_element(v.begin(), v.begin() + mid, v.end());
        double median = v[mid];
        double max = *std::max_element(v.begin(), v.end());
        std::printf("%-6s %-50s n=%-7zu max %-10.3g median %-10.3g", fn, domain, v.size(), max,
                    median);
        if (count_wrong) std::printf(" inexact %ld", wrong);
        std::printf("\n");
    }
};

using Unary = tandem (*)(tandem);
using MpUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// Error of f against the MPFR function g on n arguments from gen, relative
// to the exact result (or absolute, in units of 2^-106, when absolute is
// set); results that are infinite, zero or NaN in either are skipped.
template <class Gen>
void unary(const char* fn, const char* domain, Unary f, MpUnary g, Gen gen, int n,
           bool absolute = false) {
    Stats st;
    Mp in, ref(300);
    for (int i = 0; i < n; ++i) {
        tandem x = gen();
        tt::mp_set(in, x);
        g(ref, in, MPFR_RNDN);
        double r = mpfr_get_d(ref, MPFR_RNDN);
        tandem y = f(x);
        if (!std::isfinite(r) || r == 0.0 || !std::isfinite(_tandem_hi(y))) continue;
        st.add(absolute ? tt::err_units(y, ref, 1.0) : tt::rel_err_units(y, ref));
    }
    st.print(fn, domain);
}

template <class GenB, class GenE>
void pow_domain(const char* domain, GenB base, GenE exponent, int n) {
    Stats st;
    Mp b, e, ref(300);
    for (int i = 0; i < n; ++i) {
        tandem x = base(), y = exponent();
        tt::mp_set(b, x);
        tt::mp_set(e, y);
        mpfr_pow(ref, b, e, MPFR_RNDN);
        st.add(tt::rel_err_units(tandem_pow(x, y), ref));
    }
    st.print("pow", domain);
}

// Rounding: exact results are integers, so the error is counted (inexact)
// and measured relative to max(|exact|, 1).
template <class Gen>
void rounding(const char* fn, Unary f, MpUnary g, const char* domain, Gen gen, int n) {
    Stats st;
    Mp in, ref, got;
    for (int i = 0; i < n; ++i) {
        tandem x = gen();
        tt::mp_set(in, x);
        g(ref, in, MPFR_RNDN);  // exact at 2200 bits
        tandem y = f(x);
        tt::mp_set(got, y);
        if (mpfr_cmp(got, ref) != 0) ++st.wrong;
        double scale = std::max(std::fabs(mpfr_get_d(ref, MPFR_RNDN)), 1.0);
        st.add(tt::err_units(y, ref, scale));
    }
    st.print(fn, domain, true);
}

// MPFR's integer roundings take no rounding mode; wrap them to one shape.
int mp_floor(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_floor(r, x); }
int mp_ceil(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_ceil(r, x); }
int mp_trunc(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_trunc(r, x); }
int mp_round(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_round(r, x); }

// Integers of up to 2^bits, plus an offset of 0, +-1/2, or a tiny amount
// either side of those, so that the pair sits at or next to an integer or a
// half; the low part carries the tiny offset.
tandem near_integer_or_half(int bits) {
    double n = std::floor(std::ldexp(unit(), bits));
    if (rng() & 1) n = -n;
    static const double offsets[] = {0.0, 0.5, -0.5};
    double h = n + offsets[rng() % 3];
    double tiny = 0.0;
    switch (rng() % 3) {
        case 0: break;
        case 1: tiny = std::ldexp(unit() + 0.5, -60 - int(rng() % 40)); break;
        case 2: tiny = -std::ldexp(unit() + 0.5, -60 - int(rng() % 40)); break;
    }
    // Quick two-sum keeps the pair normalised whatever the sizes.
    double s = h + tiny;
    return tandem_from_hi_lo(s, tiny - (s - h));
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

    unary("exp", "[-700, 700]", tandem_exp, mpfr_exp, [] { return uniform(-700, 700); }, n);
    unary("exp", "[-1, 1]", tandem_exp, mpfr_exp, [] { return uniform(-1, 1); }, n);
    unary("exp", "[-670, 700] (result above 1e-291)", tandem_exp, mpfr_exp,
          [] { return uniform(-670, 700); }, n);
    unary("exp", "[-708, -670] (low part subnormal)", tandem_exp, mpfr_exp,
          [] { return uniform(-708, -670); }, n);

    unary("log", "log-uniform over [2^-1022, 2^1023)", tandem_log, mpfr_log,
          [] { return log_uniform(-1022, 1023, false); }, n);
    unary("log", "log-uniform over [2^-968, 2^1023)", tandem_log, mpfr_log,
          [] { return log_uniform(-968, 1023, false); }, n);
    unary("log", "[2^-1022, 2^-968) (low part of e^y subnormal)", tandem_log, mpfr_log,
          [] { return log_uniform(-1022, -968, false); }, n);
    unary("log", "[0.5, 2]", tandem_log, mpfr_log, [] { return uniform(0.5, 2); }, n);
    auto near_one = [] {
        double d = std::exp2(-1.0 - 99.0 * unit());
        return around((rng() & 1) ? 1.0 + d : 1.0 - d);
    };
    unary("log", "1 +- 2^-k, k in [1, 100] (near 1)", tandem_log, mpfr_log, near_one, n);
    unary("log", "1 +- 2^-k, k in [1, 100], absolute error", tandem_log, mpfr_log, near_one, n,
          true);
    unary("log", "[2^1023, 2^1024) (binary64 estimate only)", tandem_log, mpfr_log,
          [] { return log_uniform(1023, 1023.999, false); }, n);

    pow_domain("base [0.1, 10], exponent [-50, 50]", [] { return uniform(0.1, 10); },
               [] { return uniform(-50, 50); }, n);
    pow_domain("base [0.1, 10], exponent [-2, 2]", [] { return uniform(0.1, 10); },
               [] { return uniform(-2, 2); }, n);

    unary("sinh", "|x| in [1e-10, 1e-4) (series)", tandem_sinh, mpfr_sinh,
          [] { return log_uniform(-33.2, -13.29, true); }, n);
    unary("sinh", "|x| in [1e-4, 1e-2]", tandem_sinh, mpfr_sinh,
          [] { return log_uniform(-13.28, -6.64, true); }, n);
    unary("sinh", "[-10, 10]", tandem_sinh, mpfr_sinh, [] { return uniform(-10, 10); }, n);
    unary("sinh", "[-700, 700]", tandem_sinh, mpfr_sinh, [] { return uniform(-700, 700); }, n);
    unary("cosh", "|x| in [1e-10, 1e-2]", tandem_cosh, mpfr_cosh,
          [] { return log_uniform(-33.2, -6.64, true); }, n);
    unary("cosh", "[-10, 10]", tandem_cosh, mpfr_cosh, [] { return uniform(-10, 10); }, n);
    unary("cosh", "[-700, 700]", tandem_cosh, mpfr_cosh, [] { return uniform(-700, 700); }, n);
    unary("tanh", "|x| in [1e-10, 1e-4) (series)", tandem_tanh, mpfr_tanh,
          [] { return log_uniform(-33.2, -13.29, true); }, n);
    unary("tanh", "|x| in [1e-4, 1e-2]", tandem_tanh, mpfr_tanh,
          [] { return log_uniform(-13.28, -6.64, true); }, n);
    unary("tanh", "[-10, 10]", tandem_tanh, mpfr_tanh, [] { return uniform(-10, 10); }, n);
    unary("tanh", "[-40, 40]", tandem_tanh, mpfr_tanh, [] { return uniform(-40, 40); }, n);

    const struct {
        const char* fn;
        Unary f;
        MpUnary g;
    } rounders[] = {{"floor", tandem_floor, mp_floor},
                    {"ceil", tandem_ceil, mp_ceil},
                    {"trunc", tandem_trunc, mp_trunc},
                    {"round", tandem_round, mp_round}};
    for (const auto& r : rounders) {
        rounding(r.fn, r.f, r.g, "integers and halves below 2^20, +-tiny",
                 [] { return near_integer_or_half(20); }, n);
        rounding(r.fn, r.f, r.g, "integers and halves below 2^60, +-tiny",
                 [] { return near_integer_or_half(60); }, n);
        rounding(r.fn, r.f, r.g, "[-1e6, 1e6]", [] { return uniform(-1e6, 1e6); }, n);
    }

    // fmod: error relative to |b|, quotients up to about 1e4 and 1e12.
    const struct {
        const char* domain;
        double amax;
    } fmods[] = {{"a in [-1e3, 1e3], b in [0.1, 10] (error of |b|)", 1e3},
                 {"a in [-1e11, 1e11], b in [0.1, 10] (error of |b|)", 1e11}};
    for (const auto& d : fmods) {
        Stats st;
        Mp a, b, ref(300);
        for (int i = 0; i < n; ++i) {
            tandem x = uniform(-d.amax, d.amax), y = uniform(0.1, 10);
            if (rng() & 1) y = tandem_neg(y);
            tt::mp_set(a, x);
            tt::mp_set(b, y);
            mpfr_fmod(ref, a, b, MPFR_RNDN);
            st.add(tt::err_units(tandem_fmod(x, y), ref, std::fabs(_tandem_hi(y))));
        }
        st.print("fmod", d.domain);
    }
    return 0;
}
