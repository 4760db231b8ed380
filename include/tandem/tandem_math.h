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

// ---------------------------------------------------------------------------
// Rounding and remainder: floor, ceil, trunc, round, fmod
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Trigonometric family: sincos, sin, cos, tan, atan, atan2, asin, acos
// ---------------------------------------------------------------------------

// --- Accurate reduction of large arguments by pi/2 -------------------------
//
// Where x * 2/pi is 2^51 or more, the binary64 multiple k * pi/2 formed from
// a double-double pi/2 is too coarse: its error grows with k and |r| may
// exceed pi/4. There the reduction is done in fixed point on integers
// (Payne-Hanek): x * 2/pi modulo 4 is formed with 254 fraction bits from the
// stored bits of 2/pi, which gives the quadrant and the fraction f in
// [-1/2, 1/2] with an absolute error below 2^-250, however close x lies to a
// multiple of pi/2. f is rounded to a double-double (relative error about
// 2^-117) and r = f * pi/2 is one double-double product.

__extension__ typedef unsigned __int128 _tandem_u128;

// 64 bits of 2/pi starting at bit j (weight 2^-j), the bit j in the most
// significant place. Bits at j <= 0 belong to the integer part, which is 0.
// Needs j <= 321, the end of the stored table.
inline uint64_t _tandem_two_over_pi_bits(int j) {
    if (j + 63 < 1) return 0;
    if (j < 1) return _tandem_two_over_pi_table[0] >> (1 - j);
    int a = j - 1, w = a >> 6, s = a & 63;
    uint64_t v = _tandem_two_over_pi_table[w] << s;
    if (s != 0) v |= _tandem_two_over_pi_table[w + 1] >> (64 - s);
    return v;
}

// d * 2/pi modulo 4 as a 256-bit fixed-point number (2 integer bits, 254
// fraction bits; out[0] is the least significant word), for finite d with
// |d| < 2^66. With d = m * 2^e (m the 53-bit integer significand) only the
// bits of 2/pi from 2^(e-1) on matter modulo 4: the earlier ones give
// multiples of 4. The window of 320 bits taken ends 64 bits below the last
// kept place, so the neglected tail is below m * 2^-64 < 2^-11 units of
// 2^-254. The significand is read from the bit pattern: no conversion of a
// float to an integer takes place.
inline void _tandem_mul_two_over_pi_mod4(double d, uint64_t out[4]) {
    uint64_t u = uint64_t(_mm_cvtsi128_si64(_mm_castpd_si128(_mm_set_sd(d))));  // bit pattern
    uint64_t m = u & 0x000fffffffffffffull;
    int biased = int((u >> 52) & 0x7ff);
    int e = -1074;
    if (biased != 0) {
        m |= 0x0010000000000000ull;
        e = biased - 1075;
    }
    int t = 254 + e;  // bit j of 2/pi has weight 2^(t - j) in d * 2/pi * 2^254 / m
    uint64_t window[5];  // bits t-255 ... t+64, window[4] most significant
    for (int k = 0; k < 5; ++k) window[4 - k] = _tandem_two_over_pi_bits(t - 255 + 64 * k);
    _tandem_u128 acc = 0;
    uint64_t prod[6];
    for (int k = 0; k < 5; ++k) {
        acc += _tandem_u128(m) * window[k];
        prod[k] = uint64_t(acc);
        acc >>= 64;
    }
    prod[5] = uint64_t(acc);
    for (int k = 0; k < 4; ++k) out[k] = prod[k + 1];  // drop the 64 guard bits
    if (u >> 63) {  // negative d: two's complement, still modulo 4
        uint64_t carry = 1;
        for (int k = 0; k < 4; ++k) {
            out[k] = ~out[k] + carry;
            carry = (carry != 0 && out[k] == 0) ? 1 : 0;
        }
    }
}

