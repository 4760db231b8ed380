// tandem_rows_sse2.cpp: the row kernels on two lanes (one SSE2 register),
// the baseline every x86-64 processor runs.
#define TANDEM_ROWS_TARGET
#include "tandem_rows_simd.h"

namespace {

struct Sse2 {
    using vec = __m128d;
    using mask = __m128d;
    static constexpr unsigned width = 2;

    static TANDEM_ROWS_INLINE vec set1(double x) { return _mm_set1_pd(x); }
    static TANDEM_ROWS_INLINE vec add(vec x, vec y) { return _mm_add_pd(x, y); }
    static TANDEM_ROWS_INLINE vec sub(vec x, vec y) { return _mm_sub_pd(x, y); }
    static TANDEM_ROWS_INLINE vec div(vec x, vec y) { return _mm_div_pd(x, y); }
    // The rounded product, opaque so that it is never fused into a later sum.
    static TANDEM_ROWS_INLINE vec mul(vec x, vec y) {
        vec r = _mm_mul_pd(x, y);
        __asm__("" : "+x"(r));
        return r;
    }
    static TANDEM_ROWS_INLINE vec neg(vec x) { return _mm_xor_pd(x, _mm_set1_pd(-0.0)); }
    static TANDEM_ROWS_INLINE vec abs(vec x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }
    static TANDEM_ROWS_INLINE mask not_le(vec x, vec y) { return _mm_cmpnle_pd(x, y); }
    static TANDEM_ROWS_INLINE mask any(mask m1, mask m2) { return _mm_or_pd(m1, m2); }
    static TANDEM_ROWS_INLINE unsigned bits(mask m) { return unsigned(_mm_movemask_pd(m)); }

    // Rows 0 and 1: hi = (h0, h1), lo = (l0, l1).
    static TANDEM_ROWS_INLINE void load_rows(const double* p, vec& hi, vec& lo) {
        vec r0 = _mm_loadu_pd(p), r1 = _mm_loadu_pd(p + 2);
        hi = _mm_unpacklo_pd(r0, r1);
        lo = _mm_unpackhi_pd(r0, r1);
    }
    static TANDEM_ROWS_INLINE void store_rows(double* p, vec hi, vec lo) {
        _mm_storeu_pd(p, _mm_unpacklo_pd(hi, lo));
        _mm_storeu_pd(p + 2, _mm_unpackhi_pd(hi, lo));
    }
};

}  // namespace

void _tandem_rows_contiguous_sse2(tandem_rows_op op, size_t n, const double* a, const double* b,
                                  double* out) {
    contiguous_rows_op<Sse2>(op, n, a, b, out);
}
