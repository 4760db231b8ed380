// zheev.cpp: eigenvalues and eigenvectors of a Hermitian matrix: reduction
// to real symmetric tridiagonal form by complex Householder reflectors
// (LAPACK's zhetrd with zlarfg), the real tridiagonal eigenproblem by
// tandem_syev, and the back-transformation by real products on the planes.
#include <new>
#include <vector>

#include "tandem/tandem_linalg_complex.h"
#include "tandem/tandem_utils.h"
#include "zlinalg_internal.h"

using namespace tandem_zlinalg;

namespace {

inline bool nonzero(tandem_complex z) { return hi(z.real) != 0.0 || hi(z.imag) != 0.0; }

// A = Q T Q^H, Q = H_0 ... H_{n-2}; H_k acts on the indices k+1 .. n-1, its
// v (v_0 = 1 implicit) below the subdiagonal of column k, tau_k in tau.
// T: d (the real diagonal) and e (the real subdiagonal, the betas of
// zlarfg). The trailing block becomes H^H A22 H = A22 - v w^H - w v^H with
// x = tau A22 v and w = x - (tau/2)(x^H v) v (zhetd2); its lower triangle is
// updated by real axpy on the pair rows (zaxpy_rows), then copied conjugated to the
// upper one and the diagonal made real, so the block stays Hermitian to
// the bit.
void tridiagonalise(ZMat A, size_t n, double* d, double* e, double* tau, double* v, double* x,
                    double* y) {
    for (size_t k = 0; k + 1 < n; ++k) {
        const size_t len = n - k - 1;
        tandem beta;
        const tandem_complex t =
            zlarfg(A.get(k + 1, k), len > 1 ? A.at(k + 2, k) : A.at(k + 1, k), len, A.ld, &beta);
        zstore(tau + 4 * k, t);
        store(d + 2 * k, load(A.at(k, k)));
        store(e + 2 * k, beta);
        A.set(k + 1, k, zreal(beta));
        if (!nonzero(t)) continue;
        zstore(v, zreal(dd(1.0)));
        for (size_t i = 1; i < len; ++i) zstore(v + 4 * i, A.get(k + 1 + i, k));
        // x = A22 v: Re = Re A Re v - Im A Im v, Im = Re A Im v + Im A Re v,
        // four real gemv on the planes.
        const ptrdiff_t rs = A.row_stride();
        const double* a22 = A.at(k + 1, k + 1);
        tandem_dense_gemv(TANDEM_NO_TRANS, len, len, kOne, a22, rs, kZElem, v, kZElem, kZero, x,
                          kZElem);
        tandem_dense_gemv(TANDEM_NO_TRANS, len, len, kMinusOne, a22 + 2, rs, kZElem, v + 2, kZElem,
                          kOne, x, kZElem);
        tandem_dense_gemv(TANDEM_NO_TRANS, len, len, kOne, a22, rs, kZElem, v + 2, kZElem, kZero,
                          x + 2, kZElem);
        tandem_dense_gemv(TANDEM_NO_TRANS, len, len, kOne, a22 + 2, rs, kZElem, v, kZElem, kOne,
                          x + 2, kZElem);
        // x = tau x; alpha = -(tau/2) (x^H v); w = x + alpha v (in x).
        tandem_complex xv = zreal(dd(0.0));
        for (size_t i = 0; i < len; ++i) {
            const tandem_complex xi = tandem_complex_mul(t, zload(x + 4 * i));
            zstore(x + 4 * i, xi);
            xv = tandem_complex_add(xv, tandem_complex_mul(zconj(xi), zload(v + 4 * i)));
        }
        const tandem_complex alpha = tandem_complex_mul(zscale(dd(-0.5), t), xv);
        zaxpy(len, alpha, v, 1, x, 1);
        // Lower triangle of A22 -= v w^H + w v^H, row by row: row i gets
        // -v_i conj(w) and -w_i conj(v) on its first i + 1 elements.
        double* cw = y;
        double* icw = y + 4 * len;
        double* cv = y + 8 * len;
        double* icv = y + 12 * len;
        rotations_of(len, x, 1, nullptr, cw, icw);
        rotations_of(len, v, 1, nullptr, cv, icv);
        for (size_t i = 0; i < len; ++i) {
            double* row = A.at(k + 1 + i, k + 1);
            zaxpy_rows(i + 1, zneg(zload(v + 4 * i)), cw, icw, row);
            zaxpy_rows(i + 1, zneg(zload(x + 4 * i)), cv, icv, row);
        }
        for (size_t i = k + 1; i < n; ++i) {
            store(A.im(i, i), dd(0.0));
            for (size_t j = k + 1; j < i; ++j) A.set(j, i, zconj(A.get(i, j)));
        }
    }
    store(d + 2 * (n - 1), load(A.at(n - 1, n - 1)));
    store(e + 2 * (n - 1), dd(0.0));
}

// Q = H_0 ... H_{n-2} into Z (n x n): Q = diag(1, Q'), Q' the (n-1) x (n-1)
// matrix of tandem_zungqr on the reflectors (column k of A from row k+1 is
// column k of the submatrix from row k; LAPACK's zungtr). sub: (n-1)^2
// elements of scratch.
int form_q(ZMat A, size_t n, const double* tau, ZMat Z, double* sub) {
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) Z.set(i, j, zreal(dd(i == j ? 1.0 : 0.0)));
    if (n < 2) return 0;
    const size_t s = n - 1;
    ZMat S{sub, s};
    for (size_t i = 0; i < s; ++i)
        for (size_t j = 0; j < s; ++j) S.set(i, j, A.get(i + 1, j));
    if (int r = tandem_zungqr(s, s, s, sub, s, tau)) return r;
    for (size_t i = 0; i < s; ++i)
        for (size_t j = 0; j < s; ++j) Z.set(i + 1, j + 1, S.get(i, j));
    return 0;
}

}  // namespace

