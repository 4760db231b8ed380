// kernel_avx2_fma.cpp: the dense micro-kernels on four lanes (one AVX2
// register) with the exact product error from one fused multiply-add:
// fma(x, y, -p) is x*y - p rounded once, and that difference is a binary64
// number (the same value Dekker's product gives) whenever no partial product
// underflows, which the framework's tile guard ensures. Tiles 8 x 2 and
// 16 x 1. Called only when the processor has AVX2 and FMA.
#define TANDEM_DENSE_TARGET __attribute__((target("avx2,fma")))
#include "micro_kernel.h"
#include "kernel_avx2_traits.h"

namespace {

// One lane, the product error from one FMA: the dot-product chain.
struct ScalarFma {
    static TANDEM_DENSE_INLINE double addf(double x, double y) {
        return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(x), _mm_set_sd(1.0), _mm_set_sd(y)));
    }
    static TANDEM_DENSE_INLINE double prod_err(double x, double y, double p) {
        return _mm_cvtsd_f64(_mm_fmsub_sd(_mm_set_sd(x), _mm_set_sd(y), _mm_set_sd(p)));
    }
};

// The AVX2 traits with the product error and addf on the multiply-add pipes.
struct Avx2Fma : Avx2 {
    // x + y rounded once, as fma(x, 1, y): the same bits as add, on the
    // multiply-add pipes (Zen 3 has two of each kind).
    static TANDEM_DENSE_INLINE vec addf(vec x, vec y) { return _mm256_fmadd_pd(x, _mm256_set1_pd(1.0), y); }
    static TANDEM_DENSE_INLINE vec prod_err(vec x, vec y, vec p) { return _mm256_fmsub_pd(x, y, p); }
};

}  // namespace

namespace tandem_dense {
KernelInfo kernel_avx2_fma() { return Kernels<Avx2Fma, ScalarFma>::info(); }
}  // namespace tandem_dense
