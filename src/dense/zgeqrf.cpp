// zgeqrf.cpp: Householder QR of a complex matrix with zlarfg's reflectors
// (real diagonal of R), and the explicit Q (zungqr), blocked by 32 columns:
// the panel column by column, the trailing columns by the compact WY form
// H_j0 ... H_j0+jb-1 = I - V T V^H in three complex products on the planes.
#include <algorithm>
#include <new>
#include <vector>

#include "tandem/tandem_linalg_complex.h"
#include "zlinalg_internal.h"

using namespace tandem_zlinalg;

namespace {

constexpr size_t kNb = 32;

inline bool nonzero(tandem_complex z) { return hi(z.real) != 0.0 || hi(z.imag) != 0.0; }

// Scratch of the block steps for m rows, n columns.
struct Block {
    std::vector<double> v, vh, t, th, w, w2;
    void alloc(size_t m, size_t n) {
        v.resize(4 * m * kNb);
        vh.resize(4 * m * kNb);
        t.resize(4 * kNb * kNb);
        th.resize(4 * kNb * kNb);
        w.resize(4 * kNb * (n ? n : 1));
        w2.resize(4 * kNb * (n ? n : 1));
    }
};

// V (rows x jb, contiguous): the unit lower trapezoid of the reflectors in
// columns c0 .. c0+jb-1 of src from row r0 (src(r0 + i, c0 + c), i > c),
// VH = V^H, and T (jb x jb upper triangular, LAPACK's zlarft forward by
// columns): T(c, c) = tau_c, T(0:c, c) = -tau_c T(0:c, 0:c) (V(:, 0:c)^H v_c),
// the inner products from one complex product V^H V; TH = T^H.
void form_vt(ZMat src, size_t r0, size_t c0, size_t rows, size_t jb, const double* tau, Block& b) {
    ZMat V{b.v.data(), jb}, VH{b.vh.data(), rows}, T{b.t.data(), jb}, TH{b.th.data(), jb};
    const tandem_complex zero = zreal(dd(0.0)), one = zreal(dd(1.0));
    for (size_t i = 0; i < rows; ++i)
        for (size_t c = 0; c < jb; ++c) {
            const tandem_complex x = i > c ? src.get(r0 + i, c0 + c) : (i == c ? one : zero);
            V.set(i, c, x);
            VH.set(c, i, zconj(x));
        }
    // S = V^H V (jb x jb) by one complex product on the planes (the zeros
    // above the unit diagonal of V add exact zeros); its strict upper
    // triangle holds the inner products V(:, r)^H v_c.
    std::fill(b.th.begin(), b.th.begin() + 4 * jb * jb, 0.0);
    zgemm_acc(+1, jb, jb, rows, b.vh.data(), rows, b.v.data(), jb, b.th.data(), jb);
    for (size_t c = 0; c < jb; ++c) {
        const tandem_complex tc = zload(tau + 4 * (c0 + c));
        for (size_t r = 0; r < c; ++r) T.set(r, c, tandem_complex_mul(zneg(tc), TH.get(r, c)));
        // T(0:c, c) = T(0:c, 0:c) T(0:c, c), upper triangular, top down.
        for (size_t r = 0; r < c; ++r) {
            tandem_complex s = zero;
            for (size_t l = r; l < c; ++l) s = tandem_complex_add(s, tandem_complex_mul(T.get(r, l), T.get(l, c)));
            T.set(r, c, s);
        }
        T.set(c, c, tc);
        for (size_t r = c + 1; r < jb; ++r) T.set(r, c, zero);
    }
    for (size_t r = 0; r < jb; ++r)
        for (size_t c = 0; c < jb; ++c) TH.set(r, c, zconj(T.get(c, r)));
}

// C (rows x nc) := (I - V op(T) V^H) C, op(T) = T^H (herm) or T: W = V^H C,
// W2 = op(T) W, C -= V W2, each a complex product on the planes.
void apply_block(ZMat C, size_t rows, size_t nc, size_t jb, bool herm, Block& b) {
    if (nc == 0 || rows == 0) return;
    std::fill(b.w.begin(), b.w.begin() + 4 * jb * nc, 0.0);
    std::fill(b.w2.begin(), b.w2.begin() + 4 * jb * nc, 0.0);
    zgemm_acc(+1, jb, nc, rows, b.vh.data(), rows, C.p, C.ld, b.w.data(), nc);
    zgemm_acc(+1, jb, nc, jb, herm ? b.th.data() : b.t.data(), jb, b.w.data(), nc, b.w2.data(), nc);
    zgemm_acc(-1, rows, nc, jb, b.v.data(), jb, b.w2.data(), nc, C.p, C.ld);
}

}  // namespace

