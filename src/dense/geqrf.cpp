// geqrf.cpp: Householder QR factorisation (LAPACK's geqrf convention) and
// orgqr, which forms the orthonormal factor; both blocked by the compact WY
// form H_j0 ... H_{j0+jb-1} = I - V T V^T, applied through tandem_dense_gemm.
#include <new>
#include <vector>

#include "linalg_internal.h"
#include "tandem/tandem_linalg.h"

using namespace tandem_linalg;

namespace {

constexpr size_t kBlock = 32;
// Two levels: panels of kBlock columns inside outer blocks of kOuter columns,
// whose block reflector updates the trailing columns with inner dimension
// kOuter (measured at n = 400: 64 beats 32, 96 and 128, whose larger T costs
// more in T W and in forming T than the longer gemm saves).
constexpr size_t kOuter = 64;
const double kOne[2] = {1.0, 0.0}, kZero[2] = {0.0, 0.0}, kMinusOne[2] = {-1.0, 0.0};

struct Scratch {
    std::vector<double> v, t, w, w2, y, yb, zb;
    bool init(size_t m, size_t n) {
        try {
            v.assign(2 * m * kOuter, 0.0);
            t.assign(2 * kOuter * kOuter, 0.0);
            w.assign(2 * kOuter * (n + 1), 0.0);
            w2.assign(2 * kOuter * (n + 1), 0.0);
            y.assign(2 * (kOuter + n + 1), 0.0);
            yb.assign(2 * kOuter * kBlock, 0.0);
            zb.assign(2 * kOuter * kBlock, 0.0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
};

// V ((m-j0) x jb): the reflectors j0 .. j0+jb-1 as an explicit unit lower
// trapezoid; T (jb x jb) upper triangular with H_j0 ... = I - V T V^T
// (LAPACK's larft, forward, columnwise). By diagonal blocks of kBlock
// columns: inside a block the column recurrence T(0:i, i) = -tau_i T(0:i, 0:i) y,
// y = V(:, 0:i)^T v_i by gemv, the triangular product in increasing order;
// a block 2 right of the columns 1 before it gets T12 = -T1 (V1^T V2) T2
// (the same identity for a block of columns) in three gemm calls, V2 being
// zero above its first row.
void form_vt(Mat A, size_t m, size_t j0, size_t jb, const double* tau, Scratch& s) {
    const size_t mv = m - j0;
    Mat V{s.v.data(), jb}, T{s.t.data(), jb};
    for (size_t i = 0; i < mv; ++i)
        for (size_t c = 0; c < jb; ++c)
            V.set(i, c, i < c ? dd(0.0) : i == c ? dd(1.0) : A.get(j0 + i, j0 + c));
    for (size_t r = 0; r < jb; ++r)
        for (size_t c = 0; c < jb; ++c) T.set(r, c, dd(0.0));
    const ptrdiff_t ts = T.row_stride();
    for (size_t c0 = 0; c0 < jb; c0 += kBlock) {
        const size_t cb = jb - c0 < kBlock ? jb - c0 : kBlock;
        for (size_t i = c0; i < c0 + cb; ++i) {
            const tandem ti = load(tau + 2 * (j0 + i));
            T.set(i, i, ti);
            if (i == c0 || hi(ti) == 0.0) continue;
            double* y = s.y.data();
            tandem_dense_gemv(TANDEM_TRANS, i - c0, mv - c0, kOne, V.at(c0, c0), V.row_stride(),
                              kElem, V.at(c0, i), V.row_stride(), kZero, y, kElem);
            const tandem mt = tandem_neg(ti);
            for (size_t r = c0; r < i; ++r) {
                tandem z = dd(0.0);
                for (size_t c = r; c < i; ++c)
                    z = tandem_add(z, tandem_mul(T.get(r, c), load(y + 2 * (c - c0))));
                T.set(r, i, tandem_mul(mt, z));
            }
        }
        if (c0 == 0) continue;
        const ptrdiff_t ys = ptrdiff_t(cb) * kElem;
        tandem_dense_gemm(TANDEM_TRANS, TANDEM_NO_TRANS, c0, cb, mv - c0, kOne, V.at(c0, 0),
                          V.row_stride(), kElem, V.at(c0, c0), V.row_stride(), kElem, kZero,
                          s.yb.data(), ys, kElem);
        tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, c0, cb, c0, kOne, T.at(0, 0), ts, kElem,
                          s.yb.data(), ys, kElem, kZero, s.zb.data(), ys, kElem);
        tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, c0, cb, cb, kMinusOne, s.zb.data(), ys,
                          kElem, T.at(c0, c0), ts, kElem, kZero, T.at(0, c0), ts, kElem);
    }
}

// A(j0:m, c0:c1) = op(I - V T V^T) A(j0:m, c0:c1), op = transpose for the
// factorisation (H^T = I - V T^T V^T), none for forming Q: three gemm calls,
// W = V^T A2, W2 = -op(T) W, A2 = A2 + V W2 (the sign on the small W2, so
// that the large update scales no element by alpha).
void apply_block(Mat A, size_t m, size_t j0, size_t jb, size_t c0, size_t c1, bool transpose,
                 Scratch& s) {
    if (c0 >= c1) return;
    const size_t mv = m - j0, n2 = c1 - c0;
    const ptrdiff_t vs = ptrdiff_t(jb) * kElem, ws = ptrdiff_t(n2) * kElem;
    tandem_dense_gemm(TANDEM_TRANS, TANDEM_NO_TRANS, jb, n2, mv, kOne, s.v.data(), vs, kElem,
                      A.at(j0, c0), A.row_stride(), kElem, kZero, s.w.data(), ws, kElem);
    tandem_dense_gemm(transpose ? TANDEM_TRANS : TANDEM_NO_TRANS, TANDEM_NO_TRANS, jb, n2, jb,
                      kMinusOne, s.t.data(), vs, kElem, s.w.data(), ws, kElem, kZero, s.w2.data(),
                      ws, kElem);
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, mv, n2, jb, kOne, s.v.data(), vs, kElem,
                      s.w2.data(), ws, kElem, kOne, A.at(j0, c0), A.row_stride(), kElem);
}

}  // namespace

