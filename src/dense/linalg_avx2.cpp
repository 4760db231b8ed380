// linalg_avx2.cpp: the plane rotation of two rows and the update y += a x,
// four elements per step in AVX2 registers, with the binary64 steps of
// tandem_mul, tandem_add and tandem_sub lane by lane (the bits of the scalar
// operations; every product is opaque, never fused into an addition; the
// rotation's variant for the AVX2 + FMA kernels takes the exact error of a
// product of high parts from a fused multiply-add only where it equals
// Dekker's). Chosen at run time by rotate_rows and axpy (linalg_internal.h)
// only on processors with AVX2.
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "linalg_internal.h"

namespace tandem_linalg {

namespace {

#define TANDEM_ROT_TARGET __attribute__((target("avx2")))

struct Packed4 {
    __m256d hi, lo;
};

TANDEM_ROT_TARGET inline __m256d opaque4(__m256d v) {
    __asm__("" : "+x"(v));
    return v;
}

TANDEM_ROT_TARGET inline __m256d abs4(__m256d v) {
    return _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL)));
}

// Veltkamp's split (2^27 + 1) of every lane, as in _tandem_dekker_err.
TANDEM_ROT_TARGET inline void split4(__m256d a, __m256d* ah, __m256d* al) {
    const __m256d c = opaque4(_mm256_mul_pd(_mm256_set1_pd(134217729.0), a));
    *ah = _mm256_sub_pd(c, _mm256_sub_pd(c, a));
    *al = _mm256_sub_pd(a, *ah);
}

// The steps of tandem_mul(c, x) per lane without its guards, the splits of
// the factor (chi -> ch, cl) and of x.hi (xh, xl) given.
TANDEM_ROT_TARGET inline Packed4 mul4_split(__m256d chi, __m256d clo, __m256d ch, __m256d cl,
                                            Packed4 x, __m256d xh, __m256d xl) {
    const __m256d p = opaque4(_mm256_mul_pd(chi, x.hi));
    __m256d t = _mm256_sub_pd(opaque4(_mm256_mul_pd(ch, xh)), p);
    t = _mm256_add_pd(t, opaque4(_mm256_mul_pd(ch, xl)));
    t = _mm256_add_pd(t, opaque4(_mm256_mul_pd(cl, xh)));
    t = _mm256_add_pd(t, opaque4(_mm256_mul_pd(cl, xl)));
    const __m256d cross =
        _mm256_add_pd(opaque4(_mm256_mul_pd(chi, x.lo)), opaque4(_mm256_mul_pd(clo, x.hi)));
    const __m256d e = _mm256_add_pd(t, cross);
    const __m256d h = _mm256_add_pd(p, e);
    return {h, _mm256_sub_pd(e, _mm256_sub_pd(h, p))};
}

// tandem_mul(c, x) per lane; ok &= the fast-path test of every lane.
TANDEM_ROT_TARGET inline Packed4 mul4(tandem c, Packed4 x, __m256d* ok) {
    const double chi_s = hi(c);
    const __m256d chi = _mm256_set1_pd(chi_s), clo = _mm256_set1_pd(_tandem_lo(c));
    __m256d ah, al, bh, bl;
    split4(chi, &ah, &al);
    split4(x.hi, &bh, &bl);
    const Packed4 r = mul4_split(chi, clo, ah, al, x, bh, bl);
    const __m256d p = opaque4(_mm256_mul_pd(chi, x.hi));
    const __m256d g = _mm256_set1_pd(_tandem_split_guard);
    __m256d test = _mm256_and_pd(_mm256_cmp_pd(abs4(x.hi), g, _CMP_LE_OQ),
                                 _mm256_cmp_pd(abs4(p), g, _CMP_LE_OQ));
    test = _mm256_and_pd(test, _mm256_cmp_pd(abs4(r.hi), _mm256_set1_pd(DBL_MAX), _CMP_LE_OQ));
    if (!(std::fabs(chi_s) <= _tandem_split_guard)) test = _mm256_setzero_pd();
    *ok = _mm256_and_pd(*ok, test);
    return r;
}

