// tandem_rows_avx2.cpp: the row kernels on four lanes (one AVX register),
// compiled for AVX2 through target attributes; called only when the
// processor has it.
#define TANDEM_ROWS_TARGET __attribute__((target("avx2")))
#include "tandem_rows_simd.h"

namespace {

struct Avx2 {
    using vec = __m256d;
    using mask = __m256d;
    static constexpr unsigned width = 4;

    static TANDEM_ROWS_INLINE vec set1(double x) { return _mm256_set1_pd(x); }
    static TANDEM_ROWS_INLINE vec add(vec x, vec y) { return _mm256_add_pd(x, y); }
    static TANDEM_ROWS_INLINE vec sub(vec x, vec y) { return _mm256_sub_pd(x, y); }
    static TANDEM_ROWS_INLINE vec div(vec x, vec y) { return _mm256_div_pd(x, y); }
    // The rounded product, opaque so that it is never fused into a later sum.
    static TANDEM_ROWS_INLINE vec mul(vec x, vec y) {
        vec r = _mm256_mul_pd(x, y);
        __asm__("" : "+x"(r));
        return r;
    }
    static TANDEM_ROWS_INLINE vec neg(vec x) { return _mm256_xor_pd(x, _mm256_set1_pd(-0.0)); }
    static TANDEM_ROWS_INLINE vec abs(vec x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
    static TANDEM_ROWS_INLINE mask not_le(vec x, vec y) { return _mm256_cmp_pd(x, y, _CMP_NLE_UQ); }
    static TANDEM_ROWS_INLINE mask any(mask m1, mask m2) { return _mm256_or_pd(m1, m2); }
    static TANDEM_ROWS_INLINE unsigned bits(mask m) { return unsigned(_mm256_movemask_pd(m)); }

    // Rows 0..3: the unpacks work within 128-bit halves, so hi = (h0, h2,
    // h1, h3) and lo likewise; store_rows undoes the same permutation.
    static TANDEM_ROWS_INLINE void load_rows(const double* p, vec& hi, vec& lo) {
        vec r01 = _mm256_loadu_pd(p), r23 = _mm256_loadu_pd(p + 4);
        hi = _mm256_unpacklo_pd(r01, r23);
        lo = _mm256_unpackhi_pd(r01, r23);
    }
    static TANDEM_ROWS_INLINE void store_rows(double* p, vec hi, vec lo) {
        _mm256_storeu_pd(p, _mm256_unpacklo_pd(hi, lo));
        _mm256_storeu_pd(p + 4, _mm256_unpackhi_pd(hi, lo));
    }
};

}  // namespace

TANDEM_ROWS_TARGET void _tandem_rows_contiguous_avx2(tandem_rows_op op, size_t n, const double* a,
                                                     const double* b, double* out) {
    contiguous_rows_op<Avx2>(op, n, a, b, out);
}
