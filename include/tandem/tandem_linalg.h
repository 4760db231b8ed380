// tandem_linalg.h: dense double-double factorizations (LAPACK-style) on
// matrices of (hi, lo) pairs, built on the kernels of tandem_dense.h.
//
// Storage. Every matrix here is ROW-MAJOR: element (i, j) of a matrix with
// leading dimension ld is the pair a[2*(i*ld + j)] (high part), a[2*(i*ld + j) + 1]
// (low part); ld >= the number of columns (ld >= 1 when there are none). This
// is the layout of a C-contiguous (m, n) ddouble array or an (m, n, 2) float64
// array. Vectors (tau, w, s) are contiguous pairs. Pivot indices are 0-based.
//
// Determinism. Each routine is a fixed sequence of double-double operations
// (tandem_add, tandem_sub, tandem_mul, tandem_div, tandem_sqrt) and calls of
// the dense kernels, whose summation order is fixed (tandem_dense.h); block
// sizes are constants, so the result bits depend only on the operands and
// the shapes, never on the thread count or the instruction set. Plane
// rotations and row updates y += a x run two (SSE2) or four (AVX2) elements
// per step with the binary64 steps of tandem_mul and tandem_add in every lane
// (no fused multiply-add), a lane that needs a special path sending its step
// to the scalar operations: the bits are those of the scalar operations.
//
// Return value (info). 0 on success; k + 1 > 0 when the routine met the
// condition of its contract at step k (an exact zero pivot, a leading minor
// that is not positive); TANDEM_LINALG_NO_CONVERGENCE when an iteration did
// not converge in its sweep limit; TANDEM_LINALG_NO_MEMORY when scratch
// memory could not be allocated (nothing is then written). NaNs in the input
// propagate to the output; they are not reported through info except where
// a routine says so.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { TANDEM_LINALG_NO_CONVERGENCE = -1, TANDEM_LINALG_NO_MEMORY = -2 };

// LU factorisation with partial pivoting of the n x n matrix A: P A = L U,
// L unit lower triangular (strictly below the diagonal of a), U upper
// (on and above it). Row k was exchanged with row ipiv[k] >= k, in order
// k = 0, 1, ..., n-1. The pivot of column k is the first element of largest
// |high part| on or below the diagonal. Recursive on column halves
// (Toledo): the left half, the right half's top block by substitution with
// the unit lower triangle, the rest of the right half minus L21 U12 by one
// tandem_dense_gemm, then the right half; halves of at most 16 columns are
// factored column by column. Returns k + 1 for the first exactly zero
// U(k, k) (the factorisation is completed; U is singular).
int tandem_getrf(size_t n, double* a, size_t lda, int64_t* ipiv);

// Solves A X = B with the factors of tandem_getrf; B (n x nrhs, row-major,
// leading dimension ldb) is overwritten by X. Both triangular solves are
// blocked (blocks of 64 rows, off-diagonal blocks through tandem_dense_gemm),
// the diagonal blocks by substitution in increasing (forward) and decreasing
// (backward) column order. Does not check for a zero pivot (divides by it).
int tandem_getrs(size_t n, size_t nrhs, const double* lu, size_t lda, const int64_t* ipiv,
                 double* b, size_t ldb);

// Cholesky factorisation A = L L^T of the symmetric positive definite n x n
// matrix A, read from its lower triangle; L overwrites the lower triangle,
// the strict upper triangle is not referenced. Column by column (left
// looking): column j below the diagonal is one tandem_dense_gemv. Returns
// k + 1 when the k-th pivot is not positive (or NaN): A is not positive
// definite (to double-double rounding); columns from k on are then undefined.
int tandem_potrf(size_t n, double* a, size_t lda);

// Householder QR of the m x n matrix A: A = Q R with Q = H_0 H_1 ... H_{k-1},
// k = min(m, n), H_j = I - tau_j v_j v_j^T, v_j(j) = 1, v_j(i < j) = 0 and
// v_j(i > j) stored below the diagonal of column j; R on and above the
// diagonal (LAPACK's geqrf convention). tau has k pairs. The norm of each
// column is tandem_dense_nrm2 (scaled, no overflow); a column that is zero
// below the diagonal gives tau = 0 (H = I). Blocked on two levels: panels
// of 32 columns column by column (each reflector applied by one
// tandem_dense_gemv and row-wise tandem_dense_axpy), the rest of their outer
// block of 64 columns by the panel's compact WY form H_j0 ... H_j0+31 =
// I - V T V^T, the trailing columns by the outer block's (T of 64 from the
// panels' T by T12 = -T1 V1^T V2 T2), each update in three
// tandem_dense_gemm calls. The bits depend only on the operands and shapes.
int tandem_geqrf(size_t m, size_t n, double* a, size_t lda, double* tau);

// Forms the m x n matrix Q (n <= m) with orthonormal columns defined as the
// first n columns of H_0 ... H_{k-1} (k <= n), from the output of
// tandem_geqrf in a (overwritten) and tau (LAPACK's orgqr), blocked as geqrf
// in reverse: outer blocks of 64 reflectors from the last, each applied to
// the columns right of it, then its panels of 32 likewise, each panel's own
// columns reflector by reflector (LAPACK's org2r).
int tandem_orgqr(size_t m, size_t n, size_t k, double* a, size_t lda, const double* tau);

