// gesvd.cpp: singular value decomposition by Householder bidiagonalisation
// and the implicit-shift QR iteration on the bidiagonal matrix
// (Golub-Kahan-Reinsch, in the form of LAPACK's bdsqr).
#include <algorithm>
#include <new>
#include <vector>

#include "linalg_internal.h"
#include "tandem/tandem_linalg.h"
#include "tandem/tandem_powers.h"
#include "tandem/tandem_utils.h"

using namespace tandem_linalg;

namespace {

// G (M x N, M >= N) = Q B P^T with B upper bidiagonal (d, e): left reflector
// k on column k (geqrf's storage, tau in tauq), right reflector k on row k
// from column k+1 (v(k+1) = 1 implicit, v beyond it in the row, tau in
// taup). The right reflector is applied to the rows below by one gemv
// (w = G v) and row-wise axpy.
void bidiagonalise(Mat G, size_t M, size_t N, double* d, double* e, double* tauq, double* taup,
                   double* w) {
    for (size_t k = 0; k < N; ++k) {
        tandem beta;
        const tandem tq = make_reflector(G, M, k, &beta);
        store(tauq + 2 * k, tq);
        if (hi(tq) != 0.0) apply_reflector(G, M, N, k, k + 1, tq, w);
        G.set(k, k, beta);
        store(d + 2 * k, beta);
        store(taup + 2 * k, dd(0.0));
        store(e + 2 * k, dd(0.0));
        if (k + 1 >= N) continue;
        if (k + 2 >= N) {
            store(e + 2 * k, G.get(k, k + 1));
            continue;
        }
        const size_t len = N - k - 1;
        double* v = G.at(k, k + 1);
        tandem betar;
        const tandem tp = reflector(v, len, &betar);
        store(taup + 2 * k, tp);
        if (hi(tp) != 0.0 && k + 1 < M) {
            tandem_dense_gemv(TANDEM_NO_TRANS, M - k - 1, len, kOnePair, G.at(k + 1, k + 1),
                              G.row_stride(), kElem, v, kElem, kZeroPair, w, kElem);
            const tandem mt = tandem_neg(tp);
            for (size_t i = 0; i < M - k - 1; ++i) {
                double f[2];
                store(f, tandem_mul(mt, load(w + 2 * i)));
                axpy(len, load(f), v, G.at(k + 1 + i, k + 1));
            }
        }
        store(v, betar);
        store(e + 2 * k, betar);
    }
}

// The rotation (c, s) with c f + s g = r, -s f + c g = 0 (LAPACK's lartg).
void givens(tandem f, tandem g, tandem* c, tandem* s, tandem* r) {
    if (hi(g) == 0.0) {
        *c = dd(1.0), *s = dd(0.0), *r = f;
    } else if (hi(f) == 0.0) {
        *c = dd(0.0), *s = dd(1.0), *r = g;
    } else {
        *r = tandem_hypot(f, g);
        *c = tandem_div(f, *r);
        *s = tandem_div(g, *r);
    }
}

// The smaller singular value of [[f, g], [0, h]] (LAPACK's las2), in
// double-double. It is only the shift of the iteration, but its accuracy
// sets the convergence rate: the sweep converges like |s_n - shift| /
// |s_n-1 - shift|, so singular values that agree to more than binary64's 53
// bits (a nearly orthogonal matrix, all of them within 1e-17 of 1) need the
// shift to their own accuracy; a binary64 shift left such sweeps converging
// linearly, beyond the sweep limit.
tandem smin2(tandem f, tandem g, tandem h) {
    const tandem one = dd(1.0), two = dd(2.0);
    const tandem fa = dd_abs(f), ga = dd_abs(g), ha = dd_abs(h);
    const bool f_smaller = tandem_lt(fa, ha) != 0;
    const tandem mn = f_smaller ? fa : ha, mx = f_smaller ? ha : fa;
    if (hi(mn) == 0.0) return dd(0.0);
    const tandem as = tandem_add(one, tandem_div(mn, mx));
    const tandem at = tandem_div(tandem_sub(mx, mn), mx);
    if (tandem_lt(ga, mx)) {
        const tandem q = tandem_div(ga, mx), au = tandem_mul(q, q);
        const tandem den = tandem_add(tandem_sqrt(tandem_add(tandem_mul(as, as), au)),
                                      tandem_sqrt(tandem_add(tandem_mul(at, at), au)));
        return tandem_mul(mn, tandem_div(two, den));
    }
    const tandem au = tandem_div(mx, ga);
    if (hi(au) == 0.0) return tandem_div(tandem_mul(mn, mx), ga);
    const tandem x = tandem_mul(as, au), y = tandem_mul(at, au);
    const tandem c = tandem_div(one, tandem_add(tandem_sqrt(tandem_add(one, tandem_mul(x, x))),
                                                tandem_sqrt(tandem_add(one, tandem_mul(y, y)))));
    return tandem_mul(two, tandem_mul(tandem_mul(mn, c), au));
}

// Implicit-shift QR on the bidiagonal (d, e) (bdsqr's sweep from the top,
// shift the smaller singular value of the trailing 2 x 2 block in
// double-double, or zero when
// it is below 2^-52 of |d_ll| or a diagonal element is zero, which makes the
// sweep deflate that element). e_i is negligible when |e_i| <= 2^-105
// (|d_i| + |d_i+1|) (high parts). The right rotations go to the rows of vt,
// the left ones to the rows of lt (both N x N), in their order, in batches
// (apply_sweeps: the column chunks on the dense kernels' threads).
bool bidiagonal_qr(size_t N, double* dv, double* ev, double* lt, double* vt, bool vectors) {
    auto D = [&](size_t i) { return load(dv + 2 * i); };
    auto E = [&](size_t i) { return load(ev + 2 * i); };
    auto negligible = [&](size_t i) {
        return std::fabs(hi(E(i))) <= 0x1p-105 * (std::fabs(hi(D(i))) + std::fabs(hi(D(i + 1))));
    };
    const long max_sweeps = 40 * long(N) + 40;
    // The right (to vt) and left (to lt) rotations, recorded in order and
    // applied in batches of up to kFlush (the values never depend on them).
    Sweep sweeps[2];
    double* const mats[2] = {vt, lt};
    auto flush = [&] {
        apply_sweeps(sweeps, mats, 2, N);
        sweeps[0].clear();
        sweeps[1].clear();
    };
    long nsweeps = 0;
    size_t mm = N - 1;
    while (mm > 0) {
        if (negligible(mm - 1)) {
            store(ev + 2 * (mm - 1), dd(0.0));
            --mm;
            continue;
        }
        size_t ll = mm - 1;
        while (ll > 0 && !negligible(ll - 1)) --ll;
        if (ll > 0) store(ev + 2 * (ll - 1), dd(0.0));
        if (++nsweeps > max_sweeps) {
            if (vectors) flush();
            return false;
        }
        bool zero_diag = false;
        for (size_t i = ll; i <= mm; ++i) zero_diag = zero_diag || hi(D(i)) == 0.0;
        tandem shift = dd(0.0);
        if (!zero_diag) {
            shift = smin2(D(mm - 1), E(mm - 1), D(mm));
            const double q = hi(shift) / std::fabs(hi(D(ll)));
            if (q * q < 0x1p-104) shift = dd(0.0);
        }
        tandem f;
        if (hi(shift) == 0.0) {
            f = D(ll);
        } else {
            const tandem dl = D(ll), sh = shift;
            const tandem sgn = dd(hi(dl) >= 0 ? 1.0 : -1.0);
            f = tandem_mul(tandem_sub(dd_abs(dl), sh), tandem_add(sgn, tandem_div(sh, dl)));
        }
        tandem g = E(ll);
        for (size_t i = ll; i < mm; ++i) {
            tandem cr, sr, r;
            givens(f, g, &cr, &sr, &r);
            if (i > ll) store(ev + 2 * (i - 1), r);
            const tandem di = D(i), ei = E(i), di1 = D(i + 1);
            f = tandem_add(tandem_mul(cr, di), tandem_mul(sr, ei));
            store(ev + 2 * i, tandem_sub(tandem_mul(cr, ei), tandem_mul(sr, di)));
            g = tandem_mul(sr, di1);
            store(dv + 2 * (i + 1), tandem_mul(cr, di1));
            tandem cl, sl;
            givens(f, g, &cl, &sl, &r);
            store(dv + 2 * i, r);
            const tandem e2 = E(i), d2 = D(i + 1);
            f = tandem_add(tandem_mul(cl, e2), tandem_mul(sl, d2));
            store(dv + 2 * (i + 1), tandem_sub(tandem_mul(cl, d2), tandem_mul(sl, e2)));
            if (i + 1 < mm) {
                const tandem e3 = E(i + 1);
                g = tandem_mul(sl, e3);
                store(ev + 2 * (i + 1), tandem_mul(cl, e3));
            }
            if (vectors) {
                // (x, y) <- (c x + s y, -s x + c y): rotate_rows with -s.
                sweeps[0].add(i, cr, tandem_neg(sr));
                sweeps[1].add(i, cl, tandem_neg(sl));
            }
        }
        store(ev + 2 * (mm - 1), f);
        if (vectors && sweeps[0].rows.size() >= kFlush) flush();
    }
    if (vectors) flush();
    return true;
}

}  // namespace

