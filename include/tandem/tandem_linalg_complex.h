// tandem_linalg_complex.h: dense factorizations (LAPACK-style) of complex
// matrices whose parts are double-double values.
//
// Storage. Every matrix here is ROW-MAJOR: element (i, j) of a matrix with
// leading dimension ld (in elements) is the four binary64 numbers
// a[4*(i*ld + j)] .. a[4*(i*ld + j) + 3] = (real high, real low, imaginary
// high, imaginary low), the layout of tandem_complex and of a C-contiguous
// (m, n) cddouble array or an (m, n, 4) float64 array; ld >= the number of
// columns (ld >= 1 when there are none). Complex vectors (tau) are
// contiguous quadruples, real vectors (w, s) contiguous (hi, lo) pairs.
// Pivot indices are 0-based. A^H is the conjugate transpose.
//
// Arithmetic. Every element operation is one of tandem_complex_add, _sub,
// _mul, _div and _abs (tandem_complex.h) or a real double-double operation
// on one part. Sums of products are either calls of the dense kernels of
// tandem_dense.h on the real and imaginary planes (byte strides of 32 per
// element; a complex product C += A B is the four real products
// Re C += Re A Re B, Re C -= Im A Im B, Im C += Re A Im B, Im C += Im A Re B
// in that order), or, in the Householder updates, real axpy steps on the
// rows read as vectors of (hi, lo) pairs (re_0, im_0, re_1, ...): y += a x
// is y += Re a * x, then y += Im a * (i x), each with the bits of
// tandem_mul and tandem_add. Block sizes are constants and every order is
// fixed, so the bits depend only on the operands and the shapes, never on
// the thread count or the instruction set. The reflector code is level 2
// (unblocked); the LU factorisation and solves, and the products with the
// real eigen- and singular vectors, are level 3.
//
// Accuracy, measured against mpmath at 300 bits and in double-double
// (tests/cpp/test_linalg_complex.cpp, tests/python/test_linalg_complex.py)
// on random matrices, complex Hilbert matrices (1/(i+j+1) + i/(i+j+2)) and
// random ones with condition number 10^20: the backward errors |PA - LU|,
// |A - LL^H|, |A - QR|, |AV - V diag(w)|, |A - U S V^H| and the departures
// from unitarity of Q, V, U, V^H are within 1.4 max(m, n) 2^-104 |A| (max
// norms), that is 5.6 max(m, n) units of 2^-106 of |A|, about
// 31.2 - log10 max(m, n) decimal digits; solve |Ax - b| within 0.1 n 2^-104
// |A| |x|.
//
// Return value (info): as tandem_linalg.h (0; k + 1 for the condition of
// the contract at step k; TANDEM_LINALG_NO_CONVERGENCE;
// TANDEM_LINALG_NO_MEMORY, nothing then written). NaNs propagate.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tandem_linalg.h"

