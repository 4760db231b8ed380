// zgeqrf.cpp: Householder QR of a complex matrix with zlarfg's reflectors
// (real diagonal of R), and the explicit Q (zungqr), both unblocked.
#include <new>
#include <vector>

#include "tandem/tandem_linalg_complex.h"
#include "zlinalg_internal.h"

using namespace tandem_zlinalg;

extern "C" int tandem_zgeqrf(size_t m, size_t n, double* a, size_t lda, double* tau) {
    ZMat A{a, lda};
    const size_t k = m < n ? m : n;
    std::vector<double> work;
    try {
        work.resize(zlarf_scratch(n));
    } catch (const std::bad_alloc&) {
        return TANDEM_LINALG_NO_MEMORY;
    }
    for (size_t j = 0; j < k; ++j) {
        tandem beta;
        const tandem_complex t = zlarfg(A.get(j, j), j + 1 < m ? A.at(j + 1, j) : A.at(j, j),
                                        m - j, lda, &beta);
        zstore(tau + 4 * j, t);
        // A(j:, j+1:) = H_j^H A(j:, j+1:), H_j^H = I - conj(tau) v v^H.
        A.set(j, j, zreal(dd(1.0)));
        if (j + 1 < n && (hi(t.real) != 0.0 || hi(t.imag) != 0.0))
            zlarf_left(A, j, m - j, j + 1, n, A.at(j, j), lda, zconj(t), work.data());
        A.set(j, j, zreal(beta));
    }
    return 0;
}

extern "C" int tandem_zungqr(size_t m, size_t n, size_t k, double* a, size_t lda,
                             const double* tau) {
    ZMat A{a, lda};
    std::vector<double> work;
    try {
        work.resize(zlarf_scratch(n));
    } catch (const std::bad_alloc&) {
        return TANDEM_LINALG_NO_MEMORY;
    }
    const tandem_complex zero = zreal(dd(0.0)), one = zreal(dd(1.0));
    // Columns k .. n-1 of the identity.
    for (size_t j = k; j < n; ++j)
        for (size_t l = 0; l < m; ++l) A.set(l, j, l == j ? one : zero);
    // From the last reflector (zung2r): H_i applied to columns i+1.. of rows
    // i.., then column i itself becomes H_i e_i = e_i - tau_i v_i.
    for (size_t i = k; i-- > 0;) {
        const tandem_complex t = zload(tau + 4 * i);
        if (i + 1 < n) {
            A.set(i, i, one);
            if (hi(t.real) != 0.0 || hi(t.imag) != 0.0)
                zlarf_left(A, i, m - i, i + 1, n, A.at(i, i), lda, t, work.data());
        }
        const tandem_complex mt = zneg(t);
        for (size_t l = i + 1; l < m; ++l) A.set(l, i, tandem_complex_mul(mt, A.get(l, i)));
        A.set(i, i, tandem_complex_sub(one, t));
        for (size_t l = 0; l < i; ++l) A.set(l, i, zero);
    }
    return 0;
}