// x = r + q * pi/2 with q in 0..3 and |r| <= pi/4, for a pair whose parts are
// finite and below 2^66 in magnitude. Both parts are reduced exactly modulo 4
// in fixed point and added there, so an unnormalised pair is reduced as the
// value hi + lo.
inline void _tandem_reduce_pi_over_2_large(tandem x, tandem* r, int* q) {
    uint64_t a[4], b[4];
    _tandem_mul_two_over_pi_mod4(_tandem_hi(x), a);
    _tandem_mul_two_over_pi_mod4(_tandem_lo(x), b);
    uint64_t carry = 0;
    for (int k = 0; k < 4; ++k) {
        uint64_t s = a[k] + carry;
        carry = s < carry ? 1 : 0;
        a[k] = s + b[k];
        carry += a[k] < s ? 1 : 0;
    }
    // Round to the nearest quarter turn: a fraction of 1/2 or more moves to
    // the next quadrant and leaves 1 - fraction with a minus sign.
    int quadrant = int(a[3] >> 62);
    a[3] &= 0x3fffffffffffffffull;
    bool negative = (a[3] >> 61) != 0;
    if (negative) {
        quadrant = (quadrant + 1) & 3;
        uint64_t borrow = 1;
        for (int k = 0; k < 4; ++k) {
            a[k] = ~a[k] + borrow;
            borrow = (borrow != 0 && a[k] == 0) ? 1 : 0;
        }
        a[3] &= 0x3fffffffffffffffull;
    }
    *q = quadrant;
    // The magnitude |f| * 2^254 < 2^254 to a double-double: its leading 128
    // bits as 53 + 75 bits, the 53 exactly, the 75 rounded once.
    int top = 3;
    while (top >= 0 && a[top] == 0) --top;
    if (top < 0) {
        *r = tandem_from_hi_lo(0.0, 0.0);
        return;
    }
    int lead = 64 * top + 63 - __builtin_clzll(a[top]);  // index of the leading bit
    _tandem_u128 word = (_tandem_u128(a[3]) << 64) | a[2];
    _tandem_u128 next = (_tandem_u128(a[1]) << 64) | a[0];
    int shift = 255 - lead;  // leading bit to the top of the 256-bit number
    if (shift >= 128) {
        word = next << (shift - 128);
    } else if (shift > 0) {
        word = (word << shift) | (next >> (128 - shift));
    }
    double head = double(uint64_t(word >> 75));              // 53 bits, exact
    uint64_t tail = uint64_t(word >> 22) & ((1ull << 53) - 1);  // next 53 bits, exact
    uint64_t rest = uint64_t(word) & ((1ull << 22) - 1);        // last 22 bits, exact
    double low = std::ldexp(double(tail), 22) + double(rest);   // one rounding
    int scale = lead - 127 - 254;  // weight of the last bit of word
    head = std::ldexp(head, scale + 75);
    low = std::ldexp(low, scale);
    double fhi = head + low;  // quick two-sum: |head| > |low|
    double flo = low - (fhi - head);
    tandem f = negative ? tandem_from_hi_lo(-fhi, -flo) : tandem_from_hi_lo(fhi, flo);
    *r = tandem_mul(f, _tandem_from_raw(_tandem_pi_over_2_raw));
}

// --- Sine and cosine kernel -------------------------------------------------

// sin r and cos r on the reduced argument (|r| about pi/4 at most) placed in
// quadrant q: r(1 + r^2 S(r^2)) and 1 + r^2 C(r^2), each by an 11-step
// double-double Horner scheme on the stored tables, whose last rows are
// fitted so that the truncated series stays within a few units of 2^-106 up
// to |r| = pi/4. Both are always evaluated.
inline void _tandem_sincos_reduced(tandem r, int q, tandem* s, tandem* c) {
    const tandem one = tandem_from_double(1.0);
    tandem rsq = tandem_mul(r, r);
    tandem s_sin = _tandem_from_raw(_tandem_sin_coefs_n4[11]);
    for (int j = 10; j >= 0; --j)
        s_sin = tandem_add(_tandem_from_raw(_tandem_sin_coefs_n4[j]), tandem_mul(s_sin, rsq));
    tandem sin_r = tandem_mul(r, tandem_add(one, tandem_mul(rsq, s_sin)));
    tandem s_cos = _tandem_from_raw(_tandem_cos_coefs_n4[11]);
    for (int j = 10; j >= 0; --j)
        s_cos = tandem_add(_tandem_from_raw(_tandem_cos_coefs_n4[j]), tandem_mul(s_cos, rsq));
    tandem cos_r = tandem_add(one, tandem_mul(rsq, s_cos));
    switch (q) {
        case 0:
            *s = sin_r;
            *c = cos_r;
            break;
        case 1:
            *s = cos_r;
            *c = tandem_neg(sin_r);
            break;
        case 2:
            *s = tandem_neg(sin_r);
            *c = tandem_neg(cos_r);
            break;
        default:
            *s = tandem_neg(cos_r);
            *c = sin_r;
            break;
    }
}

