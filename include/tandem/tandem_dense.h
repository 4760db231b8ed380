// tandem_dense.h: dense double-double kernels (BLAS levels 1 to 3) on
// matrices and vectors of (hi, lo) pairs.
//
// Storage. An element is two binary64 numbers, the high part at the lower
// address and the low part 8 bytes above it: one row of an (N, 2) float64
// array, one twin::float128, one ddouble array element. A matrix is given by
// the address of element (0, 0) and two byte strides: element (i, j) starts at
// data + i*row_stride + j*col_stride. Strides may be any multiple of 8,
// negative or zero, so any NumPy view (transposed, sliced, reversed,
// broadcast) is described without a copy. Outputs must not overlap inputs,
// except where a function says so.
//
// Summation order, the contract that fixes the bits. Every reduction below
// (an element of a matrix product, a dot product, asum, nrm2) takes its terms
// k = 0, 1, ..., K-1 strictly in order, in groups of 4 consecutive terms
// (the last group may be shorter). Group g is summed by a double-double
// accumulator (S, s) started at (+0, +0):
//
//   term k = x_k * y_k:  p = fl(xhi*yhi), e = xhi*yhi - p exactly,
//                        q = e + (fl(xhi*ylo) + fl(xlo*yhi))
//                        (the product of the low parts, below 2^-106 of
//                        |x_k*y_k|, is not formed)
//   (S, t) = TwoSum(S, p)      Knuth's two-sum: S + t = S_old + p exactly
//   s = s + (t + q)
//
// then (S, s) = FastTwoSum(S, s) (exact renormalisation), and the group sum
// is added to total number g mod 4, (T_j, tau_j), started at (+0, +0), by
// the steps of tandem_add. The result is (T_0 + T_1) + (T_2 + T_3), each +
// by the steps of tandem_add; K = 0 gives (+0, +0). The high parts of a
// group are added without error; the four interleaved totals keep each
// running sum near a quarter of the whole, as the previous 8-way dot product
// did, so the roundings, each of order 2^-106 of the running sum, stay small.
// Measured against exact rational sums and MPFR on exact inputs
// (docs/performance.md, tests/cpp/test_dense.cpp), every element is within
// 1 unit of 2^-106 * (|A||B|)_ij for 40 <= K <= 1000 on random matrices and
// on matrices with rows and columns scaled by powers up to 2^+-40 (0.73 at
// K = 40, 0.52 at 100, 0.3-0.4 from 300 to 1000). Below K = 40 the few
// products' own errors (the rounding of q, up to 2 units of |x_k*y_k|) are
// not averaged out: up to 3 units at K <= 8 (the previous loop: up to 1.9).
// Entries spread individually over 2^+-20, where one product can outweigh
// the rest of its sum by 2^40, give up to about 5 units.
//
// Nothing else enters the order: it is the same for every blocking, every
// instruction set (SSE2, AVX2, AVX2 with FMA, chosen at run time) and every
// number of threads, so the result bits depend only on the operands and the
// shapes. Threads split the set of output elements, never a sum. Internally
// the exact error e is a fused multiply-add on processors with FMA and
// Dekker's product with Veltkamp's split elsewhere; the two are equal
// whenever no partial product underflows and nothing overflows, and output
// tiles whose factors could underflow, or elements whose fast result is not
// finite, are recomputed by one careful scalar path with the scaled error
// product of tandem_mul, which every instruction set shares.
//
// Special values. A term whose product of high parts is infinite or NaN
// enters as (p, +0); once S is infinite or NaN the remaining high-part
// products are added to it in plain binary64 and the result is (S, +0), so
// infinities and NaNs propagate as in a plain triple loop (inf - inf and
// NaN give a NaN of free sign and payload). A sum that overflows is
// (+-inf, +0). The floating-point exception flags are not meaningful.
//
// Scaling. gemm, gemv: C = alpha*op(A)*op(B) + beta*C elementwise as
// tandem_add(tandem_mul(alpha, R), tandem_mul(beta, C)), where R is the
// accumulated sum; alpha = 1 uses R itself, and beta = 0 ignores C (NaNs in
// C included), as BLAS does.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { TANDEM_NO_TRANS = 0, TANDEM_TRANS = 1 } tandem_trans;

// The instruction sets of the dense micro-kernels.
typedef enum {
    TANDEM_DENSE_SSE2 = 0,
    TANDEM_DENSE_AVX2 = 1,
    TANDEM_DENSE_AVX2_FMA = 2
} tandem_dense_isa;

