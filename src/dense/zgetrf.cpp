// zgetrf.cpp: LU factorisation with partial pivoting of a complex matrix,
// recursive on column halves as getrf.cpp (the coupling of the halves by the
// real kernels on the planes), and the solution of A X = B from its factors.
#include "tandem/tandem_linalg_complex.h"
#include "zlinalg_internal.h"

using namespace tandem_zlinalg;

namespace {

// Column blocks of at most this width are factored column by column (and
// triangular solves with at most this many rows by substitution).
constexpr size_t kLeaf = 16;
// Row blocks of the triangular solves of zgetrs.
constexpr size_t kBlock = 64;

// row_c -= l urow_c for c in [c0, c1): the complex element operations.
inline void row_update(double* row, tandem_complex l, const double* urow, size_t c0, size_t c1) {
    for (size_t c = c0; c < c1; ++c)
        zstore(row + 4 * c,
               tandem_complex_sub(zload(row + 4 * c), tandem_complex_mul(l, zload(urow + 4 * c))));
}

// Exchanges n complex elements of two rows.
inline void swap_zrows(double* x, double* y, size_t n) {
    for (size_t k = 0; k < 4 * n; ++k) {
        const double t = x[k];
        x[k] = y[k];
        y[k] = t;
    }
}

// B = L^-1 B for the unit lower triangle L = M(r0:r0+kb, r0:r0+kb) and
// B = M(r0:r0+kb, c0:c1): recursive halves; at the leaves row i minus
// l_ir * row r for r = r0 .. i-1 in order.
void trsm_unit_lower(ZMat M, size_t r0, size_t kb, size_t c0, size_t c1) {
    if (c1 <= c0) return;
    if (kb > kLeaf) {
        const size_t h = kb / 2;
        trsm_unit_lower(M, r0, h, c0, c1);
        zgemm_acc(-1, kb - h, c1 - c0, h, M.at(r0 + h, r0), M.ld, M.at(r0, c0), M.ld,
                  M.at(r0 + h, c0), M.ld);
        trsm_unit_lower(M, r0 + h, kb - h, c0, c1);
        return;
    }
    for (size_t i = r0 + 1; i < r0 + kb; ++i)
        for (size_t r = r0; r < i; ++r) row_update(M.at(i, 0), M.get(i, r), M.at(r, 0), c0, c1);
}

// Factors columns j0 .. j0+kb-1 of rows j0 .. n-1 column by column; row
// exchanges run over whole rows (LAPACK's laswp).
void factor_leaf(ZMat A, size_t n, size_t j0, size_t kb, int64_t* ipiv, int* info) {
    for (size_t j = j0; j < j0 + kb; ++j) {
        // Pivot: the first element of largest |Re hi| + |Im hi| (binary64
        // sum: a fixed rounding, no overflow beyond what the parts have). A
        // NaN never wins, so a column of NaNs keeps its diagonal.
        size_t p = j;
        double best = std::fabs(A.at(j, j)[0]) + std::fabs(A.at(j, j)[2]);
        for (size_t i = j + 1; i < n; ++i) {
            const double v = std::fabs(A.at(i, j)[0]) + std::fabs(A.at(i, j)[2]);
            if (v > best) {
                best = v;
                p = i;
            }
        }
        ipiv[j] = int64_t(p);
        if (p != j) swap_zrows(A.at(j, 0), A.at(p, 0), n);
        const tandem_complex piv = A.get(j, j);
        if (hi(piv.real) == 0.0 && hi(piv.imag) == 0.0) {
            // Exact zero pivot: the column below is zero too.
            if (*info == 0) *info = int(j + 1);
            continue;
        }
        for (size_t i = j + 1; i < n; ++i) A.set(i, j, tandem_complex_div(A.get(i, j), piv));
        for (size_t i = j + 1; i < n; ++i) row_update(A.at(i, 0), A.get(i, j), A.at(j, 0), j + 1, j0 + kb);
    }
}

// Toledo's recursion as getrf.cpp: left half, the right half's top block by
// the unit lower triangle, the rest minus L21 U12 (complex product on the
// planes), the right half.
void factor_cols(ZMat A, size_t n, size_t j0, size_t kb, int64_t* ipiv, int* info) {
    if (kb <= kLeaf) {
        factor_leaf(A, n, j0, kb, ipiv, info);
        return;
    }
    const size_t h = kb / 2, j1 = j0 + h;
    factor_cols(A, n, j0, h, ipiv, info);
    trsm_unit_lower(A, j0, h, j1, j0 + kb);
    zgemm_acc(-1, n - j1, kb - h, h, A.at(j1, j0), A.ld, A.at(j0, j1), A.ld, A.at(j1, j1), A.ld);
    factor_cols(A, n, j1, kb - h, ipiv, info);
}

}  // namespace

extern "C" int tandem_zgetrf(size_t n, double* a, size_t lda, int64_t* ipiv) {
    int info = 0;
    factor_cols(ZMat{a, lda}, n, 0, n, ipiv, &info);
    return info;
}

extern "C" int tandem_zgetrs(size_t n, size_t nrhs, const double* lu, size_t lda,
                             const int64_t* ipiv, double* b, size_t ldb) {
    if (n == 0 || nrhs == 0) return 0;
    ZMat L{const_cast<double*>(lu), lda}, B{b, ldb};
    for (size_t k = 0; k < n; ++k)
        if (size_t(ipiv[k]) != k) swap_zrows(B.at(k, 0), B.at(size_t(ipiv[k]), 0), nrhs);
    // L Y = P B, blocks of rows top down.
    for (size_t i0 = 0; i0 < n; i0 += kBlock) {
        const size_t ib = n - i0 < kBlock ? n - i0 : kBlock;
        zgemm_acc(-1, ib, nrhs, i0, L.at(i0, 0), L.ld, B.at(0, 0), B.ld, B.at(i0, 0), B.ld);
        for (size_t i = i0 + 1; i < i0 + ib; ++i)
            for (size_t r = i0; r < i; ++r) row_update(B.at(i, 0), L.get(i, r), B.at(r, 0), 0, nrhs);
    }
    // U X = Y, blocks of rows bottom up; the division by u_ii is
    // tandem_complex_div (Smith's method).
    for (size_t i1 = n; i1 > 0;) {
        const size_t ib = i1 < kBlock ? i1 : kBlock;
        const size_t i0 = i1 - ib;
        zgemm_acc(-1, ib, nrhs, n - i1, L.at(i0, i1), L.ld, B.at(i1, 0), B.ld, B.at(i0, 0), B.ld);
        for (size_t i = i1; i-- > i0;) {
            double* row = B.at(i, 0);
            for (size_t r = i + 1; r < i1; ++r) row_update(row, L.get(i, r), B.at(r, 0), 0, nrhs);
            const tandem_complex d = L.get(i, i);
            for (size_t c = 0; c < nrhs; ++c) zstore(row + 4 * c, tandem_complex_div(zload(row + 4 * c), d));
        }
        i1 = i0;
    }
    return 0;
}
