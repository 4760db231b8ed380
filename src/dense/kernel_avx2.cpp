// kernel_avx2.cpp: the dense micro-kernels on four lanes (one AVX2
// register) without FMA: exact product errors by Dekker's product, as on
// SSE2. Tiles 8 x 2 and 16 x 1. Called only when the processor has AVX2.
#define TANDEM_DENSE_TARGET __attribute__((target("avx2")))
#include "micro_kernel.h"
#include "kernel_avx2_traits.h"

namespace tandem_dense {
KernelInfo kernel_avx2() { return Kernels<Avx2, DekkerLane>::info(); }
}  // namespace tandem_dense
