// zpotrf.cpp: Cholesky factorisation A = L L^H of a Hermitian positive
// definite complex matrix (left looking, real kernels on the planes).
#include "tandem/tandem_linalg_complex.h"
#include "zlinalg_internal.h"

using namespace tandem_zlinalg;

extern "C" int tandem_zpotrf(size_t n, double* a, size_t lda) {
    ZMat A{a, lda};
    const ptrdiff_t rs = A.row_stride();
    for (size_t j = 0; j < n; ++j) {
        // d = Re a_jj - sum_k |l_jk|^2: row j of L is 2j consecutive real
        // pairs (re, im, re, im, ...), one dot in the fixed order.
        double s[2];
        tandem_dense_dot(2 * j, A.at(j, 0), kElem, A.at(j, 0), kElem, s);
        const tandem d = tandem_sub(load(A.at(j, j)), load(s));
        if (!(hi(d) > 0.0) || !std::isfinite(hi(d))) return int(j + 1);
        const tandem ljj = tandem_sqrt(d);
        A.set(j, j, zreal(ljj));
        if (j + 1 == n) break;
        // Column j below the diagonal: (A(j+1:, j) - L(j+1:, 0:j) L(j, 0:j)^H) / l_jj,
        // Re -= Re L Re l + Im L Im l, Im -= Im L Re l - Re L Im l.
        if (j > 0) {
            const size_t m = n - j - 1;
            double* c = A.at(j + 1, j);
            const double* L = A.at(j + 1, 0);
            const double* l = A.at(j, 0);
            tandem_dense_gemv(TANDEM_NO_TRANS, m, j, kMinusOne, L, rs, kZElem, l, kZElem, kOne, c,
                              rs);
            tandem_dense_gemv(TANDEM_NO_TRANS, m, j, kMinusOne, L + 2, rs, kZElem, l + 2, kZElem,
                              kOne, c, rs);
            tandem_dense_gemv(TANDEM_NO_TRANS, m, j, kMinusOne, L + 2, rs, kZElem, l, kZElem, kOne,
                              c + 2, rs);
            tandem_dense_gemv(TANDEM_NO_TRANS, m, j, kOne, L, rs, kZElem, l + 2, kZElem, kOne, c + 2,
                              rs);
        }
        for (size_t i = j + 1; i < n; ++i) {
            const tandem_complex v = A.get(i, j);
            A.set(i, j, {tandem_div(v.real, ljj), tandem_div(v.imag, ljj)});
        }
    }
    return 0;
}
