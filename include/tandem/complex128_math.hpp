// complex128_math.hpp: the complex exponential, logarithm, square root and
// powers, and the small operations conj, arg, polar, proj and unary minus.
// complex128.hpp includes this file.
//
// The formulas are the textbook ones over the real class-layer functions,
// with the real parts chosen to avoid cancellation and overflow where that
// costs little: the modulus comes from twin::hypot, ln|z| near the unit
// circle from log1p. Beyond the special cases named below, infinities and
// NaNs go through the real functions as they come.
#pragma once

#include "complex128.hpp"
#include "float128_math.hpp"
#include "tandem_exp_log_ext.h"

namespace twin {

// -z: both parts negated, signs of zeros and NaNs included.
inline complex128 operator-(const complex128& z) { return complex128(-z.real(), -z.imag()); }

// The complex conjugate: the imaginary part negated (both of its parts).
inline complex128 conj(const complex128& z) { return complex128(z.real(), -z.imag()); }

// The argument in [-pi, pi]: atan2(imag, real), except that on the negative
// real axis (imag zero in both parts, real negative) the sign of the zero
// picks the side of the cut: +pi for +0, -pi for -0 (atan2 gives +pi for
// both).
inline float128 arg(const complex128& z) {
    double ih, il;
    z.imag().extract(ih, il);
    if (ih == 0.0 && il == 0.0 && z.real() < float128(0.0) && std::signbit(ih))
        return -pi;
    return atan2(z.imag(), z.real());
}

// r (cos theta + i sin theta), both from one sincos; no check of r.
inline complex128 polar(const float128& r, const float128& theta = float128(0.0)) {
    float128 s, c;
    sincos(theta, s, c);
    return complex128(r * c, r * s);
}

// The projection onto the Riemann sphere: a value with an infinite part (by
// its high part, even when the other part is NaN) becomes (+inf, +-0), the
// zero signed like the imaginary part; every other value is returned as is.
inline complex128 proj(const complex128& z) {
    if (isinf(z.real()) || isinf(z.imag())) {
        const bool negative = std::signbit(_tandem_hi(z.imag().data));
        return complex128(float128(HUGE_VAL), float128(negative ? -0.0 : 0.0));
    }
    return z;
}

// e^z = e^a (cos b + i sin b). A zero imaginary part (both parts zero) gives
// (e^a, b) exactly, so real arguments give real results.
inline complex128 exp(const complex128& z) {
    const float128 a = z.real(), b = z.imag();
    const float128 ea = exp(a);
    double bh, bl;
    b.extract(bh, bl);
    if (bh == 0.0 && bl == 0.0) return complex128(ea, b);
    float128 s, c;
    sincos(b, s, c);
    return complex128(ea * c, ea * s);
}

// The principal logarithm ln|z| + i arg z. When the larger part magnitude p
// lies in [1/2, 2] and |z|^2 in [1/2, 2], ln|z| = log1p((p - 1)(p + 1) + q^2) / 2
// with q the smaller one: p - 1 is exact, so ln|z| keeps its accuracy near
// the unit circle; elsewhere ln|z| = ln(p^2 + q^2) / 2 with both parts scaled
// exactly by the binary exponent of p (no overflow, no square root), and ln p
// itself when q is zero (on the axes); infinities and NaNs go through hypot. 0 gives (-inf, arg 0) with
// arg's signed zeros and pi.
inline complex128 log(const complex128& z) {
    const float128 a = z.real(), b = z.imag();
    float128 p = abs(a), q = abs(b);
    if (p < q) {
        const float128 t = p;
        p = q;
        q = t;
    }
    float128 re;
    const float128 half(0.5), two(2.0), one(1.0), zero(0.0);
    const float128 sq = sqr(p) + sqr(q);
    if (q == zero)
        re = _tandem_log_accurate(p.data);
    else if (p >= half && p <= two && sq >= half && sq <= two)
        re = log1p((p - one) * (p + one) + sqr(q)) * half;
    else if (isinf(p) || isnan(p) || isnan(q))
        re = _tandem_log_accurate(hypot(a, b).data);
    else {
        // ln|z| = (ln(p'^2 + q'^2) + 2k ln 2) / 2 with p' = p 2^-k, q' = q 2^-k
        // scaled exactly: the squared modulus has no square root's error.
        const int k = std::ilogb(_tandem_hi(p.data));
        const float128 ps = _tandem_ldexp_parts(p.data, -k), qs = _tandem_ldexp_parts(q.data, -k);
        re = float128(_tandem_log_scaled((sqr(ps) + sqr(qs)).data, 2 * k)) * half;
    }
    return complex128(re, arg(z));
}

// The principal square root, from the modulus h = hypot(a, b) without
// cancellation: for a >= 0, t = sqrt(h/2 + a/2) and sqrt z = t + i b/(2t);
// for a < 0, t = sqrt(h/2 - a/2) and sqrt z = |b|/(2t) + i t with the sign of
// b. On the real axis (b zero in both parts) the real square root: sqrt(a) + b i
// for a with a positive sign bit, (+0, +-sqrt(-a)) with the sign of b
// otherwise, so the cut along the negative axis follows the sign of a zero b.
inline complex128 sqrt(const complex128& z) {
    const float128 a = z.real(), b = z.imag();
    double ah, al, bh, bl;
    a.extract(ah, al);
    b.extract(bh, bl);
    if (bh == 0.0 && bl == 0.0) {  // the real axis: the real root, on the side of b's sign
        if (!std::signbit(ah)) return complex128(sqrt(a), b);
        const float128 t = sqrt(-a);
        return complex128(float128(0.0), std::signbit(bh) ? -t : t);
    }
    const float128 half(0.5);
    const float128 h = hypot(a, b);
    if (!std::signbit(ah)) {
        const float128 t = sqrt(h * half + a * half);
        return complex128(t, b / (t + t));
    }
    const float128 t = sqrt(h * half - a * half);
    const float128 re = abs(b) / (t + t);
    return complex128(re, std::signbit(bh) ? -t : t);
}

// z^w = e^(w ln z). w = 0 gives exactly 1 for every z. z = 0: a w with a
// positive real part gives (+0, +0), any other w (NaN, NaN) of the special
// branch.
inline complex128 pow(const complex128& z, const complex128& w) {
    const float128 zero(0.0);
    if (w.real() == zero && w.imag() == zero) return complex128(1.0, 0.0);
    if (z.real() == zero && z.imag() == zero) {
        if (w.real() > zero) return complex128(0.0, 0.0);
        return complex128(_tandem_qnan(), _tandem_qnan());
    }
    return exp(w * log(z));
}

// z^x = e^(x ln z) for a real exponent (x times each part of ln z). x = 0
// gives exactly 1; z = 0 gives (+0, +0) for x > 0, (+inf, +0) for x < 0 and
// (NaN, NaN) of the special branch for a NaN x.
inline complex128 pow(const complex128& z, const float128& x) {
    const float128 zero(0.0);
    if (x == zero) return complex128(1.0, 0.0);
    if (z.real() == zero && z.imag() == zero) {
        if (x > zero) return complex128(0.0, 0.0);
        if (x < zero) return complex128(HUGE_VAL, 0.0);
        return complex128(_tandem_qnan(), _tandem_qnan());
    }
    const complex128 l = log(z);
    return exp(complex128(x * l.real(), x * l.imag()));
}

}  // namespace twin
