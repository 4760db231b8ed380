// accuracy_trig: errors of sin, cos, tan, atan, atan2, asin and acos against
// MPFR on random double-double arguments, in units of 2^-106.
//
//   accuracy_trig [samples per domain, default 20000] [seed]
//
// "rel" is |got - ref| / |ref|. For sin and cos the absolute error |got - ref|
// is printed too ("abs"): near a zero of the function the relative error
// measures the reduction's absolute error divided by a small result.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mpfr_ref.h"
#include "tandem/tandem_math.h"

using namespace tt;

namespace {

struct Column {
    std::vector<double> v;
    void add(double e) { v.push_back(e); }
    double max() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
    double median() {
        if (v.empty()) return 0;
        auto mid = v.begin() + v.size() / 2;
        std::nth_element(v.begin(), mid, v.end());
        return *mid;
    }
};

void report(const char* fn, const char* domain, const char* kind, Column& c) {
    std::printf("%-6s %-34s %-3s max %12.4g  median %8.3g  (n=%zu)\n", fn, domain, kind, c.max(),
                c.median(), c.v.size());
}

// A pair near v: hi = v rounded, lo a random fraction of half an ulp of hi.
tandem pair_near(PairGen& g, double v) {
    double l = _tandem_rounded(v * 0x1p-53 * (2.0 * g.unit() - 1.0));
    double s = v + l;
    return tandem_from_hi_lo(s, l - (s - v));
}

using Unary = tandem (*)(tandem);
using MpUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

template <class Gen>
void unary(const char* fn, Unary f, MpUnary mf, const char* domain, const Gen& gen, int n,
           uint64_t seed, bool absolute) {
    PairGen g(seed);
    Column rel, abs;
    Mp mx, ref(400);
    for (int i = 0; i < n; ++i) {
        tandem x = gen(g);
        mp_set(mx, x);
        mf(ref, mx, MPFR_RNDN);
        tandem y = f(x);
        rel.add(rel_err_units(y, ref));
        if (absolute) abs.add(err_units(y, ref, 1.0));
    }
    report(fn, domain, "rel", rel);
    if (absolute) report(fn, domain, "abs", abs);
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const double pi = 3.141592653589793;
    auto uniform = [](double a) {
        return [a](PairGen& g) { return pair_near(g, a * (2.0 * g.unit() - 1.0)); };
    };
    // |x| log-uniform in [lo, hi], random sign.
    auto log_uniform = [](double lo, double hi) {
        return [lo, hi](PairGen& g) {
            double v = lo * std::pow(hi / lo, g.unit());
            return pair_near(g, (g.rng() & 1) ? v : -v);
        };
    };
    auto trig = [&](const char* name, auto gen) {
        unary("sin", tandem_sin, mpfr_sin, name, gen, n, seed, true);
        unary("cos", tandem_cos, mpfr_cos, name, gen, n, seed, true);
        unary("tan", tandem_tan, mpfr_tan, name, gen, n, seed, false);
    };
    trig("[-pi, pi]", uniform(pi));
    trig("[-1e3, 1e3]", uniform(1e3));
    trig("[-1e15, 1e15]", uniform(1e15));
    // From hi(x * 2/pi) = 2^51 on, the reduction is exact in fixed point.
    trig("|x| in [3.6e15, 9e18], log-uniform", log_uniform(0x1p51 * 1.5707963267948966, 9e18));
    // Unnormalised pairs in the same range, whose low part moves the value
    // by up to 1.4e19 (hi + lo is what is reduced).
    trig("unnormalised, |hi+lo| in [3.6e15, 1.4e19]", [](PairGen& g) {
        double v = 0x1p51 * 1.5707963267948966 * std::pow(1.4e19 / 0x1p52, g.unit());
        if (g.rng() & 1) v = -v;
        double h = 9e18 * (2.0 * g.unit() - 1.0);
        double l = std::ldexp(std::round(std::ldexp(v - h, -12)), 12) + (2.0 * g.unit() - 1.0);
        return tandem_from_hi_lo(h, l);
    });

    unary("atan", tandem_atan, mpfr_atan, "[-1, 1]", uniform(1.0), n, seed, false);
    unary("atan", tandem_atan, mpfr_atan, "|x| in [1e-30, 1e30], log-uniform",
          log_uniform(1e-30, 1e30), n, seed, false);
    {
        PairGen g(seed);
        Column rel[4];
        Mp my, mx, ref(400);
        auto mag = log_uniform(1e-20, 1e20);
        for (int i = 0; i < 4 * n; ++i) {
            tandem y = tandem_abs(mag(g)), x = tandem_abs(mag(g));
            int quadrant = i & 3;
            if (quadrant == 1 || quadrant == 2) x = tandem_neg(x);
            if (quadrant >= 2) y = tandem_neg(y);
            mp_set(my, y);
            mp_set(mx, x);
            mpfr_atan2(ref, my, mx, MPFR_RNDN);
            rel[quadrant].add(rel_err_units(tandem_atan2(y, x), ref));
        }
        const char* names[4] = {"quadrant I, |y|,|x| in [1e-20, 1e20]", "quadrant II",
                                "quadrant III", "quadrant IV"};
        for (int q = 0; q < 4; ++q) report("atan2", names[q], "rel", rel[q]);
    }
    auto near_one = [](PairGen& g) {
        double d = std::ldexp(1.0 + g.unit(), -1 - int(g.rng() % 50));  // 1 - |x| in [2^-51, 1)
        double v = 1.0 - d;
        tandem x = pair_near(g, v);
        if (_tandem_hi(x) == 1.0) x = tandem_from_hi_lo(1.0, -std::fabs(_tandem_lo(x)));
        return (g.rng() & 1) ? x : tandem_neg(x);
    };
    // The same near +-1 with binary64 arguments (low part 0): there x * x,
    // and so 1 - x^2, is exact.
    auto near_one_double = [&](PairGen& g) {
        tandem x = near_one(g);
        return tandem_from_double(_tandem_hi(x));
    };
    for (int acos = 0; acos < 2; ++acos) {
        const char* fn = acos ? "acos" : "asin";
        Unary f = acos ? tandem_acos : tandem_asin;
        MpUnary mf = acos ? mpfr_acos : mpfr_asin;
        unary(fn, f, mf, "[-1, 1]", uniform(1.0), n, seed, false);
        unary(fn, f, mf, "1 - |x| in [2^-51, 1), log-uniform", near_one, n, seed, false);
        unary(fn, f, mf, "the same, binary64 arguments", near_one_double, n, seed, false);
    }
    return 0;
}
