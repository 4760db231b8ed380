// dgemm64_kernel.h: the binary64 tile kernel of dgemm64_internal.h, written
// once over a vector type. Included by each per-instruction-set file after it
// defines TANDEM_DGEMM64_TARGET (the function target attribute, empty for
// SSE2) and a traits struct V (vec, width, set1, load, store, sub, mul).
// Each lane is one output column and runs c = fl(c - fl(a*b)) per term.
#ifndef TANDEM_DGEMM64_TARGET
#error "define TANDEM_DGEMM64_TARGET before including dgemm64_kernel.h"
#endif

// A product fused into the subtraction would skip its rounding and change
// the bits: contraction is off for this code whatever the file's flags.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <immintrin.h>

#include <cstddef>

#include "dgemm64_internal.h"

#define TANDEM_DGEMM64_INLINE inline __attribute__((always_inline)) TANDEM_DGEMM64_TARGET

namespace {

// MR rows times NV vectors of columns, all held in registers over the kc
// terms: per term NV loads of b, MR broadcasts of a, MR*NV products and
// subtractions.
template <class V, int MR, int NV>
TANDEM_DGEMM64_INLINE void tile64(size_t kc, const double* a, const double* b, double* c,
                                  size_t ldc) {
    using vec = typename V::vec;
    constexpr int W = V::width, NR = NV * W;
    vec acc[MR][NV];
    for (int r = 0; r < MR; ++r)
        for (int v = 0; v < NV; ++v) acc[r][v] = V::load(c + r * ldc + v * W);
    for (size_t k = 0; k < kc; ++k) {
        vec bv[NV];
        for (int v = 0; v < NV; ++v) bv[v] = V::load(b + k * NR + v * W);
        for (int r = 0; r < MR; ++r) {
            const vec ar = V::set1(a[k * MR + r]);
            for (int v = 0; v < NV; ++v) acc[r][v] = V::sub(acc[r][v], V::mul(ar, bv[v]));
        }
    }
    for (int r = 0; r < MR; ++r)
        for (int v = 0; v < NV; ++v) V::store(c + r * ldc + v * W, acc[r][v]);
}

}  // namespace
