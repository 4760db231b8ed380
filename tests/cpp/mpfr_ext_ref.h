// mpfr_ext_ref.h: MPFR helpers of the accuracy test and tool of the extended
// functions: complex references from the real formulas at 400 bits, and the
// test whether an exact value fits a pair.
#pragma once

#include <algorithm>
#include <cmath>

#include "mpfr_ref.h"
#include "tandem/complex128.hpp"

namespace tt {

// True when v is the sum of two binary64 values: v minus its nearest binary64
// is a binary64.
inline bool fits_a_pair(Mp& v) {
    Mp h, l;
    mpfr_set_d(h, mpfr_get_d(v, MPFR_RNDN), MPFR_RNDN);
    mpfr_sub(l, v, h, MPFR_RNDN);
    mpfr_set_d(h, mpfr_get_d(l, MPFR_RNDN), MPFR_RNDN);
    return mpfr_cmp(h, l) == 0;
}

struct MpC {
    Mp re{400}, im{400};
};

// The larger error of the two parts of got, relative to the modulus of ref,
// in units of 2^-106; -1 when that modulus is zero or not finite, and 1e300
// when got has a part that is not finite.
inline double complex_err(const twin::complex128& got, MpC& ref) {
    Mp mod(400);
    mpfr_hypot(mod, ref.re, ref.im, MPFR_RNDN);
    const double m = mpfr_get_d(mod, MPFR_RNDN);
    if (!std::isfinite(m) || m == 0.0) return -1.0;
    if (!std::isfinite(_tandem_hi(got.real().data)) || !std::isfinite(_tandem_hi(got.imag().data)))
        return 1e300;
    return std::max(err_units(got.real().data, ref.re, m), err_units(got.imag().data, ref.im, m));
}

// e^(a + bi) = e^a (cos b + i sin b).
inline void mp_cexp(MpC& out, mpfr_ptr a, mpfr_ptr b) {
    Mp ea(400), s(400), c(400);
    mpfr_exp(ea, a, MPFR_RNDN);
    mpfr_sin_cos(s, c, b, MPFR_RNDN);
    mpfr_mul(out.re, ea, c, MPFR_RNDN);
    mpfr_mul(out.im, ea, s, MPFR_RNDN);
}

// ln(a + bi) = ln|z| + i atan2(b, a).
inline void mp_clog(MpC& out, mpfr_ptr a, mpfr_ptr b) {
    mpfr_hypot(out.re, a, b, MPFR_RNDN);
    mpfr_log(out.re, out.re, MPFR_RNDN);
    mpfr_atan2(out.im, b, a, MPFR_RNDN);
}

// sqrt(a + bi) = sqrt|z| (cos(arg/2) + i sin(arg/2)).
inline void mp_csqrt(MpC& out, mpfr_ptr a, mpfr_ptr b) {
    Mp r(400), t(400), s(400);
    mpfr_hypot(r, a, b, MPFR_RNDN);
    mpfr_sqrt(r, r, MPFR_RNDN);
    mpfr_atan2(t, b, a, MPFR_RNDN);
    mpfr_div_2ui(t, t, 1, MPFR_RNDN);
    mpfr_sin_cos(s, out.re, t, MPFR_RNDN);
    mpfr_mul(out.im, s, r, MPFR_RNDN);
    mpfr_mul(out.re, out.re, r, MPFR_RNDN);
}

// x times each part of z, in place.
inline void mp_cscale(MpC& z, mpfr_ptr x) {
    mpfr_mul(z.re, z.re, x, MPFR_RNDN);
    mpfr_mul(z.im, z.im, x, MPFR_RNDN);
}

}  // namespace tt
