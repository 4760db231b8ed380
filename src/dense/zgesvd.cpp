// zgesvd.cpp: thin singular value decomposition of a complex matrix: complex
// Householder bidiagonalisation to a REAL bidiagonal matrix (LAPACK's zgebrd
// with zlarfg), the real bidiagonal SVD by tandem_gesvd, and the singular
// vectors by real products on the planes.
#include <new>
#include <vector>

#include "tandem/tandem_linalg_complex.h"
#include "tandem/tandem_utils.h"
#include "zlinalg_internal.h"

using namespace tandem_zlinalg;

namespace {

inline bool nonzero(tandem_complex z) { return hi(z.real) != 0.0 || hi(z.imag) != 0.0; }

// G (M x N, M >= N) = Q B P^H, B upper bidiagonal and real (d, e). Left
// reflector k on column k (zgeqrf's storage, tau in tauq): G(k:, k+1:) =
// H^H G(k:, k+1:). Right reflector k on row k from column k+1: zlarfg on the
// conjugated row y^H gives H^H y^H = beta e_0, that is y H = beta e_0^T,
// so G(k+1:, k+1:) = G(k+1:, k+1:) H (zlarf from the right); its v (v_0 = 1
// implicit) stays in row k from column k+2, tau in taup. u, p, vc: scratch.
void bidiagonalise(ZMat G, size_t M, size_t N, double* d, double* e, double* tauq, double* taup,
                   double* u) {
    for (size_t k = 0; k < N; ++k) {
        tandem beta;
        const tandem_complex tq =
            zlarfg(G.get(k, k), k + 1 < M ? G.at(k + 1, k) : G.at(k, k), M - k, G.ld, &beta);
        zstore(tauq + 4 * k, tq);
        G.set(k, k, zreal(dd(1.0)));
        if (k + 1 < N && nonzero(tq)) zlarf_left(G, k, M - k, k + 1, N, G.at(k, k), G.ld, zconj(tq), u);
        G.set(k, k, zreal(beta));
        store(d + 2 * k, beta);
        store(e + 2 * k, dd(0.0));
        zstore(taup + 4 * k, zreal(dd(0.0)));
        if (k + 1 >= N) continue;
        const size_t len = N - k - 1;
        double* row = G.at(k, k + 1);
        for (size_t j = 0; j < len; ++j) zstore(row + 4 * j, zconj(zload(row + 4 * j)));
        tandem betar;
        const tandem_complex tp = zlarfg(zload(row), len > 1 ? row + 4 : row, len, 1, &betar);
        zstore(taup + 4 * k, tp);
        zstore(row, zreal(dd(1.0)));
        if (nonzero(tp)) zlarf_right(G, k + 1, M, k + 1, len, row, 1, tp, u);
        zstore(row, zreal(betar));
        store(e + 2 * k, betar);
    }
}

// P = Hr_0 ... Hr_{N-2} (N x N) from the right reflectors: P = diag(1, P'),
// P' the (N-1) x (N-1) matrix of tandem_zungqr on the reflectors laid out
// as columns (row k of G from column k+2 becomes column k of the submatrix
// from row k+1), as gesvd.cpp does with orgqr. sub: (N-1)^2 elements.
int form_p(ZMat G, size_t N, const double* taup, ZMat P, double* sub) {
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < N; ++j) P.set(i, j, zreal(dd(i == j ? 1.0 : 0.0)));
    if (N < 2) return 0;
    const size_t s = N - 1;
    ZMat S{sub, s};
    for (size_t i = 0; i < s; ++i)
        for (size_t k = 0; k < s; ++k) S.set(i, k, i > k ? G.get(k, i + 1) : zreal(dd(0.0)));
    if (int r = tandem_zungqr(s, s, s, sub, s, taup)) return r;
    for (size_t i = 0; i < s; ++i)
        for (size_t j = 0; j < s; ++j) P.set(i + 1, j + 1, S.get(i, j));
    return 0;
}

}  // namespace

