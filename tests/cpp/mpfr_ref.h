// mpfr_ref.h: MPFR as the high-precision reference of the accuracy tests.
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "tandem/tandem.h"

namespace tt {

// An MPFR number that frees itself. 2200 bits hold the exact sum of any two
// binary64 values, so a pair converts without rounding.
struct Mp {
    mpfr_t v;
    explicit Mp(mpfr_prec_t prec = 2200) { mpfr_init2(v, prec); }
    ~Mp() { mpfr_clear(v); }
    Mp(const Mp&) = delete;
    Mp& operator=(const Mp&) = delete;
    operator mpfr_ptr() { return v; }
};

// v = hi + lo exactly.
inline void mp_set(Mp& m, tandem x) {
    mpfr_set_d(m, _tandem_hi(x), MPFR_RNDN);
    mpfr_add_d(m, m, _tandem_lo(x), MPFR_RNDN);
}

// |got - ref| / scale in units of 2^-106 (got converted exactly).
inline double err_units(tandem got, Mp& ref, double scale) {
    Mp g, d;
    mp_set(g, got);
    mpfr_sub(d, g, ref, MPFR_RNDN);
    mpfr_abs(d, d, MPFR_RNDN);
    mpfr_div_d(d, d, scale, MPFR_RNDN);
    mpfr_mul_2si(d, d, 106, MPFR_RNDN);
    return mpfr_get_d(d, MPFR_RNDU);
}

// |got - ref| / |ref| in units of 2^-106.
inline double rel_err_units(tandem got, Mp& ref) {
    return err_units(got, ref, std::fabs(mpfr_get_d(ref, MPFR_RNDN)));
}

// Random normalised pairs: hi with a random 53-bit significand, sign and a
// binary exponent in [emin, emax]; lo anywhere within half an ulp of hi.
struct PairGen {
    std::mt19937_64 rng;
    explicit PairGen(uint64_t seed) : rng(seed) {}
    double unit() { return std::ldexp(double(rng() >> 11), -53); }  // [0, 1)
    tandem operator()(int emin, int emax) {
        int e = emin + int(rng() % uint64_t(emax - emin + 1));
        double h = std::ldexp(1.0 + unit(), e);
        if (rng() & 1) h = -h;
        double l = _tandem_rounded(h * 0x1p-53 * (2.0 * unit() - 1.0));
        double s = h + l;  // quick two-sum: |h| >= |l|
        return tandem_from_hi_lo(s, l - (s - h));
    }
};

}  // namespace tt
