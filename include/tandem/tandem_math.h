// tandem_math.h: elementary functions of a tandem, built from the arithmetic of
// tandem.h and the stored tables of tandem_consts.h.
#pragma once

#include <cmath>
#include <cstdint>

#include "tandem.h"
#include "tandem_consts.h"
#include "tandem_utils.h"

// ---------------------------------------------------------------------------
// Exponential family: exp, log, pow, sinh, cosh, tanh
// ---------------------------------------------------------------------------

// e^x. The argument is reduced by k multiples of ln(2)/16, k = round(16 x/ln 2)
// taken from the high part alone, so r = x - k ln(2)/16 (in double-double,
// |r| <= about ln(2)/32 = 0.0217) and e^x = 2^(k div 16) * 2^((k mod 16)/16)
// * e^r. e^r = 1 + r(1 + r s(r)) with s a degree-10 Horner polynomial in
// double-double; the power 2^(i/16) comes from a table and the power of two is
// applied with ldexp to each part on its own.
//
// The limits are tested on the high part before k is formed, so the integer
// conversion only ever sees |k| <= 17200: NaN and every high part beyond the
// limits, infinite or not, are decided first, whatever the low part holds. Above 709.782712893384
// the result is +inf, below -745.1332191019411 it is +0. Below about -670
// the low part of the result is subnormal (results under about 1e-292), from
// about -708 the high part too; the two parts are scaled and rounded each on
// its own, so precision falls off there.
inline tandem tandem_exp(tandem x) {
    const double hi = _tandem_hi(x);
    if (std::isnan(hi)) return tandem_from_double(_tandem_qnan());
    if (hi > 0x1.62e42fefa39efp+9) return tandem_from_double(HUGE_VAL);
    if (hi < -0x1.74910d52d3051p+9) return tandem_from_double(0.0);
    // 16/ln 2 rounded to binary64; round() takes halves away from zero. The
    // product is rounded on its own: an inline round() adds a near-half to it,
    // and a fused multiply-add there could move k across a tie.
    const double k_double = std::round(_tandem_rounded(hi * 0x1.71547652b82fep+4));
    const int64_t k = static_cast<int64_t>(k_double);  // within [-17200, 16384]
    const tandem one = tandem_from_double(1.0);
    const tandem r = tandem_sub(
        x, tandem_mul(tandem_from_double(k_double), _tandem_from_raw(_tandem_ln2_16_raw)));
    tandem s = _tandem_from_raw(_tandem_exp_coefs_n16[10]);
    for (int j = 9; j >= 0; --j)
        s = tandem_add(_tandem_from_raw(_tandem_exp_coefs_n16[j]), tandem_mul(s, r));
    const tandem er = tandem_add(one, tandem_mul(r, tandem_add(one, tandem_mul(s, r))));
    // m = floor(k / 16), i = k mod 16 in 0..15 (truncating division, then fixed).
    int64_t m = k / 16;
    int64_t i = k % 16;
    if (i < 0) {
        i += 16;
        m -= 1;
    }
    const tandem res = tandem_mul(er, _tandem_from_raw(_tandem_exp_table[i]));
    const double res_hi = std::ldexp(_tandem_hi(res), static_cast<int>(m));
    const double res_lo = std::ldexp(_tandem_lo(res), static_cast<int>(m));
    // Just below the upper limit (a high part at the limit plus a positive low
    // part) the scaled high part can overflow; an infinite result carries a
    // +0 low part like every other overflow of the library.
    if (_tandem_is_inf(res_hi)) return tandem_from_double(res_hi);
    return tandem_from_hi_lo(res_hi, res_lo);
}

// One step of the cubically convergent iteration y + 2 (x - e^y) / (x + e^y)
// for ln x; returns the new y and stores the correction in *delta.
inline tandem _tandem_log_step(tandem x, tandem y, tandem* delta) {
    const tandem ey = tandem_exp(y);
    const tandem num = tandem_sub(x, ey);
    const tandem den = tandem_add(x, ey);
    *delta = tandem_mul(tandem_div(num, den), tandem_from_double(2.0));
    return tandem_add(y, *delta);
}

// ln x. The binary64 log of the high part, refined by one step of
// y + 2 (x - e^y) / (x + e^y), which triples the number of correct bits; a
// second step is taken only when the first correction exceeds 0.001 in
// magnitude (a far-off start, as for unnormalised pairs). Special cases are
// decided on the parts: NaN or a negative high part, or a zero high part with a
// negative low part, give (NaN, +0); zero gives (-inf, +0); +inf gives +inf.
// From about 2^1023 up, x + e^y overflows, the correction is zero and the
// result is the binary64 estimate alone.
inline tandem tandem_log(tandem x) {
    double hi, lo;
    tandem_extract(x, &hi, &lo);
    if (std::isnan(hi)) return tandem_from_double(_tandem_qnan());
    if (hi < 0.0) return tandem_from_double(_tandem_qnan());
    if (hi == 0.0) {
        if (lo < 0.0) return tandem_from_double(_tandem_qnan());
        if (lo == 0.0) return tandem_from_double(-HUGE_VAL);
    }
    if (_tandem_is_inf(hi)) return tandem_from_double(HUGE_VAL);
    tandem delta;
    tandem y = _tandem_log_step(x, tandem_from_double(std::log(hi)), &delta);
    if (std::fabs(_tandem_hi(delta)) > 0x1.0624dd2f1a9fcp-10)  // 0.001
        y = _tandem_log_step(x, y, &delta);
    return y;
}