extern "C" int tandem_zgesvd(size_t m, size_t n, double* a, size_t lda, double* s, double* u,
                             size_t ldu, double* vh, size_t ldvh) {
    const bool tall = m >= n, vectors = u != nullptr && vh != nullptr;
    const size_t M = tall ? m : n, N = tall ? n : m;
    if (N == 0) return 0;
    ZMat A{a, lda};
    std::vector<double> g, d, e, tq, tp, s1, b, ub, vbt, q, pm, uf, vf;
    try {
        g.resize(4 * M * N);
        d.resize(2 * N);
        e.resize(2 * N);
        tq.resize(4 * N);
        tp.resize(4 * N);
        s1.resize(zlarf_scratch(M));
        b.assign(2 * N * N, 0.0);
        if (vectors) {
            ub.resize(2 * N * N);
            vbt.resize(2 * N * N);
            q.resize(4 * M * N);
            pm.resize(4 * N * N);
            uf.resize(4 * M * N);
            vf.resize(4 * N * N);
        }
    } catch (const std::bad_alloc&) {
        return TANDEM_LINALG_NO_MEMORY;
    }
    // G = A, or A^H when m < n; non-finite entries give NaN everywhere.
    ZMat G{g.data(), N};
    bool finite = true;
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j) {
            if (!zfinite(A.at(i, j))) finite = false;
            if (tall) G.set(i, j, A.get(i, j));
            else G.set(j, i, zconj(A.get(i, j)));
        }
    if (!finite) {
        const tandem nan = dd(_tandem_qnan());
        for (size_t r = 0; r < N; ++r) store(s + 2 * r, nan);
        if (vectors) {
            ZMat U{u, ldu}, VH{vh, ldvh};
            for (size_t i = 0; i < m; ++i)
                for (size_t r = 0; r < N; ++r) U.set(i, r, {nan, nan});
            for (size_t r = 0; r < N; ++r)
                for (size_t j = 0; j < n; ++j) VH.set(r, j, {nan, nan});
        }
        return 0;
    }
    bidiagonalise(G, M, N, d.data(), e.data(), tq.data(), tp.data(), s1.data());
    tandem_linalg::Mat B{b.data(), N};
    for (size_t i = 0; i < N; ++i) {
        B.set(i, i, load(&d[2 * i]));
        if (i + 1 < N) B.set(i, i + 1, load(&e[2 * i]));
    }
    if (!vectors) return tandem_gesvd(N, N, b.data(), N, s, nullptr, 1, nullptr, 1);
    const int info = tandem_gesvd(N, N, b.data(), N, s, ub.data(), N, vbt.data(), N);
    if (info == TANDEM_LINALG_NO_MEMORY) return info;
    // Q's first N columns (zungqr on the left reflectors), P from the right.
    std::copy(g.begin(), g.end(), q.begin());
    if (int r = tandem_zungqr(M, N, N, q.data(), N, tq.data())) return r;
    ZMat P{pm.data(), N};
    if (int r = form_p(G, N, tp.data(), P, vf.data())) return r;
    // UF = Q U_B (M x N): the planes of Q times the real U_B.
    const ptrdiff_t rq = ptrdiff_t(N) * kZElem, rr = ptrdiff_t(N) * kElem;
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, M, N, N, kOne, q.data(), rq, kZElem,
                      ub.data(), rr, kElem, kZero, uf.data(), rq, kZElem);
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, M, N, N, kOne, q.data() + 2, rq, kZElem,
                      ub.data(), rr, kElem, kZero, uf.data() + 2, rq, kZElem);
    // VF = V_B^T P^H (N x N): Re = V_B^T (Re P)^T, Im = -V_B^T (Im P)^T, P^T
    // read through exchanged strides.
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, N, N, N, kOne, vbt.data(), rr, kElem,
                      pm.data(), kZElem, rq, kZero, vf.data(), rq, kZElem);
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, N, N, N, kMinusOne, vbt.data(), rr, kElem,
                      pm.data() + 2, kZElem, rq, kZero, vf.data() + 2, rq, kZElem);
    ZMat UF{uf.data(), N}, VF{vf.data(), N}, U{u, ldu}, VH{vh, ldvh};
    if (tall) {
        for (size_t i = 0; i < M; ++i)
            for (size_t r = 0; r < N; ++r) U.set(i, r, UF.get(i, r));
        for (size_t r = 0; r < N; ++r)
            for (size_t j = 0; j < N; ++j) VH.set(r, j, VF.get(r, j));
    } else {
        // A = G^H = VF^H S UF^H.
        for (size_t i = 0; i < N; ++i)
            for (size_t r = 0; r < N; ++r) U.set(i, r, zconj(VF.get(r, i)));
        for (size_t r = 0; r < N; ++r)
            for (size_t j = 0; j < M; ++j) VH.set(r, j, zconj(UF.get(j, r)));
    }
    return info;
}