extern "C" int tandem_geqrf(size_t m, size_t n, double* a, size_t lda, double* tau) {
    Mat A{a, lda};
    const size_t k = m < n ? m : n;
    Scratch s;
    if (!s.init(m, n)) return TANDEM_LINALG_NO_MEMORY;
    // Outer blocks of kOuter columns, each factored panel by panel (only its
    // own columns updated), then its block reflector applied to the trailing
    // columns with inner dimension kOuter.
    for (size_t o0 = 0; o0 < k; o0 += kOuter) {
        const size_t ob = k - o0 < kOuter ? k - o0 : kOuter, o1 = o0 + ob;
        for (size_t j0 = o0; j0 < o1; j0 += kBlock) {
            const size_t jb = o1 - j0 < kBlock ? o1 - j0 : kBlock;
            // The panel column by column, each reflector applied to the panel's
            // remaining columns only.
            for (size_t j = j0; j < j0 + jb; ++j) {
                tandem beta;
                const tandem t = make_reflector(A, m, j, &beta);
                store(tau + 2 * j, t);
                if (hi(t) != 0.0) apply_reflector(A, m, j0 + jb, j, j + 1, t, s.y.data());
                A.set(j, j, beta);
            }
            // The rest of the outer block by the panel's block reflector.
            if (j0 + jb < o1) {
                form_vt(A, m, j0, jb, tau, s);
                apply_block(A, m, j0, jb, j0 + jb, o1, true, s);
            }
        }
        // The trailing columns by the outer block's reflector.
        if (o1 < n) {
            form_vt(A, m, o0, ob, tau, s);
            apply_block(A, m, o0, ob, o1, n, true, s);
        }
    }
    return 0;
}

extern "C" int tandem_orgqr(size_t m, size_t n, size_t k, double* a, size_t lda,
                            const double* tau) {
    Mat A{a, lda};
    Scratch s;
    if (!s.init(m, n)) return TANDEM_LINALG_NO_MEMORY;
    for (size_t j = k; j < n; ++j) {
        for (size_t l = 0; l < m; ++l) A.set(l, j, dd(0.0));
        A.set(j, j, dd(1.0));
    }
    // Outer blocks of reflectors from the last: the columns right of the
    // outer block by its block reflector; inside it, panels from the last,
    // the outer block's columns right of the panel by the panel's block
    // reflector, then the panel's own columns reflector by reflector
    // (LAPACK's org2r).
    const size_t nouter = (k + kOuter - 1) / kOuter;
    for (size_t ob_i = nouter; ob_i-- > 0;) {
        const size_t o0 = ob_i * kOuter, ob = k - o0 < kOuter ? k - o0 : kOuter, o1 = o0 + ob;
        if (o1 < n) {
            form_vt(A, m, o0, ob, tau, s);
            apply_block(A, m, o0, ob, o1, n, false, s);
        }
        const size_t nblocks = (ob + kBlock - 1) / kBlock;
        for (size_t b = nblocks; b-- > 0;) {
            const size_t j0 = o0 + b * kBlock, jb = o1 - j0 < kBlock ? o1 - j0 : kBlock;
            if (j0 + jb < o1) {
                form_vt(A, m, j0, jb, tau, s);
                apply_block(A, m, j0, jb, j0 + jb, o1, false, s);
            }
            for (size_t i = j0 + jb; i-- > j0;) {
                const tandem t = load(tau + 2 * i);
                A.set(i, i, dd(1.0));
                apply_reflector(A, m, j0 + jb, i, i + 1, t, s.y.data());
                const tandem mt = tandem_neg(t);
                for (size_t l = i + 1; l < m; ++l) A.set(l, i, tandem_mul(mt, A.get(l, i)));
                A.set(i, i, tandem_sub(dd(1.0), t));
                for (size_t l = 0; l < i; ++l) A.set(l, i, dd(0.0));
            }
        }
    }
    return 0;
}
