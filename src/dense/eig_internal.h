// eig_internal.h: small helpers shared by the nonsymmetric eigensolvers
// (geev.cpp, zgeev.cpp).
#pragma once

#include <cmath>

#include "linalg_internal.h"
#include "tandem/tandem_complex.h"

namespace tandem_linalg {

// Both parts of the pair at p multiplied by the power of two f: exact while
// the parts stay in the normal range (the balancing bounds keep them there).
inline void scale_pair(double* p, double f) {
    p[0] *= f;
    p[1] *= f;
}

// Both parts of the pair at p multiplied by 2^k (ldexp: no factor 2^k is
// formed, so any k is fine; exact while the parts stay normal).
inline void ldexp_pair(double* p, int k) {
    p[0] = std::ldexp(p[0], k);
    p[1] = std::ldexp(p[1], k);
}

// The exponent -ilogb(emax) that brings a largest magnitude emax into
// [1, 2); 0 for zero or non-finite emax.
inline int unit_exponent(double emax) {
    return emax > 0.0 && std::isfinite(emax) ? -std::ilogb(emax) : 0;
}

// dgeev's scaling of a matrix whose entries are far from 1, as a power of
// two: when the largest high-part magnitude m of the n x n matrix (elements
// of `width` doubles, leading dimension ld elements) lies below 2^-500 (or,
// unless tiny_only, above 2^500), every part is multiplied by 2^-k,
// k = ilogb(m), so that the largest entry lands in [1, 2) and no test of the
// QR iteration (against 2^-917 n) or product leaves the range. Scaling up is
// exact; the solvers scale up before balancing (whose bounds would stop it
// on a tiny matrix) and down only after it (a balanced matrix has no entry
// that scaling down would lose to underflow beyond those negligible beside
// the largest). Returns k (0: not scaled); the eigenvalues are scaled back
// by 2^k (exact, or overflowing as they must).
inline int scale_to_unit(double* a, size_t n, size_t ld, int width, bool tiny_only) {
    double m = 0.0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n * size_t(width); j += 2)
            m = std::fmax(m, std::fabs(a[i * ld * width + j]));
    if (m == 0.0 || (m >= 0x1p-500 && (tiny_only || m <= 0x1p500))) return 0;
    const int k = std::ilogb(m);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n * size_t(width); ++j) {
            double& x = a[i * ld * width + j];
            x = std::ldexp(x, -k);
        }
    return k;
}

// Both parts of `count` pairs (`stride` doubles apart) multiplied by 2^k.
inline void unscale_pairs(double* p, size_t count, size_t stride, int k) {
    if (k == 0) return;
    for (size_t q = 0; q < count; ++q) {
        p[q * stride] = std::ldexp(p[q * stride], k);
        p[q * stride + 1] = std::ldexp(p[q * stride + 1], k);
    }
}

// The reflector of three elements of dlahqr on one triple (x0, x1, x2):
// s = (x0 + v2 x1) + v3 x2, then x_r -= t_r s, with the scalar operations in
// this order (each product with the broadcast factor first, as mul2 forms
// it). The reference of the packed rows below and their careful path.
inline void refl3_elem(double* a, double* b, double* c, tandem v2, tandem v3, tandem t1, tandem t2,
                       tandem t3) {
    const tandem x0 = load(a), x1 = load(b), x2 = load(c);
    const tandem s = tandem_add(tandem_add(x0, tandem_mul(v2, x1)), tandem_mul(v3, x2));
    store(a, tandem_sub(x0, tandem_mul(t1, s)));
    store(b, tandem_sub(x1, tandem_mul(t2, s)));
    store(c, tandem_sub(x2, tandem_mul(t3, s)));
}

// The same with two elements: s = x0 + v2 x1, x_r -= t_r s.
inline void refl2_elem(double* a, double* b, tandem v2, tandem t1, tandem t2) {
    const tandem x0 = load(a), x1 = load(b);
    const tandem s = tandem_add(x0, tandem_mul(v2, x1));
    store(a, tandem_sub(x0, tandem_mul(t1, s)));
    store(b, tandem_sub(x1, tandem_mul(t2, s)));
}