// True when the exponent (ehi, elo) is an integer that converts to int64_t:
// ehi integral by round() (halves away from zero), elo zero, and
// |ehi| <= 9e18 < 2^63. NaN and infinities never qualify. The rounded value
// is stored in *rounded.
inline bool _tandem_pow_int_exponent(double ehi, double elo, double* rounded) {
    *rounded = std::round(ehi);
    return ehi == *rounded && elo == 0.0 && std::fabs(*rounded) <= 0x1.f399b1438a100p+62;
}

// base^exponent, computed as e^(exponent * ln|base|) for every finite
// non-trivial case (no repeated squaring, so integer powers carry the error of
// exp and log too). A zero exponent gives exactly 1 for every base, NaN
// included. A zero base gives 0 or +inf by the sign of the exponent, signed
// when the base is -0 and the exponent an odd integer. A negative base needs
// an integral exponent of magnitude at most 9e18 (its parity gives the sign,
// both parts flipped); anything else is (NaN, +0).
inline tandem tandem_pow(tandem base, tandem exponent) {
    double bhi, blo, ehi, elo;
    tandem_extract(base, &bhi, &blo);
    tandem_extract(exponent, &ehi, &elo);
    if (ehi == 0.0 && elo == 0.0) return tandem_from_double(1.0);
    double rounded_e;
    if (bhi == 0.0 && blo == 0.0) {
        int64_t is_odd = 0;
        if (_tandem_pow_int_exponent(ehi, elo, &rounded_e))
            is_odd = static_cast<int64_t>(rounded_e) & 1;
        const bool is_neg_base = std::signbit(bhi);
        if (ehi < 0.0) return tandem_from_double((is_odd && is_neg_base) ? -HUGE_VAL : HUGE_VAL);
        if (is_odd && is_neg_base) return tandem_from_hi_lo(-0.0, -0.0);
        return tandem_from_hi_lo(0.0, 0.0);
    }
    if (bhi < 0.0 || (bhi == 0.0 && blo < 0.0)) {
        if (!_tandem_pow_int_exponent(ehi, elo, &rounded_e))
            return tandem_from_double(_tandem_qnan());
        const int64_t e_int = static_cast<int64_t>(rounded_e);
        tandem res = tandem_exp(tandem_mul(exponent, tandem_log(tandem_abs(base))));
        if (e_int & 1) res = tandem_neg(res);
        return res;
    }
    return tandem_exp(tandem_mul(exponent, tandem_log(base)));
}

// The pair e^x and 1/e^x of sinh, cosh and tanh. The reciprocal follows the
// division's rules: it is +inf once e^x is zero or below about 5.6e-309.
// Below x of about -670 the low part of e^x is subnormal, and 1/e^x carries
// that loss of precision into the result.
inline void _tandem_exp_pair(tandem x, tandem* ex, tandem* emx) {
    *ex = tandem_exp(x);
    *emx = tandem_div(tandem_from_double(1.0), *ex);
}

// sinh x. Below 1e-4 in magnitude: x + x^3/6 + x^5/120 in double-double
// (truncation error about x^6/5040 relative, up to 2e-28 just below the
// limit). Otherwise (e^x - e^-x)/2, which near the limit cancels about four
// decimal digits. NaN and infinite arguments come back unchanged; the result
// is infinite once e^x or e^-x is, from |x| of about 709.78 on.
inline tandem tandem_sinh(tandem x) {
    const double hi = _tandem_hi(x);
    if (std::isnan(hi)) return x;
    if (_tandem_is_inf(hi)) return x;
    if (std::fabs(hi) < 0x1.a36e2eb1c432dp-14) {  // 0.0001
        const tandem x2 = tandem_mul(x, x);
        const tandem x3 = tandem_mul(x2, x);
        const tandem x5 = tandem_mul(x3, x2);
        const tandem term2 = tandem_div(x3, tandem_from_double(6.0));
        const tandem term3 = tandem_div(x5, tandem_from_double(120.0));
        return tandem_add(tandem_add(x, term2), term3);
    }
    tandem ex, emx;
    _tandem_exp_pair(x, &ex, &emx);
    return tandem_mul(tandem_sub(ex, emx), tandem_from_double(0.5));
}

// cosh x = (e^x + e^-x)/2 for every finite x (no cancellation, no series).
// NaN comes back unchanged, an infinite argument gives (+inf, +0).
inline tandem tandem_cosh(tandem x) {
    const double hi = _tandem_hi(x);
    if (std::isnan(hi)) return x;
    if (_tandem_is_inf(hi)) return tandem_from_double(HUGE_VAL);
    tandem ex, emx;
    _tandem_exp_pair(x, &ex, &emx);
    return tandem_mul(tandem_add(ex, emx), tandem_from_double(0.5));
}