extern "C" int tandem_zgeqrf(size_t m, size_t n, double* a, size_t lda, double* tau) {
    ZMat A{a, lda};
    const size_t k = m < n ? m : n;
    std::vector<double> work;
    Block blk;
    try {
        work.resize(zlarf_scratch(n));
        if (k > kNb) blk.alloc(m, n);
    } catch (const std::bad_alloc&) {
        return TANDEM_LINALG_NO_MEMORY;
    }
    for (size_t j0 = 0; j0 < k; j0 += kNb) {
        const size_t jb = k - j0 < kNb ? k - j0 : kNb;
        // The last block (the only one when k <= 32) carries the update to
        // all remaining columns itself.
        const bool last = j0 + jb >= k;
        const size_t c_end = last ? n : j0 + jb;
        for (size_t j = j0; j < j0 + jb; ++j) {
            tandem beta;
            const tandem_complex t = zlarfg(A.get(j, j), j + 1 < m ? A.at(j + 1, j) : A.at(j, j),
                                            m - j, lda, &beta);
            zstore(tau + 4 * j, t);
            // A(j:, j+1:c_end) = H_j^H A(j:, j+1:c_end), H_j^H = I - conj(tau) v v^H.
            A.set(j, j, zreal(dd(1.0)));
            if (j + 1 < c_end && nonzero(t))
                zlarf_left(A, j, m - j, j + 1, c_end, A.at(j, j), lda, zconj(t), work.data());
            A.set(j, j, zreal(beta));
        }
        if (last) continue;
        // The trailing columns: (H_j0 ... H_j0+jb-1)^H = I - V T^H V^H.
        form_vt(A, j0, j0, m - j0, jb, tau, blk);
        apply_block(ZMat{A.at(j0, j0 + jb), lda}, m - j0, n - j0 - jb, jb, true, blk);
    }
    return 0;
}

extern "C" int tandem_zungqr(size_t m, size_t n, size_t k, double* a, size_t lda,
                             const double* tau) {
    ZMat A{a, lda};
    std::vector<double> work, vcopy;
    Block blk;
    const bool blocked = k > kNb;
    try {
        work.resize(zlarf_scratch(n));
        if (blocked) {
            blk.alloc(m, n);
            vcopy.resize(4 * m * (k ? k : 1));
        }
    } catch (const std::bad_alloc&) {
        return TANDEM_LINALG_NO_MEMORY;
    }
    const tandem_complex zero = zreal(dd(0.0)), one = zreal(dd(1.0));
    if (blocked) {
        // Q = H_0 ... H_{k-1} applied to the first n columns of I, block by
        // block from the last: H_b = I - V T V^H acts on rows j0.. and, the
        // columns before j0 being those of I there, on columns j0.. only.
        // The reflectors are copied out first (A becomes I).
        ZMat VC{vcopy.data(), k};
        for (size_t i = 0; i < m; ++i)
            for (size_t c = 0; c < k; ++c) VC.set(i, c, A.get(i, c));
        for (size_t i = 0; i < m; ++i)
            for (size_t j = 0; j < n; ++j) A.set(i, j, i == j ? one : zero);
        for (size_t j0 = (k - 1) / kNb * kNb;; j0 -= kNb) {
            const size_t jb = k - j0 < kNb ? k - j0 : kNb;
            form_vt(VC, j0, j0, m - j0, jb, tau, blk);
            apply_block(ZMat{A.at(j0, j0), lda}, m - j0, n - j0, jb, false, blk);
            if (j0 == 0) break;
        }
        return 0;
    }
    // Unblocked (zung2r): columns k .. n-1 of the identity, then from the
    // last reflector H_i applied to columns i+1.. of rows i.., and column i
    // itself becomes H_i e_i = e_i - tau_i v_i.
    for (size_t j = k; j < n; ++j)
        for (size_t l = 0; l < m; ++l) A.set(l, j, l == j ? one : zero);
    for (size_t i = k; i-- > 0;) {
        const tandem_complex t = zload(tau + 4 * i);
        if (i + 1 < n) {
            A.set(i, i, one);
            if (nonzero(t)) zlarf_left(A, i, m - i, i + 1, n, A.at(i, i), lda, t, work.data());
        }
        const tandem_complex mt = zneg(t);
        for (size_t l = i + 1; l < m; ++l) A.set(l, i, tandem_complex_mul(mt, A.get(l, i)));
        A.set(i, i, tandem_complex_sub(one, t));
        for (size_t l = 0; l < i; ++l) A.set(l, i, zero);
    }
    return 0;
}