extern "C" int tandem_zheev(int want_vectors, size_t n, double* a, size_t lda, double* w) {
    ZMat A{a, lda};
    if (n == 0) return 0;
    std::vector<double> d, e, tau, v, x, y, t, q, sub;
    try {
        d.resize(2 * n);
        e.resize(2 * n);
        tau.resize(4 * n);
        v.resize(4 * n);
        x.resize(zlarf_scratch(n));
        y.resize(16 * n);
        t.assign(2 * n * n, 0.0);
        if (want_vectors) {
            q.resize(4 * n * n);
            sub.resize(4 * n * n);
        }
    } catch (const std::bad_alloc&) {
        return TANDEM_LINALG_NO_MEMORY;
    }
    // The full Hermitian matrix from the lower triangle (real diagonal); a
    // non-finite entry makes every eigenvalue and vector NaN.
    bool finite = true;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (!zfinite(A.at(i, j))) finite = false;
            A.set(j, i, zconj(A.get(i, j)));
        }
        if (!std::isfinite(A.at(i, i)[0])) finite = false;
        store(A.im(i, i), dd(0.0));
    }
    if (!finite) {
        const tandem nan = dd(_tandem_qnan());
        for (size_t i = 0; i < n; ++i) {
            store(w + 2 * i, nan);
            for (size_t j = 0; j < n; ++j) A.set(i, j, {nan, nan});
        }
        return 0;
    }
    tridiagonalise(A, n, d.data(), e.data(), tau.data(), v.data(), x.data(), y.data());
    // The real tridiagonal T (lower triangle) to tandem_syev.
    tandem_linalg::Mat T{t.data(), n};
    for (size_t i = 0; i < n; ++i) {
        T.set(i, i, load(&d[2 * i]));
        if (i + 1 < n) T.set(i + 1, i, load(&e[2 * i]));
    }
    const int info = tandem_syev(want_vectors, n, t.data(), n, w);
    if (info == TANDEM_LINALG_NO_MEMORY || !want_vectors) return info;
    ZMat Q{q.data(), n};
    if (int r = form_q(A, n, tau.data(), Q, sub.data())) return r;
    // V = Q Z: Re V = Re Q Z, Im V = Im Q Z (Z real, n x n pairs).
    const ptrdiff_t rq = Q.row_stride(), rz = ptrdiff_t(n) * kElem, rv = A.row_stride();
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, n, n, n, kOne, q.data(), rq, kZElem, t.data(),
                      rz, kElem, kZero, a, rv, kZElem);
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, n, n, n, kOne, q.data() + 2, rq, kZElem,
                      t.data(), rz, kElem, kZero, a + 2, rv, kZElem);
    return info;
}