// tandem_add (sign = +1) or tandem_sub (sign = -1) per lane.
template <int sign>
TANDEM_ROT_TARGET inline Packed4 addsub4(Packed4 a, Packed4 b, __m256d* ok) {
    __m256d s, lo, e;
    if (sign > 0) {
        s = _mm256_add_pd(a.hi, b.hi);
        lo = _mm256_add_pd(a.lo, b.lo);
        const __m256d v = _mm256_sub_pd(s, a.hi);
        e = _mm256_add_pd(_mm256_sub_pd(a.hi, _mm256_sub_pd(s, v)), _mm256_sub_pd(b.hi, v));
    } else {
        s = _mm256_sub_pd(a.hi, b.hi);
        lo = _mm256_sub_pd(a.lo, b.lo);
        const __m256d v = _mm256_sub_pd(s, a.hi);
        e = _mm256_sub_pd(_mm256_sub_pd(a.hi, _mm256_sub_pd(s, v)), _mm256_add_pd(b.hi, v));
    }
    const __m256d t = _mm256_add_pd(e, lo);
    const __m256d h = _mm256_add_pd(s, t);
    const __m256d l = _mm256_sub_pd(t, _mm256_sub_pd(h, s));
    *ok = _mm256_and_pd(*ok, _mm256_cmp_pd(abs4(h), _mm256_set1_pd(DBL_MAX), _CMP_LE_OQ));
    return {h, l};
}

}  // namespace

// The steps of addsub4 without the overflow test.
template <int sign>
TANDEM_ROT_TARGET inline Packed4 addsub4_plain(Packed4 a, Packed4 b) {
    __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return addsub4<sign>(a, b, &ok);  // the test's result is not used: dead code
}

// rotate_rows_avx2 for rotation coefficients with |hi(c)|, |hi(s)| <= 1 (a
// plane rotation's): one test per step replaces the guards of mul4 and
// addsub4. With |x.hi|, |y.hi| <= 2^-1 _tandem_split_guard every product of
// high parts is at most |x.hi| or |y.hi| (rounding is monotone), its
// double-double result below the guard, and the sums of two such results
// finite, so every guard of the scalar tandem_mul and tandem_add holds and
// the steps below are theirs; a step with a larger, infinite or NaN element
// goes to rotate_pair. The splits of c and s are formed once, those of
// x.hi and y.hi once per step for both of their products.
TANDEM_ROT_TARGET void rotate_rows_unit(double* x, double* y, size_t n, tandem c, tandem s) {
    const __m256d chi = _mm256_set1_pd(hi(c)), clo = _mm256_set1_pd(_tandem_lo(c));
    const __m256d shi = _mm256_set1_pd(hi(s)), slo = _mm256_set1_pd(_tandem_lo(s));
    __m256d ch, cl, sh, sl;
    split4(chi, &ch, &cl);
    split4(shi, &sh, &sl);
    const __m256d bound = _mm256_set1_pd(0.5 * _tandem_split_guard);
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        double* px = x + 2 * k;
        double* py = y + 2 * k;
        const __m256d x0 = _mm256_loadu_pd(px), x1 = _mm256_loadu_pd(px + 4);
        const __m256d y0 = _mm256_loadu_pd(py), y1 = _mm256_loadu_pd(py + 4);
        const Packed4 xv{_mm256_unpacklo_pd(x0, x1), _mm256_unpackhi_pd(x0, x1)};
        const Packed4 yv{_mm256_unpacklo_pd(y0, y1), _mm256_unpackhi_pd(y0, y1)};
        const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(abs4(xv.hi), bound, _CMP_LE_OQ),
                                         _mm256_cmp_pd(abs4(yv.hi), bound, _CMP_LE_OQ));
        if (__builtin_expect(_mm256_movemask_pd(ok) != 15, 0)) {
            for (int j = 0; j < 4; ++j) rotate_pair(px + 2 * j, py + 2 * j, c, s);
            continue;
        }
        __m256d xh, xl, yh, yl;
        split4(xv.hi, &xh, &xl);
        split4(yv.hi, &yh, &yl);
        const Packed4 cx = mul4_split(chi, clo, ch, cl, xv, xh, xl);
        const Packed4 sy = mul4_split(shi, slo, sh, sl, yv, yh, yl);
        const Packed4 sx = mul4_split(shi, slo, sh, sl, xv, xh, xl);
        const Packed4 cy = mul4_split(chi, clo, ch, cl, yv, yh, yl);
        const Packed4 nx = addsub4_plain<-1>(cx, sy), ny = addsub4_plain<+1>(sx, cy);
        _mm256_storeu_pd(px, _mm256_unpacklo_pd(nx.hi, nx.lo));
        _mm256_storeu_pd(px + 4, _mm256_unpackhi_pd(nx.hi, nx.lo));
        _mm256_storeu_pd(py, _mm256_unpacklo_pd(ny.hi, ny.lo));
        _mm256_storeu_pd(py + 4, _mm256_unpackhi_pd(ny.hi, ny.lo));
    }
    if (k < n) rotate_rows_sse2(x + 2 * k, y + 2 * k, n - k, c, s);
}