// The pairs at p and p + step (doubles) as one Packed value (high parts,
// low parts): two elements of a row (step 2) or of a column.
inline Packed load2(const double* p, ptrdiff_t step) {
    const __m128d a = _mm_loadu_pd(p), b = _mm_loadu_pd(p + step);
    return {_mm_unpacklo_pd(a, b), _mm_unpackhi_pd(a, b)};
}
inline void store2(double* p, ptrdiff_t step, Packed v) {
    _mm_storeu_pd(p, _mm_unpacklo_pd(v.hi, v.lo));
    _mm_storeu_pd(p + step, _mm_unpackhi_pd(v.hi, v.lo));
}

// refl3_elem on `count` triples p_r[q * step], two per step in the SSE2
// lanes (mul2, addsub2: the bits of the scalar operations); a step with a
// lane off the fast path goes to refl3_elem for both elements.
inline void refl3_packed(double* p0, double* p1, double* p2, ptrdiff_t step, size_t count,
                         tandem v2, tandem v3, tandem t1, tandem t2, tandem t3) {
    size_t q = 0;
    for (; q + 2 <= count; q += 2) {
        double *a = p0 + q * step, *b = p1 + q * step, *c = p2 + q * step;
        const Packed x0 = load2(a, step), x1 = load2(b, step), x2 = load2(c, step);
        __m128d ok = _mm_castsi128_pd(_mm_set1_epi64x(-1));
        const Packed s =
            addsub2<+1>(addsub2<+1>(x0, mul2(v2, x1, &ok), &ok), mul2(v3, x2, &ok), &ok);
        const Packed y0 = addsub2<-1>(x0, mul2(t1, s, &ok), &ok);
        const Packed y1 = addsub2<-1>(x1, mul2(t2, s, &ok), &ok);
        const Packed y2 = addsub2<-1>(x2, mul2(t3, s, &ok), &ok);
        if (__builtin_expect(_mm_movemask_pd(ok) != 3, 0)) {
            refl3_elem(a, b, c, v2, v3, t1, t2, t3);
            refl3_elem(a + step, b + step, c + step, v2, v3, t1, t2, t3);
            continue;
        }
        store2(a, step, y0);
        store2(b, step, y1);
        store2(c, step, y2);
    }
    for (; q < count; ++q)
        refl3_elem(p0 + q * step, p1 + q * step, p2 + q * step, v2, v3, t1, t2, t3);
}

inline void refl2_packed(double* p0, double* p1, ptrdiff_t step, size_t count, tandem v2,
                         tandem t1, tandem t2) {
    size_t q = 0;
    for (; q + 2 <= count; q += 2) {
        double *a = p0 + q * step, *b = p1 + q * step;
        const Packed x0 = load2(a, step), x1 = load2(b, step);
        __m128d ok = _mm_castsi128_pd(_mm_set1_epi64x(-1));
        const Packed s = addsub2<+1>(x0, mul2(v2, x1, &ok), &ok);
        const Packed y0 = addsub2<-1>(x0, mul2(t1, s, &ok), &ok);
        const Packed y1 = addsub2<-1>(x1, mul2(t2, s, &ok), &ok);
        if (__builtin_expect(_mm_movemask_pd(ok) != 3, 0)) {
            refl2_elem(a, b, v2, t1, t2);
            refl2_elem(a + step, b + step, v2, t1, t2);
            continue;
        }
        store2(a, step, y0);
        store2(b, step, y1);
    }
    for (; q < count; ++q) refl2_elem(p0 + q * step, p1 + q * step, v2, t1, t2);
}

// --- complex elements: (re.hi, re.lo, im.hi, im.lo), one Packed value per
// element (lane 0 the real part, lane 1 the imaginary part) ---

inline tandem_complex cload4(const double* p) { return {load(p), load(p + 2)}; }
inline void cstore4(double* p, tandem_complex z) {
    store(p, z.real);
    store(p + 2, z.imag);
}