// Stores sin x through s and cos x through c.
//
// NaN and infinite high parts give (NaN, +0.0) in both. Beyond 9e18 the high
// part alone is taken modulo 2*pi by the exact binary64 fmod (the low part is
// dropped). Otherwise k = round(hi(x * 2/pi)) and r = x - k * pi/2 with the
// double-double pi/2: below 2^51 for hi(x * 2/pi) this is accurate to about
// 2^-106 * |x| absolutely (the error of pi/2 and of the product grow with k).
// From 2^51 on it is done in fixed point with 254 bits (see above). A pair whose
// low part carries x * 2/pi to 2^63 or beyond (never a normalised one) is
// taken as the binary64 hi + lo, which then lies beyond 9e18.
inline void tandem_sincos(tandem x, tandem* s, tandem* c) {
    const double two_pi = 0x1.921fb54442d18p+2;
    const double large = 0x1.f399b1438a1p+62;  // 9e18
    double hi, lo;
    tandem_extract(x, &hi, &lo);
    if (std::isnan(hi) || _tandem_is_inf(hi)) {
        *s = tandem_from_double(_tandem_qnan());
        *c = tandem_from_double(_tandem_qnan());
        return;
    }
    if (std::fabs(hi) > large) {
        double reduced = std::fmod(hi, two_pi);  // exact, with the sign of hi
        if (reduced < 0.0) reduced = reduced + two_pi;
        x = tandem_from_double(reduced);
    }
    tandem x_scaled = tandem_mul(x, _tandem_from_raw(_tandem_two_over_pi_raw));
    double xs = _tandem_hi(x_scaled);
    if (std::isnan(xs) || _tandem_is_inf(xs)) {  // a NaN or infinite low part
        *s = tandem_from_double(_tandem_qnan());
        *c = tandem_from_double(_tandem_qnan());
        return;
    }
    if (std::fabs(xs) >= 0x1p+63) {
        // hi + lo lies beyond 1.4e19 > 9e18: the second pass ends in fmod.
        tandem_sincos(tandem_from_double(hi + lo), s, c);
        return;
    }
    tandem r;
    int q;
    if (std::fabs(xs) >= 0x1p+51) {
        _tandem_reduce_pi_over_2_large(x, &r, &q);
    } else {
        double k_double = std::round(xs);  // halves away from zero
        int64_t k = int64_t(k_double);    // |k_double| <= 2^51: exact
        tandem k_pi_2 = tandem_mul(tandem_from_double(k_double),
                                   _tandem_from_raw(_tandem_pi_over_2_raw));
        r = tandem_sub(x, k_pi_2);
        q = int(k % 4);
        if (q < 0) q = q + 4;
    }
    _tandem_sincos_reduced(r, q, s, c);
}

// sin x (both polynomials are evaluated).
inline tandem tandem_sin(tandem x) {
    tandem s, c;
    tandem_sincos(x, &s, &c);
    return s;
}

// cos x (both polynomials are evaluated).
inline tandem tandem_cos(tandem x) {
    tandem s, c;
    tandem_sincos(x, &s, &c);
    return c;
}

// tan x = sin x / cos x. A cosine of exactly (0, 0) gives a signed infinity
// through the division's zero-divisor rule; NaN in gives NaN in both parts.
inline tandem tandem_tan(tandem x) {
    tandem s, c;
    tandem_sincos(x, &s, &c);
    return tandem_div(s, c);
}

// --- Arctangent ---------------------------------------------------------------

// atan x for |hi(x)| <= 1: the binary64 arctangent y0 of the high part,
// corrected by one Newton step for tan y = x written without a division,
// y0 + cos^2(y0) (x - tan y0) = y0 + cos y0 (x cos y0 - sin y0). The start is
// good to about 2^-53, so one step brings the error to about 2^-106.
inline tandem _tandem_atan_near_zero(tandem x) {
    tandem y = tandem_from_double(std::atan(_tandem_hi(x)));
    tandem sy, cy;
    tandem_sincos(y, &sy, &cy);
    tandem term = tandem_sub(tandem_mul(x, cy), sy);
    return tandem_add(y, tandem_mul(cy, term));
}

// atan x. Beyond 1 in magnitude, pi/2 - atan(1/|x|) with the sign of x;
// infinities give +-pi/2 exactly and NaN gives (NaN, +0.0). The sign of a
// zero argument is not kept.
inline tandem tandem_atan(tandem x) {
    const tandem pi_over_2 = _tandem_from_raw(_tandem_pi_over_2_raw);
    double hi = _tandem_hi(x);
    if (std::isnan(hi)) return tandem_from_double(_tandem_qnan());
    if (_tandem_is_inf(hi)) return hi > 0.0 ? pi_over_2 : tandem_neg(pi_over_2);
    if (std::fabs(hi) > 1.0) {
        tandem abs_x = hi > 0.0 ? x : tandem_neg(x);
        tandem inv_x = tandem_div(tandem_from_double(1.0), abs_x);
        tandem res = tandem_sub(pi_over_2, _tandem_atan_near_zero(inv_x));
        return hi > 0.0 ? res : tandem_neg(res);
    }
    return _tandem_atan_near_zero(x);
}