#define TANDEM_ROT_FMA_TARGET __attribute__((target("avx2,fma")))

// mul4_split with the error of the product of the high parts by a fused
// multiply-add: fma(chi, x.hi, -p) is the exact error chi*x.hi - p, which
// Dekker's steps also deliver when none of their partial products underflows
// (when |chi*x.hi| >= 2^-960: the splits' halves are then multiples of
// ulp(chi)/2^27 and ulp(x.hi)/2^27, whose products are multiples of 2^-1074)
// and when x.hi is zero (both give +0: Dekker's t is z - z + ... with
// z = chi*(+-0), the fused value the exact zero minus p, +0 either way).
TANDEM_ROT_FMA_TARGET inline Packed4 mul4_fma(__m256d chi, __m256d clo, Packed4 x) {
    const __m256d p = opaque4(_mm256_mul_pd(chi, x.hi));
    const __m256d t = _mm256_fmsub_pd(chi, x.hi, p);
    const __m256d cross =
        _mm256_add_pd(opaque4(_mm256_mul_pd(chi, x.lo)), opaque4(_mm256_mul_pd(clo, x.hi)));
    const __m256d e = _mm256_add_pd(t, cross);
    const __m256d h = _mm256_add_pd(p, e);
    return {h, _mm256_sub_pd(e, _mm256_sub_pd(h, p))};
}

// rotate_rows_unit with mul4_fma: a step takes it when every element's high
// part is zero or at least 2^-960 / min(|hi(c)|, |hi(s)|) in magnitude (no
// partial product of Dekker's error underflows), and at most the bound of
// rotate_rows_unit; other steps go to rotate_pair. Run only when the dense
// kernels use the AVX2 + FMA micro-kernel (tandem_dense_get_isa).
TANDEM_ROT_FMA_TARGET void rotate_rows_unit_fma(double* x, double* y, size_t n, tandem c,
                                                tandem s) {
    const __m256d chi = _mm256_set1_pd(hi(c)), clo = _mm256_set1_pd(_tandem_lo(c));
    const __m256d shi = _mm256_set1_pd(hi(s)), slo = _mm256_set1_pd(_tandem_lo(s));
    const double cmin = std::min(std::fabs(hi(c)), std::fabs(hi(s)));
    // Below 2^-63 (zero and subnormal coefficients included) the quotient
    // could overflow: every nonzero element then takes rotate_pair.
    const __m256d tiny = _mm256_set1_pd(cmin >= 0x1p-63 ? 0x1p-960 / cmin : HUGE_VAL);
    const __m256d bound = _mm256_set1_pd(0.5 * _tandem_split_guard);
    const __m256d zero = _mm256_setzero_pd();
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        double* px = x + 2 * k;
        double* py = y + 2 * k;
        const __m256d x0 = _mm256_loadu_pd(px), x1 = _mm256_loadu_pd(px + 4);
        const __m256d y0 = _mm256_loadu_pd(py), y1 = _mm256_loadu_pd(py + 4);
        const Packed4 xv{_mm256_unpacklo_pd(x0, x1), _mm256_unpackhi_pd(x0, x1)};
        const Packed4 yv{_mm256_unpacklo_pd(y0, y1), _mm256_unpackhi_pd(y0, y1)};
        const __m256d ax = abs4(xv.hi), ay = abs4(yv.hi);
        const __m256d okx = _mm256_and_pd(
            _mm256_cmp_pd(ax, bound, _CMP_LE_OQ),
            _mm256_or_pd(_mm256_cmp_pd(ax, tiny, _CMP_GE_OQ), _mm256_cmp_pd(ax, zero, _CMP_EQ_OQ)));
        const __m256d oky = _mm256_and_pd(
            _mm256_cmp_pd(ay, bound, _CMP_LE_OQ),
            _mm256_or_pd(_mm256_cmp_pd(ay, tiny, _CMP_GE_OQ), _mm256_cmp_pd(ay, zero, _CMP_EQ_OQ)));
        if (__builtin_expect(_mm256_movemask_pd(_mm256_and_pd(okx, oky)) != 15, 0)) {
            for (int j = 0; j < 4; ++j) rotate_pair(px + 2 * j, py + 2 * j, c, s);
            continue;
        }
        const Packed4 cx = mul4_fma(chi, clo, xv), sy = mul4_fma(shi, slo, yv);
        const Packed4 sx = mul4_fma(shi, slo, xv), cy = mul4_fma(chi, clo, yv);
        const Packed4 nx = addsub4_plain<-1>(cx, sy), ny = addsub4_plain<+1>(sx, cy);
        _mm256_storeu_pd(px, _mm256_unpacklo_pd(nx.hi, nx.lo));
        _mm256_storeu_pd(px + 4, _mm256_unpackhi_pd(nx.hi, nx.lo));
        _mm256_storeu_pd(py, _mm256_unpacklo_pd(ny.hi, ny.lo));
        _mm256_storeu_pd(py + 4, _mm256_unpackhi_pd(ny.hi, ny.lo));
    }
    if (k < n) rotate_rows_sse2(x + 2 * k, y + 2 * k, n - k, c, s);
}

