// accuracy_domains.h: one table of (function, domain) cases measured against
// MPFR by more than one tool, so that tandem and a peer (QD) are measured on
// the same domains with the same sample counts. A tool lists the functions it
// has in a Library; run_domains measures those and prints one line per case:
//
//   <fn> <domain> <rel|abs> n=<samples> max <units> median <units>
//
// in units of 2^-106 of the exact result (rel), of 1 (abs), or of |a| + |b|
// for add and sub.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mpfr_ref.h"

namespace acc {

using Unary = tandem (*)(tandem);
using Binary = tandem (*)(tandem, tandem);
using MpUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using MpBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

struct NamedUnary {
    const char* fn;
    Unary f;
};
struct NamedBinary {
    const char* fn;
    Binary f;
};
struct Library {
    std::vector<NamedUnary> unary;
    std::vector<NamedBinary> binary;
};

template <class Named>
auto find(const std::vector<Named>& fs, const char* fn) -> decltype(fs[0].f) {
    for (const auto& n : fs)
        if (std::string(n.fn) == fn) return n.f;
    return nullptr;
}

// Random double-double arguments: a high part from the domain, a low part
// uniform within half an ulp of it.
struct Sampler {
    std::mt19937_64 rng;
    explicit Sampler(uint64_t seed) : rng(seed) {}
    double unit() { return std::ldexp(double(rng() >> 11), -53); }  // [0, 1)
    bool coin() { return rng() & 1; }
    tandem around(double h) {
        double l = _tandem_rounded(h * 0x1p-53 * (2.0 * unit() - 1.0));
        double s = h + l;  // quick two-sum: |h| >= |l|
        return tandem_from_hi_lo(s, l - (s - h));
    }
    tandem uniform(double a, double b) { return around(a + (b - a) * unit()); }
    // |x| log-uniform in [a, b] (a > 0), random sign when signed.
    tandem log_uniform(double a, double b, bool signed_ = true) {
        double v = a * std::pow(b / a, unit());
        return around(signed_ && coin() ? -v : v);
    }
};

inline void report(const std::string& fn, const char* domain, const char* kind,
                   std::vector<double>& e) {
    if (e.empty()) return;
    auto mid = e.begin() + e.size() / 2;
    std::nth_element(e.begin(), mid, e.end());
    double median = *mid, max = *std::max_element(e.begin(), e.end());
    std::printf("%-6s %-46s %-3s n=%-7zu max %-10.3g median %-10.3g\n", fn.c_str(), domain, kind,
                e.size(), max, median);
}

enum Kind { kRel, kAbs, kRelAndAbs, kOfSum };

// The arguments of one sample (y unused by unary functions). A struct, so
// that std::function sees no bare vector type.
struct Args {
    tandem x, y;
};
using Gen = std::function<Args(Sampler&)>;

struct UnaryCase {
    const char* fn;
    const char* domain;
    MpUnary mp;
    Gen gen;
    Kind kind;
};

struct BinaryCase {
    const char* fn;
    const char* domain;
    MpBinary mp;
    Gen gen;
    Kind kind;
};

// 1 - |x| in [2^-51, 1) log-uniform, random sign: where 1 - x^2 cancels.
inline tandem near_one(Sampler& s) {
    tandem x = s.around(1.0 - std::ldexp(1.0 + s.unit(), -1 - int(s.rng() % 50)));
    if (_tandem_hi(x) == 1.0) x = tandem_from_hi_lo(1.0, -std::fabs(_tandem_lo(x)));
    return s.coin() ? x : tandem_from_hi_lo(-_tandem_hi(x), -_tandem_lo(x));
}

inline std::vector<UnaryCase> unary_cases() {
    const double pi = 3.141592653589793;
    auto U = [](double a, double b) { return [a, b](Sampler& s) { return Args{s.uniform(a, b)}; }; };
    auto L = [](double a, double b, bool sg = true) {
        return [a, b, sg](Sampler& s) { return Args{s.log_uniform(a, b, sg)}; };
    };
    auto log_near_one = [](Sampler& s) {
        double d = std::exp2(-1.0 - 99.0 * s.unit());
        return Args{s.around(s.coin() ? 1.0 + d : 1.0 - d)};
    };
    auto asin_near_one = [](Sampler& s) { return Args{near_one(s)}; };
    return {
        {"sqrt", "|x| in [2^-450, 2^450], log-uniform", mpfr_sqrt, L(0x1p-450, 0x1p450, false), kRel},
        {"exp", "[-1, 1]", mpfr_exp, U(-1, 1), kRel},
        {"exp", "[-670, 700] (result above 1e-291)", mpfr_exp, U(-670, 700), kRel},
        {"log", "[0.5, 2]", mpfr_log, U(0.5, 2), kRel},
        {"log", "log-uniform over [2^-968, 2^1023)", mpfr_log, L(0x1p-968, 0x1p1023, false), kRel},
        {"log", "1 +- 2^-k, k in [1, 100] (near 1)", mpfr_log, log_near_one, kRelAndAbs},
        {"sinh", "|x| in [1e-10, 1e-4) (series)", mpfr_sinh, L(1e-10, 1e-4), kRel},
        {"sinh", "[-10, 10]", mpfr_sinh, U(-10, 10), kRel},
        {"sinh", "[-700, 700]", mpfr_sinh, U(-700, 700), kRel},
        {"cosh", "[-10, 10]", mpfr_cosh, U(-10, 10), kRel},
        {"cosh", "[-700, 700]", mpfr_cosh, U(-700, 700), kRel},
        {"tanh", "|x| in [1e-10, 1e-4) (series)", mpfr_tanh, L(1e-10, 1e-4), kRel},
        {"tanh", "[-10, 10]", mpfr_tanh, U(-10, 10), kRel},
        {"sin", "[-pi, pi]", mpfr_sin, U(-pi, pi), kRelAndAbs},
        {"sin", "[-1e3, 1e3]", mpfr_sin, U(-1e3, 1e3), kRelAndAbs},
        {"sin", "[-1e15, 1e15]", mpfr_sin, U(-1e15, 1e15), kRelAndAbs},
        {"cos", "[-pi, pi]", mpfr_cos, U(-pi, pi), kRelAndAbs},
        {"cos", "[-1e3, 1e3]", mpfr_cos, U(-1e3, 1e3), kRelAndAbs},
        {"cos", "[-1e15, 1e15]", mpfr_cos, U(-1e15, 1e15), kRelAndAbs},
        {"tan", "[-pi, pi]", mpfr_tan, U(-pi, pi), kRel},
        {"tan", "[-1e3, 1e3]", mpfr_tan, U(-1e3, 1e3), kRel},
        {"atan", "[-1, 1]", mpfr_atan, U(-1, 1), kRel},
        {"atan", "|x| in [1e-30, 1e30], log-uniform", mpfr_atan, L(1e-30, 1e30), kRel},
        {"asin", "[-1, 1]", mpfr_asin, U(-1, 1), kRel},
        {"asin", "1 - |x| in [2^-51, 1), log-uniform", mpfr_asin, asin_near_one, kRel},
        {"acos", "[-1, 1]", mpfr_acos, U(-1, 1), kRel},
        {"acos", "1 - |x| in [2^-51, 1), log-uniform", mpfr_acos, asin_near_one, kRel},
    };
}

inline std::vector<BinaryCase> binary_cases() {
    // Exponents close together so that the sums really mix the parts.
    auto mixed = [](Sampler& s) {
        double e = std::ldexp(1.0, int(s.rng() % 400) - 200);
        tandem a = s.log_uniform(e, e * 0x1p60);
        return Args{a, s.log_uniform(e, e * 0x1p60)};
    };
    auto wide = [](Sampler& s) {
        tandem a = s.log_uniform(0x1p-450, 0x1p450);
        return Args{a, s.log_uniform(0x1p-450, 0x1p450)};
    };
    auto pow_args = [](double e) {
        return [e](Sampler& s) {
            tandem a = s.uniform(0.1, 10);
            return Args{a, s.uniform(-e, e)};
        };
    };
    auto quadrant = [](int q) {
        return [q](Sampler& s) {
            tandem y = s.log_uniform(1e-20, 1e20, false);
            tandem x = s.log_uniform(1e-20, 1e20, false);
            if (q == 1 || q == 2) x = tandem_from_hi_lo(-_tandem_hi(x), -_tandem_lo(x));
            if (q >= 2) y = tandem_from_hi_lo(-_tandem_hi(y), -_tandem_lo(y));
            return Args{y, x};
        };
    };
    return {
        {"add", "|a|, |b| within 2^60 of each other (of |a|+|b|)", mpfr_add, mixed, kOfSum},
        {"sub", "|a|, |b| within 2^60 of each other (of |a|+|b|)", mpfr_sub, mixed, kOfSum},
        {"mul", "|a|, |b| in [2^-450, 2^450], log-uniform", mpfr_mul, wide, kRel},
        {"div", "|a|, |b| in [2^-450, 2^450], log-uniform", mpfr_div, wide, kRel},
        {"pow", "base [0.1, 10], exponent [-50, 50]", mpfr_pow, pow_args(50), kRel},
        {"pow", "base [0.1, 10], exponent [-2, 2]", mpfr_pow, pow_args(2), kRel},
        {"atan2", "quadrant I, |y|,|x| in [1e-20, 1e20]", mpfr_atan2, quadrant(0), kRel},
        {"atan2", "quadrant II", mpfr_atan2, quadrant(1), kRel},
        {"atan2", "quadrant III", mpfr_atan2, quadrant(2), kRel},
        {"atan2", "quadrant IV", mpfr_atan2, quadrant(3), kRel},
    };
}

// Measures every case whose function the library has; n samples each. Case
// k draws its arguments from seed + k, whichever library is measured.
inline void run_domains(const Library& lib, int n, uint64_t seed) {
    tt::Mp a, b, ref(400);
    uint64_t k = 0;
    for (const auto& c : binary_cases()) {
        Binary f = find(lib.binary, c.fn);
        Sampler s(seed + k++);
        if (!f) continue;
        std::vector<double> e;
        for (int i = 0; i < n; ++i) {
            auto [x, y] = c.gen(s);
            tt::mp_set(a, x);
            tt::mp_set(b, y);
            c.mp(ref, a, b, MPFR_RNDN);
            tandem got = f(x, y);
            double r = mpfr_get_d(ref, MPFR_RNDN);
            if (!std::isfinite(r) || !std::isfinite(_tandem_hi(got))) continue;
            double sum = std::fabs(_tandem_hi(x)) + std::fabs(_tandem_hi(y));
            e.push_back(c.kind == kOfSum ? tt::err_units(got, ref, sum)
                                         : tt::rel_err_units(got, ref));
        }
        report(c.fn, c.domain, c.kind == kOfSum ? "sum" : "rel", e);
    }
    for (const auto& c : unary_cases()) {
        Unary f = find(lib.unary, c.fn);
        Sampler s(seed + k++);
        if (!f) continue;
        std::vector<double> rel, abs;
        for (int i = 0; i < n; ++i) {
            tandem x = c.gen(s).x;
            tt::mp_set(a, x);
            c.mp(ref, a, MPFR_RNDN);
            tandem got = f(x);
            double r = mpfr_get_d(ref, MPFR_RNDN);
            if (!std::isfinite(r) || r == 0.0 || !std::isfinite(_tandem_hi(got))) continue;
            if (c.kind != kAbs) rel.push_back(tt::rel_err_units(got, ref));
            if (c.kind == kAbs || c.kind == kRelAndAbs) abs.push_back(tt::err_units(got, ref, 1.0));
        }
        report(c.fn, c.domain, "rel", rel);
        report(c.fn, c.domain, "abs", abs);
    }
}

}  // namespace acc
