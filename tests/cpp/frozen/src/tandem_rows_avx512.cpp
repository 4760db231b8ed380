// tandem_rows_avx512.cpp: the row kernels on eight lanes (one AVX-512
// register), compiled for AVX-512F through target attributes; called only
// when the processor and the operating system support it.
#define TANDEM_ROWS_TARGET __attribute__((target("avx512f")))
#include "tandem_rows_simd.h"

namespace {

struct Avx512 {
    using vec = __m512d;
    using mask = __mmask8;
    static constexpr unsigned width = 8;

    static TANDEM_ROWS_INLINE vec set1(double x) { return _mm512_set1_pd(x); }
    static TANDEM_ROWS_INLINE vec add(vec x, vec y) { return _mm512_add_pd(x, y); }
    static TANDEM_ROWS_INLINE vec sub(vec x, vec y) { return _mm512_sub_pd(x, y); }
    static TANDEM_ROWS_INLINE vec div(vec x, vec y) { return _mm512_div_pd(x, y); }
    // The rounded product, opaque so that it is never fused into a later sum.
    static TANDEM_ROWS_INLINE vec mul(vec x, vec y) {
        vec r = _mm512_mul_pd(x, y);
        __asm__("" : "+v"(r));
        return r;
    }
    // AVX-512F has no floating-point logic instructions; the sign bit is
    // flipped or cleared with the integer ones.
    static TANDEM_ROWS_INLINE vec neg(vec x) {
        const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
        return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(x), sign));
    }
    static TANDEM_ROWS_INLINE vec abs(vec x) { return _mm512_abs_pd(x); }
    static TANDEM_ROWS_INLINE mask not_le(vec x, vec y) {
        return _mm512_cmp_pd_mask(x, y, _CMP_NLE_UQ);
    }
    static TANDEM_ROWS_INLINE mask any(mask m1, mask m2) { return mask(m1 | m2); }
    static TANDEM_ROWS_INLINE unsigned bits(mask m) { return unsigned(m); }

    // Rows 0..7: the unpacks work within 128-bit quarters, so hi = (h0, h4,
    // h1, h5, h2, h6, h3, h7) and lo likewise; store_rows undoes the same
    // permutation. (The all-lanes zero-masking forms compile to the plain
    // unpacks; the unmasked intrinsics trip GCC's uninitialised-value
    // warning inside its own header.)
    static TANDEM_ROWS_INLINE vec unpacklo(vec x, vec y) {
        return _mm512_maskz_unpacklo_pd(0xff, x, y);
    }
    static TANDEM_ROWS_INLINE vec unpackhi(vec x, vec y) {
        return _mm512_maskz_unpackhi_pd(0xff, x, y);
    }
    static TANDEM_ROWS_INLINE void load_rows(const double* p, vec& hi, vec& lo) {
        vec r0 = _mm512_loadu_pd(p), r4 = _mm512_loadu_pd(p + 8);
        hi = unpacklo(r0, r4);
        lo = unpackhi(r0, r4);
    }
    static TANDEM_ROWS_INLINE void store_rows(double* p, vec hi, vec lo) {
        _mm512_storeu_pd(p, unpacklo(hi, lo));
        _mm512_storeu_pd(p + 8, unpackhi(hi, lo));
    }
};

}  // namespace

TANDEM_ROWS_TARGET void _tandem_rows_contiguous_avx512f(tandem_rows_op op, size_t n,
                                                        const double* a, const double* b,
                                                        double* out) {
    contiguous_rows_op<Avx512>(op, n, a, b, out);
}