// The plane rotation of two rows, four elements per step (the bits of
// rotate_pair): rotate_rows_unit or, with the AVX2 + FMA kernels in use,
// rotate_rows_unit_fma for coefficients of magnitude at most 1; the general
// steps below, with the guards of every product and sum, otherwise.
TANDEM_ROT_TARGET void rotate_rows_avx2(double* x, double* y, size_t n, tandem c, tandem s) {
    if (std::fabs(hi(c)) <= 1.0 && std::fabs(hi(s)) <= 1.0) {
        if (tandem_dense_get_isa() == TANDEM_DENSE_AVX2_FMA)
            rotate_rows_unit_fma(x, y, n, c, s);
        else
            rotate_rows_unit(x, y, n, c, s);
        return;
    }
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        double* px = x + 2 * k;
        double* py = y + 2 * k;
        // [h0 l0 h1 l1], [h2 l2 h3 l3] -> highs [h0 h2 h1 h3], lows [l0 l2 l1 l3]
        // (the in-lane unpacks; undone the same way before the stores).
        const __m256d x0 = _mm256_loadu_pd(px), x1 = _mm256_loadu_pd(px + 4);
        const __m256d y0 = _mm256_loadu_pd(py), y1 = _mm256_loadu_pd(py + 4);
        const Packed4 xv{_mm256_unpacklo_pd(x0, x1), _mm256_unpackhi_pd(x0, x1)};
        const Packed4 yv{_mm256_unpacklo_pd(y0, y1), _mm256_unpackhi_pd(y0, y1)};
        __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        const Packed4 cx = mul4(c, xv, &ok), sy = mul4(s, yv, &ok);
        const Packed4 sx = mul4(s, xv, &ok), cy = mul4(c, yv, &ok);
        const Packed4 nx = addsub4<-1>(cx, sy, &ok), ny = addsub4<+1>(sx, cy, &ok);
        if (__builtin_expect(_mm256_movemask_pd(ok) != 15, 0)) {
            for (int j = 0; j < 4; ++j) rotate_pair(px + 2 * j, py + 2 * j, c, s);
            continue;
        }
        _mm256_storeu_pd(px, _mm256_unpacklo_pd(nx.hi, nx.lo));
        _mm256_storeu_pd(px + 4, _mm256_unpackhi_pd(nx.hi, nx.lo));
        _mm256_storeu_pd(py, _mm256_unpacklo_pd(ny.hi, ny.lo));
        _mm256_storeu_pd(py + 4, _mm256_unpackhi_pd(ny.hi, ny.lo));
    }
    if (k < n) rotate_rows_sse2(x + 2 * k, y + 2 * k, n - k, c, s);
}