// Eigenvalues (and with want_vectors the eigenvectors) of the symmetric
// n x n matrix A, read from its lower triangle. Householder reduction to
// tridiagonal form (each step one tandem_dense_gemv and a rank-two update by
// tandem_dense_axpy, the matrix kept symmetric to the bit), then the
// implicit QL iteration with Wilkinson's shift, an off-diagonal element being
// negligible below 2^-105 (|d_m| + |d_m+1|); the eigenvectors are Q times the
// accumulated rotations. Backward stable: the residual |A V - V diag(w)| and
// |V^T V - I| are a small multiple of n 2^-104 |A| and n 2^-104. w receives
// the n eigenvalues in ascending order; with want_vectors a is overwritten
// by the orthonormal eigenvectors, column j belonging to w[j] (otherwise a is
// destroyed). Returns TANDEM_LINALG_NO_CONVERGENCE when an eigenvalue takes
// more than 60 QL steps, 0 otherwise (NaN or infinite entries give NaN
// eigenvalues and vectors and info 0).
int tandem_syev(int want_vectors, size_t n, double* a, size_t lda, double* w);

// Thin singular value decomposition A = U diag(s) V^T of the m x n matrix A,
// k = min(m, n): s receives k singular values in decreasing order; u (m x k,
// leading dimension ldu) and vt (k x n, ldvt) the singular vectors with
// orthonormal columns and rows; both may be NULL for values only. a is
// destroyed. After an exact scaling by a power of two (no overflow), A (or
// A^T when m < n) is reduced to bidiagonal form by Householder reflectors
// (gemv and axpy), and the bidiagonal matrix is diagonalised by the
// implicit-shift QR iteration (Golub-Kahan-Reinsch as in LAPACK's bdsqr; an
// off-diagonal element is negligible below 2^-105 of its neighbours); the
// left rotations are accumulated in a k x k matrix and brought to U by one
// tandem_dense_gemm. Backward stable: |A - U S V^T| is a small multiple of
// max(m, n) 2^-104 |A|. Returns TANDEM_LINALG_NO_CONVERGENCE after
// 40 k + 40 sweeps; non-finite entries give NaN values and vectors (info 0).
int tandem_gesvd(size_t m, size_t n, double* a, size_t lda, double* s, double* u, size_t ldu,
                 double* vt, size_t ldvt);

// The same decomposition by one-sided Jacobi (Hestenes) on the columns of A
// (the rows when m < n), rotating while |g_i . g_j| > max(m, n) 2^-105 |g_i|
// |g_j|: slower than tandem_gesvd (about ten times at 400 x 250) but with
// small relative errors in the small singular values of graded matrices. A
// column of U belonging to a zero singular value is zero (the caller
// completes the basis if it needs one). Returns TANDEM_LINALG_NO_CONVERGENCE
// after 60 sweeps.
int tandem_gesvj(size_t m, size_t n, double* a, size_t lda, double* s, double* u, size_t ldu,
                 double* vt, size_t ldvt);

// Eigenvalues (and with want_vectors the right eigenvectors) of the real
// nonsymmetric n x n matrix A (LAPACK's dgeev). Balancing as dgebal 'B'
// (exchanges that isolate eigenvalues, then a diagonal scaling by powers of
// two: exact); a matrix whose largest entry is below 2^-500 (before the
// balancing) or above 2^500 (after it) is scaled by a power of two to a
// largest entry in [1, 2), as dgeev scales, and the eigenvalues back.
// Householder reduction to Hessenberg form (gemv and axpy),
// the Francis double-shift implicit QR iteration (dlahqr: an element of the
// subdiagonal is negligible by the test of Ahues and Tisseur with 2^-105 as
// the unit, exceptional shifts after 10 and 20 steps without deflation, each
// converged 2 x 2 block in the standard form of dlanv2). w = wr + i wi in
// the order of the diagonal of the Schur form; a complex conjugate pair is
// adjacent, the eigenvalue with positive imaginary part first. With vectors:
// the eigenvectors of the quasi-triangular Schur factor by back-substitution
// (dtrevc, the solution scaled down where it would overflow), brought back by
// the Schur vectors (one tandem_dense_gemm) and the balancing, each of unit
// 2-norm (a pair's common norm) with the component of largest modulus of a
// complex vector made real (dgeev's convention). vr (n x n, leading dimension
// ldvr) then holds in column j the vector of a real w_j, and for a pair
// (j, j+1) the real part of the vector of w_j in column j and its imaginary
// part in column j+1 (the vector of w_j+1 is the conjugate). Without vectors
// vr is not referenced and only the active block is updated (the
// eigenvalues may then differ from those with vectors in the last bits, as
// in LAPACK). a is destroyed. Backward stable: |A V - V diag(w)| is a small
// multiple of n 2^-104 |A|. Returns TANDEM_LINALG_NO_CONVERGENCE when one
// eigenvalue (or pair) takes more than 30 max(10, nh) QR steps, nh the order
// of the balanced block (as dlahqr; wr, wi and vr are then undefined); a NaN
// or infinite entry gives NaN eigenvalues and vectors and info 0.
int tandem_geev(int want_vectors, size_t n, double* a, size_t lda, double* wr, double* wi,
                double* vr, size_t ldvr);

