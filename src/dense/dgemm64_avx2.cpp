// dgemm64_avx2.cpp: the binary64 tile kernel on four lanes (AVX2, no FMA),
// 6 x 8 tiles (twelve accumulators, two vectors of b, one broadcast): per
// term twelve products and twelve subtractions, which Zen 3 issues on its
// separate multiply and add pipes. Called only when the processor has AVX2.
#define TANDEM_DGEMM64_TARGET __attribute__((target("avx2")))
#include "dgemm64_kernel.h"
#include "residual3_kernel.h"

namespace {

struct Avx2 {
    using vec = __m256d;
    static constexpr int width = 4;
    static TANDEM_DGEMM64_INLINE vec set1(double x) { return _mm256_set1_pd(x); }
    static TANDEM_DGEMM64_INLINE vec load(const double* p) { return _mm256_loadu_pd(p); }
    static TANDEM_DGEMM64_INLINE void store(double* p, vec x) { _mm256_storeu_pd(p, x); }
    static TANDEM_DGEMM64_INLINE vec sub(vec x, vec y) { return _mm256_sub_pd(x, y); }
    static TANDEM_DGEMM64_INLINE vec mul(vec x, vec y) { return _mm256_mul_pd(x, y); }
};

TANDEM_DGEMM64_TARGET void tile_6x8(size_t kc, const double* a, const double* b, double* c,
                                    size_t ldc) {
    tile64<Avx2, 6, 2>(kc, a, b, c, ldc);
}

}  // namespace

tandem_dgemm64::Kernel64 tandem_dgemm64::kernel64_avx2() { return {tile_6x8, 6, 8, residual3_row}; }
