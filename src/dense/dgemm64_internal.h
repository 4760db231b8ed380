// dgemm64_internal.h: the binary64 matrix update C -= A B that the binary64
// LU (dgetrf64.cpp) is built on, and its per-instruction-set micro-kernels.
//
// Order, the contract that fixes the bits: every element is updated by
//   for k = 0, 1, ..., K-1:   c = fl(c - fl(a_ik * b_kj))
// one rounded product and one rounded subtraction per term (never a fused
// multiply-add), in increasing k, the value of c carried from one block of
// terms to the next through memory. This is exactly the rank-one update of
// the textbook elimination, so any blocking, any tile shape, any number of
// threads (which split the output, never a sum) and any instruction set
// (lanes are output columns j, never terms k) give the same bits.
#pragma once

#include <cstddef>

namespace tandem_dgemm64 {

// The packed operands of one micro-tile: a[k*mr + r] (mr rows of A over kc
// terms) and b[k*nr + c] (nr columns of B). The tile of C is updated in
// place: c[r*ldc + col] for r < mr, col < nr.
typedef void (*tile_kernel)(size_t kc, const double* a, const double* b, double* c, size_t ldc);

// One row of the residual of the refined solve (residual3_kernel.h): b - a x
// for the row a (n pairs), x given as its split negation xs.
typedef double (*residual_row)(size_t n, const double* a, const double* xs, double bh,
                               double bl);

struct Kernel64 {
    tile_kernel kernel;
    size_t mr, nr;
    residual_row residual;
};

Kernel64 kernel64_sse2();
Kernel64 kernel64_avx2();
// The kernel of the instruction set tandem_dense_get_isa() names; the
// AVX2-with-FMA setting runs the AVX2 kernel (no product is ever fused).
Kernel64 current_kernel64();

// C (m x n) -= A (m x k) B (k x n), all row-major binary64 with leading
// dimensions lda, ldb, ldc (in elements), in the order above. C must not
// overlap A or B.
void gemm_minus(size_t m, size_t n, size_t k, const double* a, size_t lda, const double* b,
                size_t ldb, double* c, size_t ldc);

}  // namespace tandem_dgemm64