// The same for the complex n x n matrix A (LAPACK's zgeev): each element is
// four binary64 numbers, the real part's (hi, lo) then the imaginary part's,
// the layout of tandem_complex; element (i, j) of a matrix with leading
// dimension ld starts at a + 4*(i*ld + j). Complex balancing (zgebal), the
// Hessenberg form by complex Householder reflectors, the single-shift QR
// iteration of zlahqr (real subdiagonal, Wilkinson's shift, the same
// deflation test and iteration limit), the eigenvectors of the triangular
// Schur factor by back-substitution (ztrevc) brought back by the Schur
// vectors (four tandem_dense_gemm on the real and imaginary parts) and the
// balancing; each vector has unit 2-norm and its component of largest
// modulus real (zgeev's convention). w receives n complex eigenvalues, vr
// (n x n, leading dimension ldvr, the same layout) the vectors in its
// columns. Return values and special values as tandem_geev.
int tandem_zgeev(int want_vectors, size_t n, double* a, size_t lda, double* w, double* vr,
                 size_t ldvr);

// Binary64 LU with partial pivoting of the n x n binary64 matrix a (plain
// row-major doubles, not pairs), with the pivot rule of tandem_getrf (the
// first element of largest magnitude, a NaN never chosen). Recursive on
// column halves, the coupling by a binary64 update whose every element takes
// its terms in increasing order as c = fl(c - fl(l * u)), one rounded
// product and one rounded subtraction (never a fused multiply-add), and
// multipliers fl(a_ik / pivot): the bits of the unblocked right-looking
// elimination, the same on every instruction set (SSE2, AVX2; the AVX2 tile
// kernel also where FMA is available) and thread count. Unlike LAPACK's
// dgetrf, whose bits depend on the library build, the processor and the
// threads. Returns k + 1 for the first exactly zero pivot (the
// factorisation is completed).
int tandem_dgetrf64(size_t n, double* a, size_t lda, int64_t* ipiv);

// Solves A X = B in binary64 with the factors of tandem_dgetrf64; B (n x
// nrhs binary64, leading dimension ldb) is overwritten by X. Row i of the
// forward substitution takes l_ir * x_r for r = 0 .. i-1 in order, the
// backward one u_ir * x_r for r = n-1 down to i+1 in order, then divides by
// u_ii;
// columns of B are independent (the same bits one at a time).
int tandem_dgetrs64(size_t n, size_t nrhs, const double* lu, size_t lda, const int64_t* ipiv,
                    double* b, size_t ldb);

// Solves A X = B (A n x n, B n x nrhs, pairs) by the binary64 LU of the high
// parts of A refined in double-double, B overwritten by X; a is not written.
// Per column: x = 0, then repeat r = b - A x, d = LU^-1 hi(r)
// (tandem_dgetrs64), x = x + d (tandem_add). The residual is first that of
// tandem_dense_gemm (the full double-double A; its error, 2^-106 |A||x|,
// would limit x to about cond(A) 2^-106), then, once |d| <= 2^-60 |x| or
// when those corrections stop shrinking below 2^-50 |x|, one summed in three
// levels to about n 2^-159 |A||x| (error-free products and sums, fixed
// order, four lanes): x then converges to double-double accuracy for
// cond(A) up to about 2^47 (measured: 107 to 108.5 bits up to cond 1e14).
// Stop rule (max norms of the column): |d| <= 2^-104 |x| after the update:
// done. From the second correction with a given residual on, |d| >
// |d_prev| / 2: below 2^-50 |x| that is rounding noise (d is dropped; the
// column goes on with the accurate residual, or is done if it uses it
// already), above it the column falls back; so do columns with a non-finite
// d or not done after 16 solves, and all of them when the binary64 LU meets
// an exactly zero pivot. Columns that fall back are solved by tandem_getrf
// and tandem_getrs on a copy of A (their bits exactly). Each column's bits
// depend only on A and that column (not on nrhs, threads or the instruction
// set). NaN or infinite entries take the fallback and give what it gives
// (NaNs and infinities as the elimination spreads them); entries of A or x
// beyond 2^995 keep the double-double residual.
// Returns 0; k + 1 when the fallback's tandem_getrf met an exactly zero
// U(k, k) (A singular; b unchanged); TANDEM_LINALG_NO_MEMORY. When not NULL,
// *refinement_steps receives the largest number of solves a refined column
// took (the first solve counts: 2 means one correction), *fallback_columns
// the number of columns the double-double LU solved.
int tandem_gesv(size_t n, size_t nrhs, const double* a, size_t lda, double* b, size_t ldb,
                int* refinement_steps, size_t* fallback_columns);

#ifdef __cplusplus
}
#endif