// axpy_avx2 with the AVX2 + FMA kernels: mul4_fma for the product, every
// guard of mul4 and addsub4 per lane, and in addition the product of high
// parts zero-free and at least 2^-960 in magnitude, or x.hi zero (where the
// fused error equals Dekker's, see mul4_fma); other steps go to axpy_pair.
// For a nonzero a below the split guard.
TANDEM_ROT_FMA_TARGET void axpy_avx2_fma(size_t n, tandem a, const double* x, double* y) {
    const __m256d chi = _mm256_set1_pd(hi(a)), clo = _mm256_set1_pd(_tandem_lo(a));
    const __m256d g = _mm256_set1_pd(_tandem_split_guard), big = _mm256_set1_pd(DBL_MAX);
    const __m256d tiny = _mm256_set1_pd(0x1p-960), zero = _mm256_setzero_pd();
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const double* px = x + 2 * k;
        double* py = y + 2 * k;
        const __m256d x0 = _mm256_loadu_pd(px), x1 = _mm256_loadu_pd(px + 4);
        const __m256d y0 = _mm256_loadu_pd(py), y1 = _mm256_loadu_pd(py + 4);
        const Packed4 xv{_mm256_unpacklo_pd(x0, x1), _mm256_unpackhi_pd(x0, x1)};
        const Packed4 yv{_mm256_unpacklo_pd(y0, y1), _mm256_unpackhi_pd(y0, y1)};
        const Packed4 m = mul4_fma(chi, clo, xv);
        const Packed4 r = addsub4_plain<+1>(m, yv);
        const __m256d ax = abs4(xv.hi), ap = abs4(opaque4(_mm256_mul_pd(chi, xv.hi)));
        __m256d ok = _mm256_and_pd(_mm256_cmp_pd(ax, g, _CMP_LE_OQ), _mm256_cmp_pd(ap, g, _CMP_LE_OQ));
        ok = _mm256_and_pd(ok, _mm256_or_pd(_mm256_cmp_pd(ap, tiny, _CMP_GE_OQ),
                                            _mm256_cmp_pd(ax, zero, _CMP_EQ_OQ)));
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(abs4(m.hi), big, _CMP_LE_OQ));
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(abs4(r.hi), big, _CMP_LE_OQ));
        if (__builtin_expect(_mm256_movemask_pd(ok) != 15, 0)) {
            for (int j = 0; j < 4; ++j) axpy_pair(a, px + 2 * j, py + 2 * j);
            continue;
        }
        _mm256_storeu_pd(py, _mm256_unpacklo_pd(r.hi, r.lo));
        _mm256_storeu_pd(py + 4, _mm256_unpackhi_pd(r.hi, r.lo));
    }
    if (k < n) axpy_sse2(n - k, a, x + 2 * k, y + 2 * k);
}

TANDEM_ROT_TARGET void axpy_avx2(size_t n, tandem a, const double* x, double* y) {
    if (tandem_dense_get_isa() == TANDEM_DENSE_AVX2_FMA && hi(a) != 0.0 &&
        std::fabs(hi(a)) <= _tandem_split_guard) {
        axpy_avx2_fma(n, a, x, y);
        return;
    }
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const double* px = x + 2 * k;
        double* py = y + 2 * k;
        const __m256d x0 = _mm256_loadu_pd(px), x1 = _mm256_loadu_pd(px + 4);
        const __m256d y0 = _mm256_loadu_pd(py), y1 = _mm256_loadu_pd(py + 4);
        const Packed4 xv{_mm256_unpacklo_pd(x0, x1), _mm256_unpackhi_pd(x0, x1)};
        const Packed4 yv{_mm256_unpacklo_pd(y0, y1), _mm256_unpackhi_pd(y0, y1)};
        __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        const Packed4 r = addsub4<+1>(mul4(a, xv, &ok), yv, &ok);
        if (__builtin_expect(_mm256_movemask_pd(ok) != 15, 0)) {
            for (int j = 0; j < 4; ++j) axpy_pair(a, px + 2 * j, py + 2 * j);
            continue;
        }
        _mm256_storeu_pd(py, _mm256_unpacklo_pd(r.hi, r.lo));
        _mm256_storeu_pd(py + 4, _mm256_unpackhi_pd(r.hi, r.lo));
    }
    if (k < n) axpy_sse2(n - k, a, x + 2 * k, y + 2 * k);
}

}  // namespace tandem_linalg