// C (m x n) = alpha * op(A) * op(B) + beta * C, op(X) = X or its transpose.
// op(A) is m x k, op(B) is k x n; A is stored m x k (k x m if transposed),
// B k x n (n x k if transposed). alpha and beta are (hi, lo) pairs.
void tandem_dense_gemm(tandem_trans trans_a, tandem_trans trans_b, size_t m, size_t n, size_t k,
                       const double alpha[2], const void* a, ptrdiff_t a_row_stride,
                       ptrdiff_t a_col_stride, const void* b, ptrdiff_t b_row_stride,
                       ptrdiff_t b_col_stride, const double beta[2], void* c,
                       ptrdiff_t c_row_stride, ptrdiff_t c_col_stride);

// C (m x n) = alpha * op(A) * op(B) + beta * C on complex elements (re.hi, re.lo, im.hi, im.lo;
// 32 bytes) with gemm's byte strides, op(X) = X or X^T, conjugated when conj_x != 0; alpha and
// beta complex, null meaning 1 and 0. The order is fixed (src/dense/zgemm.cpp): per part two
// gemm calls on the planes, Re = Ar Br then += -s_a s_b Ai Bi, Im = s_b Ar Bi then += s_a Ai Br
// (s_x = -1 when conjugated), then alpha and beta elementwise; independent of threads and ISA.
void tandem_dense_zgemm(tandem_trans trans_a, tandem_trans trans_b, int conj_a, int conj_b,
                        size_t m, size_t n, size_t k, const double* alpha, const void* a,
                        ptrdiff_t a_row_stride, ptrdiff_t a_col_stride, const void* b,
                        ptrdiff_t b_row_stride, ptrdiff_t b_col_stride, const double* beta,
                        void* c, ptrdiff_t c_row_stride, ptrdiff_t c_col_stride);

// y (m) = alpha * op(A) * x + beta * y, op(A) m x n; the same order as gemm
// with one column. x and y are vectors with byte strides.
void tandem_dense_gemv(tandem_trans trans_a, size_t m, size_t n, const double alpha[2],
                       const void* a, ptrdiff_t a_row_stride, ptrdiff_t a_col_stride,
                       const void* x, ptrdiff_t x_stride, const double beta[2], void* y,
                       ptrdiff_t y_stride);

// out = sum_k x_k * y_k in the order above.
void tandem_dense_dot(size_t n, const void* x, ptrdiff_t x_stride, const void* y,
                      ptrdiff_t y_stride, double out[2]);

// y_k = tandem_add(tandem_mul(alpha, x_k), y_k): the bits of the scalar
// operations. y may be x itself.
void tandem_dense_axpy(size_t n, const double alpha[2], const void* x, ptrdiff_t x_stride,
                       void* y, ptrdiff_t y_stride);

// x_k = tandem_mul(alpha, x_k).
void tandem_dense_scal(size_t n, const double alpha[2], void* x, ptrdiff_t x_stride);

// out = sum_k |x_k| in the order above (terms |x_k| enter as p = |xhi|,
// q = +-xlo with the sign of xhi).
void tandem_dense_asum(size_t n, const void* x, ptrdiff_t x_stride, double out[2]);

// out = sqrt(sum_k x_k^2): the elements are scaled by the power of two
// 2^-E nearest below the largest |xhi| (exact, no overflow or underflow of
// the squares that matter), summed in the order above, the square root taken
// with tandem_sqrt and scaled back. Any NaN gives NaN, else any infinity +inf.
void tandem_dense_nrm2(size_t n, const void* x, ptrdiff_t x_stride, double out[2]);

// Number of threads the level-3 and level-2 kernels use. The default is the
// environment variable TANDEM_NUM_THREADS when it holds a positive integer,
// else the number of processors this process may run on (sched_getaffinity).
// set_num_threads(n) with n >= 1 sets it, n <= 0 restores the default. The
// count never changes a result bit.
void tandem_dense_set_num_threads(int n);
int tandem_dense_get_num_threads(void);

// 1 when the processor runs the micro-kernel of that instruction set.
int tandem_dense_isa_available(tandem_dense_isa isa);
// The micro-kernel in use: the best available unless forced below.
tandem_dense_isa tandem_dense_get_isa(void);
// Forces a micro-kernel (tests, benchmarks). Returns 0, or -1 and changes
// nothing when the processor cannot run it.
int tandem_dense_set_isa(tandem_dense_isa isa);

#ifdef __cplusplus
}
#endif
