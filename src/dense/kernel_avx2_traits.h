// kernel_avx2_traits.h: the vector traits of the AVX2 dense kernels (four
// lanes), shared by the kernels without FMA (kernel_avx2.cpp) and with it
// (kernel_avx2_fma.cpp, which replaces the product error and addf). Include
// after micro_kernel.h, with TANDEM_DENSE_TARGET naming the instruction set.
#pragma once

namespace {

struct Avx2 {
    using vec = __m256d;
    static constexpr int width = 4;
    static TANDEM_DENSE_INLINE vec zero() { return _mm256_setzero_pd(); }
    static TANDEM_DENSE_INLINE vec set1(double x) { return _mm256_set1_pd(x); }
    static TANDEM_DENSE_INLINE vec load(const double* p) { return _mm256_loadu_pd(p); }
    static TANDEM_DENSE_INLINE void store(double* p, vec x) { _mm256_storeu_pd(p, x); }
    static TANDEM_DENSE_INLINE vec add(vec x, vec y) { return _mm256_add_pd(x, y); }
    static TANDEM_DENSE_INLINE vec addf(vec x, vec y) { return add(x, y); }
    static TANDEM_DENSE_INLINE vec sub(vec x, vec y) { return _mm256_sub_pd(x, y); }
    static TANDEM_DENSE_INLINE vec mul(vec x, vec y) { return _mm256_mul_pd(x, y); }
    static TANDEM_DENSE_INLINE vec tiny(vec x, vec T) {
        const vec ax = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
        return _mm256_and_pd(_mm256_cmp_pd(ax, T, _CMP_LT_OQ),
                             _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_NEQ_OQ));
    }
    static TANDEM_DENSE_INLINE vec orv(vec x, vec y) { return _mm256_or_pd(x, y); }
    static TANDEM_DENSE_INLINE bool any(vec m) { return _mm256_movemask_pd(m) != 0; }
    // Rows 0..3, one term: (r0, r2) and (r1, r3) in the two halves, then unpacked.
    static TANDEM_DENSE_INLINE void load_term(const char* p, ptrdiff_t rs, vec& h, vec& l) {
        auto row = [&](int r) { return _mm_loadu_pd(reinterpret_cast<const double*>(p + r * rs)); };
        const vec r02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(row(0)), row(2), 1);
        const vec r13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(row(1)), row(3), 1);
        h = _mm256_unpacklo_pd(r02, r13);  // h(r0) h(r1) h(r2) h(r3)
        l = _mm256_unpackhi_pd(r02, r13);
    }
    // Rows 0..3, terms k and k+1: four 32-byte loads and a 4 x 4 transpose.
    static TANDEM_DENSE_INLINE void load_terms(const char* p, ptrdiff_t rs, vec& h0, vec& l0,
                                               vec& h1, vec& l1) {
        const vec r0 = _mm256_loadu_pd(reinterpret_cast<const double*>(p));
        const vec r1 = _mm256_loadu_pd(reinterpret_cast<const double*>(p + rs));
        const vec r2 = _mm256_loadu_pd(reinterpret_cast<const double*>(p + 2 * rs));
        const vec r3 = _mm256_loadu_pd(reinterpret_cast<const double*>(p + 3 * rs));
        const vec u0 = _mm256_unpacklo_pd(r0, r1);  // h0(r0) h0(r1) h1(r0) h1(r1)
        const vec v0 = _mm256_unpackhi_pd(r0, r1);  // l0(r0) l0(r1) l1(r0) l1(r1)
        const vec u1 = _mm256_unpacklo_pd(r2, r3);
        const vec v1 = _mm256_unpackhi_pd(r2, r3);
        h0 = _mm256_permute2f128_pd(u0, u1, 0x20);
        h1 = _mm256_permute2f128_pd(u0, u1, 0x31);
        l0 = _mm256_permute2f128_pd(v0, v1, 0x20);
        l1 = _mm256_permute2f128_pd(v0, v1, 0x31);
    }
    static TANDEM_DENSE_INLINE vec prod_err(vec x, vec y, vec p) { return dekker_err<Avx2>(x, y, p); }
};

}  // namespace