// tanh x. Below 1e-4 in magnitude: x - x^3/3 + x^5 * 0.13333333333333333
// (2/15 rounded to binary64; truncation error about 17 x^6/315 relative, up
// to 5e-26 just below the limit). Otherwise (e^x - e^-x)/(e^x + e^-x),
// saturating at +-1 where e^x or e^-x is infinite. NaN comes back unchanged.
inline tandem tandem_tanh(tandem x) {
    const double hi = _tandem_hi(x);
    if (std::isnan(hi)) return x;
    if (_tandem_is_inf(hi)) return tandem_from_double(hi > 0.0 ? 1.0 : -1.0);
    if (std::fabs(hi) < 0x1.a36e2eb1c432dp-14) {  // 0.0001
        const tandem x2 = tandem_mul(x, x);
        const tandem x3 = tandem_mul(x2, x);
        const tandem x5 = tandem_mul(x3, x2);
        const tandem term2 = tandem_div(x3, tandem_from_double(-3.0));
        const tandem term3 = tandem_mul(x5, tandem_from_double(0x1.1111111111111p-3));
        return tandem_add(tandem_add(x, term2), term3);
    }
    tandem ex, emx;
    _tandem_exp_pair(x, &ex, &emx);
    if (_tandem_is_inf(_tandem_hi(ex)) || _tandem_is_inf(_tandem_hi(emx)))
        return tandem_from_double(hi > 0.0 ? 1.0 : -1.0);
    return tandem_div(tandem_sub(ex, emx), tandem_add(ex, emx));
}

// ---------------------------------------------------------------------------
// Rounding and remainder: floor, ceil, trunc, round, fmod
// ---------------------------------------------------------------------------

// Renormalises two integral candidates by a quick two-sum, exact for the
// candidates of a normalised pair (il is non-zero only under an integral ih,
// and then |il| <= |ih| or ih is zero). An infinite sum is returned as (s, +0).
inline tandem _tandem_int_renorm(double ih, double il) {
    const double s = ih + il;
    if (_tandem_is_inf(s)) return tandem_from_double(s);
    return tandem_from_hi_lo(s, il - (s - ih));
}

// The largest integer <= x. A high part with a fractional part decides alone
// (a normalised low part is below half an ulp of it and cannot cross an
// integer); an integral high part hands the rounding to the low part.
inline tandem tandem_floor(tandem x) {
    double hi, lo;
    tandem_extract(x, &hi, &lo);
    const double fhi = std::floor(hi);
    const double flo = fhi == hi ? std::floor(lo) : 0.0;
    return _tandem_int_renorm(fhi, flo);
}

// The smallest integer >= x, as tandem_floor with ceil.
inline tandem tandem_ceil(tandem x) {
    double hi, lo;
    tandem_extract(x, &hi, &lo);
    const double chi = std::ceil(hi);
    const double clo = chi == hi ? std::ceil(lo) : 0.0;
    return _tandem_int_renorm(chi, clo);
}

// x rounded toward zero. With an integral high part the low part is rounded
// toward zero as seen from the whole value: floored under a positive high
// part, ceiled under a negative one.
inline tandem tandem_trunc(tandem x) {
    double hi, lo;
    tandem_extract(x, &hi, &lo);
    const double thi = std::trunc(hi);
    double tlo = 0.0;
    if (thi == hi) {
        if (hi > 0.0)
            tlo = std::floor(lo);
        else if (hi < 0.0)
            tlo = std::ceil(lo);
        else
            tlo = std::trunc(lo);
    }
    return _tandem_int_renorm(thi, tlo);
}

// x rounded to the nearest integer, halves away from zero: floor(x + 1/2) or
// ceil(x - 1/2). The half is added in double-double, so a value just below a
// half (0.5 - 1e-17, or 0.49999999999999994) is not pushed over it.
inline tandem tandem_round(tandem x) {
    double hi, lo;
    tandem_extract(x, &hi, &lo);
    const tandem half = tandem_from_double(0.5);
    if (hi < 0.0 || (hi == 0.0 && lo < 0.0)) return tandem_ceil(tandem_sub(x, half));
    return tandem_floor(tandem_add(x, half));
}

// a - trunc(a/b) * b with the double-double quotient: one division, one
// truncation, one product, one subtraction, no exact reduction loop. The
// remainder is accurate while the integer part of a/b has well under 106
// bits; a quotient that rounds up onto an integer truncates to it and leaves
// a tiny remainder of the opposite sign instead of one close to |b|. NaN when
// b is zero, a or b is infinite, or either is NaN.
inline tandem tandem_fmod(tandem a, tandem b) {
    const tandem quotient = tandem_div(a, b);
    const tandem t = tandem_trunc(quotient);
    return tandem_sub(a, tandem_mul(t, b));
}

// ---------------------------------------------------------------------------
// Trigonometric family: sincos, sin, cos, tan, atan, atan2, asin, acos
// ---------------------------------------------------------------------------