// c x for the broadcast complex c: tandem_complex_mul(c, x) in the lanes.
// (cr xr, cr xi) and (ci xi, ci xr) by mul2 (tandem_mul is commutative to
// the bit: Dekker's error term is exact in either order, the cross terms
// are one commutative addition), then lane 0 subtracts and lane 1 adds:
// a + (-b) has the bits of a - b (every rounding is symmetric), so one
// addsub2 on the second product with lane 0 negated does both.
inline Packed cmul2(tandem_complex c, Packed x, __m128d* ok) {
    const Packed a = mul2(c.real, x, ok);
    const Packed xs{_mm_shuffle_pd(x.hi, x.hi, 1), _mm_shuffle_pd(x.lo, x.lo, 1)};
    Packed b = mul2(c.imag, xs, ok);
    const __m128d neg0 = _mm_castsi128_pd(_mm_set_epi64x(0, int64_t(0x8000000000000000ULL)));
    b.hi = _mm_xor_pd(b.hi, neg0);
    b.lo = _mm_xor_pd(b.lo, neg0);
    return addsub2<+1>(a, b, ok);
}

// The reflector of two complex elements of zlahqr on one element pair:
// s = c1 x0 + t2 x1 (t2 real: both parts of x1 scaled), x0 -= s,
// x1 -= c2 s, in the scalar operations (the reference of crefl2_packed).
inline void crefl2_elem(double* a, double* b, tandem_complex c1, tandem t2, tandem_complex c2) {
    const tandem_complex x0 = cload4(a), x1 = cload4(b);
    const tandem_complex t2x1{tandem_mul(t2, x1.real), tandem_mul(t2, x1.imag)};
    const tandem_complex s = tandem_complex_add(tandem_complex_mul(c1, x0), t2x1);
    cstore4(a, tandem_complex_sub(x0, s));
    cstore4(b, tandem_complex_sub(x1, tandem_complex_mul(c2, s)));
}

// crefl2_elem on `count` element pairs p_r[q * step] (step in doubles), each
// element in the two SSE2 lanes; an element with a lane off the fast path
// goes to crefl2_elem.
inline void crefl2_packed(double* p0, double* p1, ptrdiff_t step, size_t count, tandem_complex c1,
                          tandem t2, tandem_complex c2) {
    for (size_t q = 0; q < count; ++q) {
        double *a = p0 + q * step, *b = p1 + q * step;
        const Packed x0 = load2(a, 2), x1 = load2(b, 2);
        __m128d ok = _mm_castsi128_pd(_mm_set1_epi64x(-1));
        const Packed s = addsub2<+1>(cmul2(c1, x0, &ok), mul2(t2, x1, &ok), &ok);
        const Packed y0 = addsub2<-1>(x0, s, &ok);
        const Packed y1 = addsub2<-1>(x1, cmul2(c2, s, &ok), &ok);
        if (__builtin_expect(_mm_movemask_pd(ok) != 3, 0)) {
            crefl2_elem(a, b, c1, t2, c2);
            continue;
        }
        store2(a, 2, y0);
        store2(b, 2, y1);
    }
}

// y_q -= f x_q over `count` contiguous complex elements: tandem_complex_sub(
// y, tandem_complex_mul(f, x)) per element, in the lanes.
inline void caxpy_neg(size_t count, tandem_complex f, const double* x, double* y) {
    for (size_t q = 0; q < count; ++q) {
        const double* px = x + 4 * q;
        double* py = y + 4 * q;
        __m128d ok = _mm_castsi128_pd(_mm_set1_epi64x(-1));
        const Packed r = addsub2<-1>(load2(py, 2), cmul2(f, load2(px, 2), &ok), &ok);
        if (__builtin_expect(_mm_movemask_pd(ok) != 3, 0)) {
            cstore4(py, tandem_complex_sub(cload4(py), tandem_complex_mul(f, cload4(px))));
            continue;
        }
        store2(py, 2, r);
    }
}

}  // namespace tandem_linalg