extern "C" int tandem_gesvd(size_t m, size_t n, double* a, size_t lda, double* s, double* u,
                            size_t ldu, double* vt, size_t ldvt) {
    Mat A{a, lda};
    const bool tall = m >= n;
    const size_t M = tall ? m : n, N = tall ? n : m;  // G = A or A^T, M x N, M >= N
    if (N == 0) return 0;
    const bool vectors = u != nullptr && vt != nullptr;
    std::vector<double> g, d, e, tq, tp, w, ub, lt, vb, msub, uf;
    std::vector<size_t> perm;
    try {
        g.resize(2 * M * N);
        d.resize(2 * N);
        e.resize(2 * N);
        tq.resize(2 * N);
        tp.resize(2 * N);
        w.resize(2 * (M + 1));
        perm.resize(N);
        if (vectors) {
            ub.resize(2 * M * N);
            lt.assign(2 * N * N, 0.0);
            vb.assign(2 * N * N, 0.0);
            msub.assign(2 * N * N, 0.0);
            uf.resize(2 * M * N);
        }
    } catch (const std::bad_alloc&) {
        return TANDEM_LINALG_NO_MEMORY;
    }
    Mat G{g.data(), N};
    // Scale by the power of two 2^-e that brings the largest |high part| into
    // [1/2, 1): exact (entries 2^-1000 below the largest may lose bits to
    // underflow, far below the result's accuracy); no square overflows.
    double big = 0.0;
    bool finite = true;
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j) {
            const double h = *A.at(i, j);
            if (!std::isfinite(h)) finite = false;
            else big = std::max(big, std::fabs(h));
        }
    if (!finite) {
        const tandem nan = dd(_tandem_qnan());
        for (size_t r = 0; r < N; ++r) store(s + 2 * r, nan);
        if (vectors) {
            Mat U{u, ldu}, VT{vt, ldvt};
            for (size_t i = 0; i < m; ++i)
                for (size_t r = 0; r < N; ++r) U.set(i, r, nan);
            for (size_t r = 0; r < N; ++r)
                for (size_t j = 0; j < n; ++j) VT.set(r, j, nan);
        }
        return 0;
    }
    int ex = 0;
    if (big > 0) std::frexp(big, &ex);
    const tandem scale = dd(std::ldexp(1.0, -ex)), unscale = dd(std::ldexp(1.0, ex));
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j) {
            const tandem v = tandem_mul(A.get(i, j), scale);
            if (tall) G.set(i, j, v);
            else G.set(j, i, v);
        }
    bidiagonalise(G, M, N, d.data(), e.data(), tq.data(), tp.data(), w.data());
    Mat LT{lt.data(), N}, VB{vb.data(), N}, MS{msub.data(), N - 1 ? N - 1 : 1};
    if (vectors) {
        // Q's first N columns by orgqr on the left reflectors.
        std::copy(g.begin(), g.end(), ub.begin());
        if (int r = tandem_orgqr(M, N, N, ub.data(), N, tq.data())) return r;
        // P = diag(1, P'), P' from the right reflectors laid out as columns
        // (row k of G from column k+2 becomes column k of MS from row k+1);
        // VB holds P^T, LT the identity.
        if (N >= 2) {
            for (size_t k = 0; k + 2 < N; ++k)
                for (size_t i = k + 1; i < N - 1; ++i) MS.set(i, k, G.get(k, i + 1));
            if (int r = tandem_orgqr(N - 1, N - 1, N - 2, msub.data(), N - 1, tp.data())) return r;
        }
        VB.set(0, 0, dd(1.0));
        for (size_t i = 1; i < N; ++i)
            for (size_t j = 1; j < N; ++j) VB.set(i, j, MS.get(j - 1, i - 1));
        for (size_t i = 0; i < N; ++i) LT.set(i, i, dd(1.0));
    }
    const bool ok = bidiagonal_qr(N, d.data(), e.data(), lt.data(), vb.data(), vectors);
    // Nonnegative values (the sign moves to the row of V^T), then decreasing.
    for (size_t i = 0; i < N; ++i) {
        const tandem di = load(&d[2 * i]);
        if (hi(di) < 0) {
            store(&d[2 * i], tandem_neg(di));
            if (vectors)
                for (size_t j = 0; j < N; ++j) VB.set(i, j, tandem_neg(VB.get(i, j)));
        }
        perm[i] = i;
    }
    std::stable_sort(perm.begin(), perm.end(), [&](size_t x, size_t y) {
        return tandem_gt(load(&d[2 * x]), load(&d[2 * y])) != 0;
    });
    for (size_t r = 0; r < N; ++r) store(s + 2 * r, tandem_mul(load(&d[2 * perm[r]]), unscale));
    if (!vectors) return ok ? 0 : TANDEM_LINALG_NO_CONVERGENCE;
    // U = Q(:, 0:N) LT^T by one gemm.
    const double one[2] = {1.0, 0.0}, zero[2] = {0.0, 0.0};
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_TRANS, M, N, N, one, ub.data(), ptrdiff_t(N) * kElem,
                      kElem, lt.data(), ptrdiff_t(N) * kElem, kElem, zero, uf.data(),
                      ptrdiff_t(N) * kElem, kElem);
    Mat UF{uf.data(), N}, U{u, ldu}, VT{vt, ldvt};
    for (size_t r = 0; r < N; ++r) {
        const size_t p = perm[r];
        for (size_t l = 0; l < M; ++l) {
            if (tall) U.set(l, r, UF.get(l, p));
            else VT.set(r, l, UF.get(l, p));
        }
        for (size_t l = 0; l < N; ++l) {
            if (tall) VT.set(r, l, VB.get(p, l));
            else U.set(l, r, VB.get(p, l));
        }
    }
    return ok ? 0 : TANDEM_LINALG_NO_CONVERGENCE;
}
