// dgemm64_sse2.cpp: the binary64 tile kernel on two lanes (SSE2), 4 x 4
// tiles (eight accumulators, two vectors of b, one broadcast).
#define TANDEM_DGEMM64_TARGET
#include "dgemm64_kernel.h"
#include "residual3_kernel.h"

namespace {

struct Sse2 {
    using vec = __m128d;
    static constexpr int width = 2;
    static TANDEM_DGEMM64_INLINE vec set1(double x) { return _mm_set1_pd(x); }
    static TANDEM_DGEMM64_INLINE vec load(const double* p) { return _mm_loadu_pd(p); }
    static TANDEM_DGEMM64_INLINE void store(double* p, vec x) { _mm_storeu_pd(p, x); }
    static TANDEM_DGEMM64_INLINE vec sub(vec x, vec y) { return _mm_sub_pd(x, y); }
    static TANDEM_DGEMM64_INLINE vec mul(vec x, vec y) { return _mm_mul_pd(x, y); }
};

void tile_4x4(size_t kc, const double* a, const double* b, double* c, size_t ldc) {
    tile64<Sse2, 4, 2>(kc, a, b, c, ldc);
}

}  // namespace

tandem_dgemm64::Kernel64 tandem_dgemm64::kernel64_sse2() { return {tile_4x4, 4, 4, residual3_row}; }