#ifdef __cplusplus
extern "C" {
#endif

// LU factorisation with partial pivoting of the complex n x n matrix A:
// P A = L U as tandem_getrf (ipiv, storage, info). The pivot of column k is
// the first element on or below the diagonal of largest |Re hi| + |Im hi|
// (LAPACK's izamax measure: no square root, no overflow, within a factor
// sqrt 2 of the modulus); multipliers by tandem_complex_div. Recursive on
// column halves as tandem_getrf, the coupling through the real kernels.
// Returns k + 1 for the first U(k, k) whose both high parts are zero.
int tandem_zgetrf(size_t n, double* a, size_t lda, int64_t* ipiv);

// Solves A X = B with the factors of tandem_zgetrf; B (n x nrhs, leading
// dimension ldb) is overwritten by X. Blocked triangular solves (blocks of
// 64 rows, the off-diagonal blocks through the real kernels), substitution
// within a block; divides by U(k, k) without checking it.
int tandem_zgetrs(size_t n, size_t nrhs, const double* lu, size_t lda, const int64_t* ipiv,
                  double* b, size_t ldb);

// Cholesky factorisation A = L L^H of the Hermitian positive definite n x n
// matrix A read from its lower triangle (the imaginary parts of the diagonal
// are ignored, as LAPACK does); L overwrites the lower triangle with a real
// positive diagonal (imaginary parts +0), the strict upper triangle is not
// referenced. Left looking: column j below the diagonal is four real
// tandem_dense_gemv on the planes. Returns k + 1 when the k-th pivot is not
// positive or not finite.
int tandem_zpotrf(size_t n, double* a, size_t lda);

// Householder QR of the complex m x n matrix A: A = Q R, Q = H_0 ... H_{k-1},
// k = min(m, n), H_j = I - tau_j v_j v_j^H with v_j(j) = 1, v_j(i > j)
// stored below the diagonal of column j and tau (k complex elements),
// LAPACK's zgeqrf with zlarfg's convention: H_j^H x = beta e_0 with beta
// REAL, beta = -sign(Re x_0) |x|, so that R's diagonal is real (a column
// with a real x_0 and a zero tail gives tau = 0, H = I; a lone complex x_0,
// as in the last column of a square matrix, gives the reflector that makes
// it real). Unblocked: each H_j^H is applied as u = v^H C and C -= (t v) u
// (t = conj(tau)) by the real axpy steps on the pair rows.
int tandem_zgeqrf(size_t m, size_t n, double* a, size_t lda, double* tau);

// Forms the m x n matrix Q (n <= m) with orthonormal columns, the first n
// columns of H_0 ... H_{k-1} (k <= n), from the output of tandem_zgeqrf in a
// (overwritten) and tau (LAPACK's zungqr, unblocked as zung2r).
int tandem_zungqr(size_t m, size_t n, size_t k, double* a, size_t lda, const double* tau);

// Eigenvalues (and with want_vectors the eigenvectors) of the Hermitian
// n x n matrix A read from its lower triangle (the imaginary parts of the
// diagonal are ignored). A = Q T Q^H by the complex Householder reflectors
// of zlarfg (LAPACK's zhetrd): each subdiagonal element comes out as a real
// beta, the last one by a reflector of length one, so T is REAL symmetric
// tridiagonal (the diagonal phases are part of the reflectors); the trailing
// block is kept Hermitian to the bit. T goes to tandem_syev, whose own
// reduction leaves a tridiagonal matrix unchanged (every reflector has a
// zero tail: tau = 0), so the eigenvalues are those of its implicit QL
// iteration on T; the eigenvectors are Q Z, Z the real eigenvectors of T,
// by two real tandem_dense_gemm. w receives the n eigenvalues (real pairs)
// in ascending order; with want_vectors a is overwritten by the unitary
// eigenvector matrix, column j belonging to w[j] (otherwise a is destroyed).
// Non-finite entries give NaN values and vectors (info 0); returns
// TANDEM_LINALG_NO_CONVERGENCE as tandem_syev.
int tandem_zheev(int want_vectors, size_t n, double* a, size_t lda, double* w);

// Thin singular value decomposition A = U diag(s) V^H of the complex m x n
// matrix A, k = min(m, n): s receives k real singular values (pairs) in
// decreasing order, u (m x k, ldu) and vh (k x n, ldvh) the complex singular
// vectors with orthonormal columns and rows; both may be NULL for values
// only. a is destroyed. A (or A^H when m < n) = Q B P^H by complex
// Householder reflectors on the left (columns) and the right (rows) with
// zlarfg's convention (LAPACK's zgebrd), so the bidiagonal B is REAL; B goes
// to tandem_gesvd, whose own bidiagonalisation leaves B unchanged (zero
// tails), so the singular values are those of its bidiagonal QR iteration;
// U = Q U_B and V^H = V_B^T P^H by real tandem_dense_gemm on the planes.
// Non-finite entries give NaN values and vectors (info 0); returns
// TANDEM_LINALG_NO_CONVERGENCE as tandem_gesvd.
int tandem_zgesvd(size_t m, size_t n, double* a, size_t lda, double* s, double* u, size_t ldu,
                  double* vh, size_t ldvh);

#ifdef __cplusplus
}
#endif