// The angle of the point (x, y) in [-pi, pi]: atan(y/x), moved by pi into the
// left half-plane. Both zero: +-0 or +-pi by the signs of the high parts; x
// zero otherwise: +-pi/2 by the sign of y. Infinities go through the division
// (an infinite quotient has the arctangent +-pi/2 exactly).
inline tandem tandem_atan2(tandem y, tandem x) {
    const tandem pi = _tandem_from_raw(_tandem_pi_raw);
    const tandem pi_over_2 = _tandem_from_raw(_tandem_pi_over_2_raw);
    double yhi, ylo, xhi, xlo;
    tandem_extract(y, &yhi, &ylo);
    tandem_extract(x, &xhi, &xlo);
    if (std::isnan(yhi) || std::isnan(xhi)) return tandem_from_double(_tandem_qnan());
    if (xhi == 0.0 && xlo == 0.0 && yhi == 0.0 && ylo == 0.0) {
        if (!std::signbit(xhi)) return tandem_from_double(std::signbit(yhi) ? -0.0 : 0.0);
        return std::signbit(yhi) ? tandem_neg(pi) : pi;
    }
    if (xhi > 0.0) return tandem_atan(tandem_div(y, x));
    if (xhi < 0.0) {
        if (yhi >= 0.0) return tandem_add(tandem_atan(tandem_div(y, x)), pi);
        return tandem_sub(tandem_atan(tandem_div(y, x)), pi);
    }
    return yhi > 0.0 ? pi_over_2 : tandem_neg(pi_over_2);
}

// --- Arcsine and arccosine ----------------------------------------------------

// 1 when x is NaN, infinite, or outside [-1, 1], also when only the low part
// carries it past +-1.
inline bool _tandem_outside_unit(double hi, double lo) {
    if (std::isnan(hi) || _tandem_is_inf(hi)) return true;
    if (hi > 1.0 || hi < -1.0) return true;
    return (hi == 1.0 && lo > 0.0) || (hi == -1.0 && lo < 0.0);
}

// asin x = atan(x / sqrt(1 - x^2)); +-1 give +-pi/2 exactly, arguments
// outside [-1, 1] give (NaN, +0.0). 1 - x^2 is formed from a double-double
// square: near +-1 its relative error, and so the error of the result,
// grows like 2^-106 / (1 - |x|).
inline tandem tandem_asin(tandem x) {
    const tandem pi_over_2 = _tandem_from_raw(_tandem_pi_over_2_raw);
    double hi, lo;
    tandem_extract(x, &hi, &lo);
    if (_tandem_outside_unit(hi, lo)) return tandem_from_double(_tandem_qnan());
    if (hi == 1.0 && lo == 0.0) return pi_over_2;
    if (hi == -1.0 && lo == 0.0) return tandem_neg(pi_over_2);
    tandem denom = tandem_sqrt(tandem_sub(tandem_from_double(1.0), tandem_mul(x, x)));
    return tandem_atan(tandem_div(x, denom));
}

// acos x = atan(sqrt(1 - x^2) / x) for positive x, pi - atan(sqrt(1 - x^2) /
// -x) for negative x; 1, -1 and 0 give 0, pi and pi/2 exactly, arguments
// outside [-1, 1] give (NaN, +0.0). Same growth of the error near +-1 as
// tandem_asin.
inline tandem tandem_acos(tandem x) {
    const tandem pi = _tandem_from_raw(_tandem_pi_raw);
    const tandem pi_over_2 = _tandem_from_raw(_tandem_pi_over_2_raw);
    double hi, lo;
    tandem_extract(x, &hi, &lo);
    if (_tandem_outside_unit(hi, lo)) return tandem_from_double(_tandem_qnan());
    if (hi == 1.0 && lo == 0.0) return tandem_from_hi_lo(0.0, 0.0);
    if (hi == -1.0 && lo == 0.0) return pi;
    if (hi == 0.0 && lo == 0.0) return pi_over_2;
    tandem num = tandem_sqrt(tandem_sub(tandem_from_double(1.0), tandem_mul(x, x)));
    if (hi > 0.0 || (hi == 0.0 && lo > 0.0)) return tandem_atan(tandem_div(num, x));
    tandem neg_x = tandem_neg(x);
    return tandem_sub(pi, tandem_atan(tandem_div(num, neg_x)));
}
