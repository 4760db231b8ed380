// zgeev.cpp: eigenvalues and right eigenvectors of a complex matrix:
// balancing, Householder reduction to Hessenberg form, the single-shift
// complex QR iteration to Schur form, back-substitution for the eigenvectors
// of the triangular factor (LAPACK's zgebal, zgehd2, zunghr, zlahqr, ztrevc,
// zgebak and zgeev's normalisation).
#include <algorithm>
#include <new>
#include <vector>

#include "eig_internal.h"
#include "linalg_internal.h"
#include "tandem/complex128.hpp"
#include "tandem/complex128_math.hpp"
#include "tandem/float128.hpp"
#include "tandem/tandem_linalg.h"

using namespace tandem_linalg;
using twin::complex128;
using twin::float128;

namespace {

using F = float128;
using C = complex128;

constexpr ptrdiff_t kCElem = 32;  // bytes of one complex element

double mag(F x) { return std::fabs(hi(x.data)); }
// |re| + |im| on the high parts: LAPACK's cabs1, the size used by every test.
double cabs1(C z) { return mag(z.real()) + mag(z.imag()); }
bool is_zero(C z) { return hi(z.real().data) == 0.0 && hi(z.imag().data) == 0.0; }

struct CMat {
    double* p;
    size_t ld;
    double* at(size_t i, size_t j) const { return p + 4 * (i * ld + j); }
    C operator()(size_t i, size_t j) const {
        const double* q = at(i, j);
        return C(F(load(q)), F(load(q + 2)));
    }
    void set(size_t i, size_t j, C v) const {
        double* q = at(i, j);
        store(q, v.real().data);
        store(q + 2, v.imag().data);
    }
};

C cload(const double* q) { return C(F(load(q)), F(load(q + 2))); }
void cstore(double* q, C v) {
    store(q, v.real().data);
    store(q + 2, v.imag().data);
}

void swap_elems(double* x, double* y, size_t count, ptrdiff_t step) {
    for (size_t k = 0; k < count; ++k)
        for (int h = 0; h < 4; ++h) std::swap(x[k * step + h], y[k * step + h]);
}

// The 2-norm of `count` complex elements `step` doubles apart: the two
// scaled nrm2 of the real and of the imaginary parts, joined by hypot.
F cnrm2(size_t count, const double* x, ptrdiff_t step) {
    double re[2], im[2];
    tandem_dense_nrm2(count, x, step * 8, re);
    tandem_dense_nrm2(count, x + 2, step * 8, im);
    return F(tandem_hypot(load(re), load(im)));
}

// y = A x (conj_trans false; A m x k, y m) or y = A^H x (A m x k, y k) for
// the complex matrix A at a (leading dimension ld) and contiguous complex
// vectors: four real tandem_dense_gemv on the strided real and imaginary
// parts (Re = Ar xr -+ Ai xi, Im = Ar xi +- Ai xr), each in the kernels'
// fixed order.
void cgemv(bool conj_trans, size_t m, size_t k, const double* a, size_t ld, const double* x,
           double* y) {
    const double mone[2] = {-1.0, 0.0};
    const ptrdiff_t rs = ptrdiff_t(ld) * kCElem;
    const tandem_trans t = conj_trans ? TANDEM_TRANS : TANDEM_NO_TRANS;
    const size_t rows = conj_trans ? k : m, cols = conj_trans ? m : k;
    const double *ar = a, *ai = a + 2, *xr = x, *xi = x + 2;
    double *yr = y, *yi = y + 2;
    tandem_dense_gemv(t, rows, cols, kOnePair, ar, rs, kCElem, xr, kCElem, kZeroPair, yr, kCElem);
    tandem_dense_gemv(t, rows, cols, conj_trans ? kOnePair : mone, ai, rs, kCElem, xi, kCElem,
                      kOnePair, yr, kCElem);
    tandem_dense_gemv(t, rows, cols, kOnePair, ar, rs, kCElem, xi, kCElem, kZeroPair, yi, kCElem);
    tandem_dense_gemv(t, rows, cols, conj_trans ? mone : kOnePair, ai, rs, kCElem, xr, kCElem,
                      kOnePair, yi, kCElem);
}

// The conjugates of count contiguous complex elements (exact).
void conj_copy(const double* x, double* y, size_t count) {
    for (size_t q = 0; q < 4 * count; q += 4) {
        y[q] = x[q], y[q + 1] = x[q + 1], y[q + 2] = -x[q + 2], y[q + 3] = -x[q + 3];
    }
}

// --- balancing (zgebal, job 'B') ----------------------------------------------

// As the real balancing: exchanges that isolate eigenvalues (an entry is
// nonzero when either part is), then diagonal scaling by powers of two
// (exact) that brings the 2-norms of row and column i of the block together.
void balance(CMat A, size_t n, size_t* ilo, size_t* ihi, std::vector<size_t>& perm,
             std::vector<double>& scale) {
    const ptrdiff_t rstep = ptrdiff_t(4 * A.ld);
    auto nonzero = [&](size_t i, size_t j) {
        const double* q = A.at(i, j);
        return q[0] != 0.0 || q[2] != 0.0;
    };
    auto swap_rc = [&](size_t i, size_t j, size_t k, size_t l) {
        swap_elems(A.at(0, i), A.at(0, j), l + 1, rstep);
        swap_elems(A.at(i, k), A.at(j, k), n - k, 4);
    };
    size_t k = 0, l = n - 1;
    for (size_t i = 0; i < n; ++i) perm[i] = i, scale[i] = 1.0;
    for (bool found = true; found && l > 0;) {
        found = false;
        for (size_t i = l + 1; i-- > 0;) {
            bool zero = true;
            for (size_t j = 0; j <= l && zero; ++j)
                if (j != i && nonzero(i, j)) zero = false;
            if (!zero) continue;
            perm[l] = i;
            if (i != l) swap_rc(i, l, k, l);
            found = true;
            --l;
            break;
        }
    }
    for (bool found = true; found && k < l;) {
        found = false;
        for (size_t j = k; j <= l; ++j) {
            bool zero = true;
            for (size_t i = k; i <= l && zero; ++i)
                if (i != j && nonzero(i, j)) zero = false;
            if (!zero) continue;
            perm[k] = j;
            if (j != k) swap_rc(j, k, k, l);
            found = true;
            ++k;
            break;
        }
    }
    *ilo = k;
    *ihi = l;
    if (k == l) return;
    const double sfmin1 = 0x1p-916, sfmax1 = 0x1p916, sfmin2 = 0x1p-915, sfmax2 = 0x1p915;
    for (bool noconv = true; noconv;) {
        noconv = false;
        for (size_t i = k; i <= l; ++i) {
            double c = hi(cnrm2(l - k + 1, A.at(k, i), rstep).data);
            double r = hi(cnrm2(l - k + 1, A.at(i, k), 4).data);
            double ca = 0.0, ra = 0.0;
            for (size_t t = 0; t <= l; ++t) ca = std::max(ca, cabs1(A(t, i)));
            for (size_t t = k; t < n; ++t) ra = std::max(ra, cabs1(A(i, t)));
            if (c == 0.0 || r == 0.0) continue;
            double g = r / 2, f = 1.0;
            const double s = c + r;
            while (c < g && std::max(f, std::max(c, ca)) < sfmax2 &&
                   std::min(r, std::min(g, ra)) > sfmin2) {
                f *= 2, c *= 2, ca *= 2, r /= 2, g /= 2, ra /= 2;
            }
            g = c / 2;
            while (g >= r && std::max(r, ra) < sfmax2 &&
                   std::min(std::min(f, c), std::min(g, ca)) > sfmin2) {
                f /= 2, c /= 2, g /= 2, ca /= 2, r *= 2, ra *= 2;
            }
            if (c + r >= 0.95 * s) continue;
            if (f < 1.0 && scale[i] < 1.0 && f * scale[i] <= sfmin1) continue;
            if (f > 1.0 && scale[i] > 1.0 && scale[i] >= sfmax1 / f) continue;
            scale[i] *= f;
            noconv = true;
            const double gi = 1.0 / f;
            for (size_t t = k; t < n; ++t) {
                scale_pair(A.at(i, t), gi);
                scale_pair(A.at(i, t) + 2, gi);
            }
            for (size_t t = 0; t <= l; ++t) {
                scale_pair(A.at(t, i), f);
                scale_pair(A.at(t, i) + 2, f);
            }
        }
    }
}

// --- Hessenberg form (zgehd2, zunghr) ---------------------------------------

// The reflector H = I - tau v v^H with H^H (alpha, x) = (beta, 0), beta
// real, v = (1, x') overwriting x (zlarfg); len elements at x, contiguous.
// beta = -sign(re alpha) |(alpha, x)|; a |beta| below 2^-916 is scaled up by
// 2^916 first (exact) so that 1/(alpha - beta) keeps its low part.
C larfg(size_t len, double* x, F* beta_out) {
    C alpha = cload(x);
    F xnorm = len > 1 ? cnrm2(len - 1, x + 4, 4) : F(0.0);
    if (hi(xnorm.data) == 0.0 && hi(alpha.imag().data) == 0.0) {
        *beta_out = alpha.real();
        return C(0.0, 0.0);
    }
    auto norm3 = [&] {
        return F(tandem_hypot(tandem_hypot(alpha.real().data, alpha.imag().data), xnorm.data));
    };
    F beta = norm3();
    if (!std::signbit(hi(alpha.real().data))) beta = -beta;
    int knt = 0;
    const F up(0x1p916);
    while (mag(beta) < 0x1p-916 && knt < 20) {
        ++knt;
        for (size_t r = 1; r < len; ++r) cstore(x + 4 * r, cload(x + 4 * r) * C(up));
        beta = beta * up;
        alpha = alpha * C(up);
    }
    if (knt > 0) {
        xnorm = cnrm2(len - 1, x + 4, 4);
        beta = norm3();
        if (!std::signbit(hi(alpha.real().data))) beta = -beta;
    }
    const C tau((beta - alpha.real()) / beta, -(alpha.imag() / beta));
    const C d = alpha - C(beta);
    for (size_t r = 1; r < len; ++r) cstore(x + 4 * r, cload(x + 4 * r) / d);
    for (int j = 0; j < knt; ++j) beta = beta * F(0x1p-916);
    *beta_out = beta;
    cstore(x, C(beta));
    return tau;
}

// A = Q H Q^H on the block ilo..ihi: H_k (rows k+1..ihi) annihilates column
// k below the subdiagonal; v below the subdiagonal, tau_k in tau. A H_k
// by w = A v (cgemv) and A -= tau w v^H row by row (caxpy_neg); H_k^H A by
// w = A^H v and A -= conj(tau) v w^H.
void hessenberg(CMat A, size_t n, size_t ilo, size_t ihi, std::vector<C>& tau, double* v,
                double* w, double* vc) {
    for (size_t k = ilo; k + 1 < ihi; ++k) {
        const size_t len = ihi - k;
        for (size_t r = 0; r < len; ++r) cstore(v + 4 * r, A(k + 1 + r, k));
        F beta;
        const C t = larfg(len, v, &beta);
        tau[k] = t;
        A.set(k + 1, k, C(beta));
        for (size_t r = 1; r < len; ++r) A.set(k + 1 + r, k, cload(v + 4 * r));
        cstore(v, C(1.0, 0.0));
        if (is_zero(t)) continue;
        // Right: rows 0..ihi, columns k+1..ihi; w = A v, row i -= (t w_i) v^H.
        cgemv(false, ihi + 1, len, A.at(0, k + 1), A.ld, v, w);
        conj_copy(v, vc, len);
        for (size_t i = 0; i <= ihi; ++i)
            caxpy_neg(len, (t * cload(w + 4 * i)).data, vc, A.at(i, k + 1));
        // Left: rows k+1..ihi, columns k+1..n-1; w = A^H v, row r -= (conj(t) v_r) w^H.
        const C tc = conj(t);
        cgemv(true, len, n - k - 1, A.at(k + 1, k + 1), A.ld, v, w);
        conj_copy(w, w, n - k - 1);
        for (size_t r = 0; r < len; ++r)
            caxpy_neg(n - k - 1, (tc * cload(v + 4 * r)).data, w, A.at(k + 1 + r, k + 1));
    }
}

// Q = H_ilo ... H_ihi-2, the last reflector applied first to the trailing
// block (w = Q^H v, Q -= tau v w^H), the identity outside the block.
void form_q(CMat A, size_t n, size_t ilo, size_t ihi, const std::vector<C>& tau, CMat Q, double* v,
            double* w) {
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) Q.set(i, j, C(i == j ? 1.0 : 0.0, 0.0));
    for (size_t k = ihi >= 2 ? ihi - 1 : 0; k-- > ilo;) {
        const C t = tau[k];
        if (is_zero(t)) continue;
        const size_t len = ihi - k;
        cstore(v, C(1.0, 0.0));
        for (size_t r = 1; r < len; ++r) cstore(v + 4 * r, A(k + 1 + r, k));
        cgemv(true, len, len, Q.at(k + 1, k + 1), Q.ld, v, w);
        conj_copy(w, w, len);
        for (size_t r = 0; r < len; ++r)
            caxpy_neg(len, (t * cload(v + 4 * r)).data, w, Q.at(k + 1 + r, k + 1));
    }
}

// --- the Schur form (zlahqr) ---------------------------------------------------

// x *= s over `count` complex elements `step` doubles apart.
void cscal(double* x, size_t count, ptrdiff_t step, C s) {
    for (size_t q = 0; q < count; ++q) cstore(x + q * step, s * cload(x + q * step));
}

// The single-shift QR iteration of zlahqr on the Hessenberg block ilo..ihi:
// the subdiagonal is made real first (each entry's phase moved into its row
// and column, and into ZT), then Wilkinson's shift (the eigenvalue of the
// trailing 2 x 2 block nearer h_ii), exceptional shifts after 10 and 20
// steps without deflation, the deflation test of Ahues and Tisseur with
// 2^-105 as the unit; with wantt the full Schur form and the transposed
// Schur vectors ZT (rows ilo..ihi). Returns false when one eigenvalue takes
// more than 30 max(10, nh) steps.
bool lahqr(bool wantt, CMat H, size_t n, size_t ilo, size_t ihi, double* w, CMat ZT) {
    const double ulp = 0x1p-105, safmin = 0x1p-1022;
    const C zero(0.0, 0.0);
    const ptrdiff_t rstep = ptrdiff_t(4 * H.ld);
    const size_t nz = ihi - ilo + 1;
    if (ilo == ihi) {
        cstore(w + 4 * ilo, H(ilo, ilo));
        return true;
    }
    for (size_t j = ilo; j + 3 <= ihi; ++j) {
        H.set(j + 2, j, zero);
        H.set(j + 3, j, zero);
    }
    if (ilo + 2 <= ihi) H.set(ihi, ihi - 2, zero);
    const size_t jlo = wantt ? 0 : ilo, jhi = wantt ? n - 1 : ihi;
    for (size_t i = ilo + 1; i <= ihi; ++i) {
        const C h = H(i, i - 1);
        if (hi(h.imag().data) == 0.0) continue;
        // The phase by h / cabs1(h) first: |h| of a tiny h would underflow.
        C sc = h / C(F(cabs1(h)));
        sc = conj(sc) / C(abs(sc));
        H.set(i, i - 1, C(abs(h)));
        cscal(H.at(i, i), jhi - i + 1, 4, sc);
        cscal(H.at(jlo, i), std::min(jhi, i + 1) - jlo + 1, rstep, conj(sc));
        if (wantt) cscal(ZT.at(i, ilo), nz, 4, conj(sc));
    }
    const size_t nh = ihi - ilo + 1;
    const double smlnum = safmin * (double(nh) / ulp);
    size_t i1 = 0, i2 = n - 1;
    const size_t itmax = 30 * std::max<size_t>(10, nh);
    size_t kdefl = 0;
    const F half(0.5);
    for (ptrdiff_t ii = ptrdiff_t(ihi); ii >= ptrdiff_t(ilo);) {
        const size_t i = size_t(ii);
        size_t l = ilo;
        bool converged = false;
        for (size_t its = 0; its <= itmax; ++its) {
            size_t k;
            for (k = i; k > l; --k) {
                const double hkk1 = cabs1(H(k, k - 1));
                if (hkk1 <= smlnum) break;
                double tst = cabs1(H(k - 1, k - 1)) + cabs1(H(k, k));
                if (tst == 0.0) {
                    if (k >= ilo + 2) tst += mag(H(k - 1, k - 2).real());
                    if (k + 1 <= ihi) tst += mag(H(k + 1, k).real());
                }
                if (mag(H(k, k - 1).real()) <= ulp * tst) {
                    const double hk1k = cabs1(H(k - 1, k));
                    const double ab = std::max(hkk1, hk1k), ba = std::min(hkk1, hk1k);
                    const double hkk = cabs1(H(k, k)), dif = cabs1(H(k - 1, k - 1) - H(k, k));
                    const double aa = std::max(hkk, dif), bb = std::min(hkk, dif);
                    const double s = aa + ab;
                    if (ba * (ab / s) <= std::max(smlnum, ulp * (bb * (aa / s)))) break;
                }
            }
            l = k;
            if (l > ilo) H.set(l, l - 1, zero);
            if (l >= i) {
                converged = true;
                break;
            }
            ++kdefl;
            if (!wantt) {
                i1 = l;
                i2 = i;
            }
            C t;
            if (kdefl % 20 == 0) {
                const F s(0.75 * mag(H(i, i - 1).real()));
                t = C(s) + H(i, i);
            } else if (kdefl % 10 == 0) {
                const F s(0.75 * mag(H(l + 1, l).real()));
                t = C(s) + H(l, l);
            } else {
                // Wilkinson's shift.
                t = H(i, i);
                const C u = sqrt(H(i - 1, i)) * sqrt(H(i, i - 1));
                double s = cabs1(u);
                if (s != 0.0) {
                    const C x = C(half) * (H(i - 1, i - 1) - t);
                    const double sx = cabs1(x);
                    s = std::max(s, sx);
                    const C S{F(s), F(0.0)};
                    const C xs = x / S, us = u / S;
                    C y = S * sqrt(xs * xs + us * us);
                    if (sx > 0.0) {
                        const C xn = x / C(F(sx));
                        if (hi((xn.real() * y.real() + xn.imag() * y.imag()).data) < 0.0) y = -y;
                    }
                    t = t - u * (u / (x + y));
                }
            }
            // Two consecutive small subdiagonal elements.
            size_t m;
            C v[2];
            for (m = i - 1;; --m) {
                const C h11 = H(m, m), h22 = H(m + 1, m + 1);
                C h11s = h11 - t;
                F h21 = H(m + 1, m).real();
                const double s = cabs1(h11s) + mag(h21);
                h11s = h11s / C(F(s));
                h21 = h21 / F(s);
                v[0] = h11s;
                v[1] = C(h21);
                if (m == l) break;
                const double h10 = mag(H(m, m - 1).real());
                if (h10 * mag(h21) <= ulp * (cabs1(h11s) * (cabs1(h11) + cabs1(h22)))) break;
            }
            // The single-shift step.
            for (size_t kk = m; kk < i; ++kk) {
                if (kk > m) v[0] = H(kk, kk - 1), v[1] = H(kk + 1, kk - 1);
                double vb[8];
                cstore(vb, v[0]);
                cstore(vb + 4, v[1]);
                F beta;
                const C t1 = larfg(2, vb, &beta);
                v[0] = C(beta);
                v[1] = cload(vb + 4);
                if (kk > m) {
                    H.set(kk, kk - 1, v[0]);
                    H.set(kk + 1, kk - 1, zero);
                }
                const C v2 = v[1];
                const F t2 = (t1 * v2).real();
                // Left on the rows kk, kk+1 (columns kk..i2): s = conj(t1) x0 +
                // t2 x1, x0 -= s, x1 -= v2 s; right on the columns kk, kk+1
                // (rows i1..min(kk+2, i)) and on ZT: s = t1 x0 + t2 x1,
                // x1 -= conj(v2) s.
                const tandem_complex t1c = conj(t1).data, v2c = conj(v2).data;
                crefl2_packed(H.at(kk, kk), H.at(kk + 1, kk), 4, i2 - kk + 1, t1c, t2.data,
                              v2.data);
                crefl2_packed(H.at(i1, kk), H.at(i1, kk + 1), rstep, std::min(kk + 2, i) - i1 + 1,
                              t1.data, t2.data, v2c);
                if (wantt)
                    crefl2_packed(ZT.at(kk, ilo), ZT.at(kk + 1, ilo), 4, ihi - ilo + 1, t1.data,
                                  t2.data, v2c);
                if (kk == m && m > l) {
                    // Started below l: rescale so that H(m, m-1) stays real.
                    C temp = C(1.0, 0.0) - t1;
                    temp = temp / C(abs(temp));
                    H.set(m + 1, m, H(m + 1, m) * conj(temp));
                    if (m + 2 <= i) H.set(m + 2, m + 1, H(m + 2, m + 1) * temp);
                    for (size_t j = m; j <= i; ++j) {
                        if (j == m + 1) continue;
                        if (i2 > j) cscal(H.at(j, j + 1), i2 - j, 4, temp);
                        cscal(H.at(i1, j), j - i1, rstep, conj(temp));
                        if (wantt) cscal(ZT.at(j, ilo), nz, 4, conj(temp));
                    }
                }
            }
            // H(i, i-1) real again.
            C temp = H(i, i - 1);
            if (hi(temp.imag().data) != 0.0) {
                const F rtemp = abs(temp);
                H.set(i, i - 1, C(rtemp));
                temp = temp / C(rtemp);
                if (i2 > i) cscal(H.at(i, i + 1), i2 - i, 4, conj(temp));
                cscal(H.at(i1, i), i - i1, rstep, temp);
                if (wantt) cscal(ZT.at(i, ilo), nz, 4, temp);
            }
        }
        if (!converged) return false;
        cstore(w + 4 * i, H(i, i));
        kdefl = 0;
        ii = ptrdiff_t(l) - 1;
    }
    return true;
}

// --- eigenvectors of the triangular factor (ztrevc) ------------------------

// Column ki of X: the solution of (T - T_ki,ki) x = 0 with x_ki = 1 by
// back-substitution (the right-hand side updated by the columns of T, rows
// of TT), a diagonal difference below smin replaced by smin, the vector
// scaled down by 1/|x_j| when the update could pass bignum (the guard of
// dtrevc on the column norms of T), then scaled by a power of two to a
// largest cabs1 in [1, 2).
void trevc(CMat T, size_t n, CMat X) {
    const double ulp = 0x1p-105, safmin = 0x1p-1022;
    const double smlnum = safmin * (double(n) / ulp), bignum = (1.0 - ulp) / smlnum;
    std::vector<double> tt(4 * n * n), cnorm(n, 0.0), x(4 * n);
    CMat TT{tt.data(), n};
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) TT.set(j, i, T(i, j));
    for (size_t j = 1; j < n; ++j)
        for (size_t i = 0; i < j; ++i) cnorm[j] += cabs1(T(i, j));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) X.set(i, j, C(0.0, 0.0));
    for (size_t ki = n; ki-- > 0;) {
        const C lam = T(ki, ki);
        const double smin = std::max(ulp * cabs1(lam), smlnum);
        for (size_t k = 0; k < ki; ++k) cstore(&x[4 * k], -T(k, ki));
        cstore(&x[4 * ki], C(1.0, 0.0));
        for (size_t j = ki; j-- > 0;) {
            C d = T(j, j) - lam;
            if (cabs1(d) < smin) d = C(smin, 0.0);
            C xj = cload(&x[4 * j]);
            const double dn = cabs1(d), bn = cabs1(xj);
            double scale = 1.0;
            if (dn < 1.0 && bn > 1.0 && bn > bignum * dn) scale = 1.0 / bn;
            if (scale != 1.0) xj = xj * C(F(scale));
            xj = xj / d;
            const double xn = cabs1(xj);
            if (xn > 1.0 && cnorm[j] > bignum / xn) {
                xj = xj * C(F(1.0 / xn));
                scale /= xn;
            }
            if (scale != 1.0)
                for (size_t k = 0; k <= ki; ++k) cstore(&x[4 * k], C(F(scale)) * cload(&x[4 * k]));
            cstore(&x[4 * j], xj);
            const double* tcol = TT.at(j, 0);
            caxpy_neg(j, xj.data, tcol, x.data());
        }
        double emax = 0.0;
        for (size_t k = 0; k <= ki; ++k)
            emax = std::max(emax, std::fabs(x[4 * k]) + std::fabs(x[4 * k + 2]));
        const int e2 = unit_exponent(emax);
        for (size_t k = 0; k <= ki; ++k) {
            double* q = &x[4 * k];
            ldexp_pair(q, e2);
            ldexp_pair(q + 2, e2);
            X.set(k, ki, cload(q));
        }
    }
}

void unbalance(CMat V, size_t n, size_t ilo, size_t ihi, const std::vector<size_t>& perm,
               const std::vector<double>& scale) {
    for (size_t i = ilo; i <= ihi; ++i)
        if (scale[i] != 1.0)
            for (size_t j = 0; j < n; ++j) {
                scale_pair(V.at(i, j), scale[i]);
                scale_pair(V.at(i, j) + 2, scale[i]);
            }
    for (size_t ii = 0; ii < n; ++ii) {
        if (ii >= ilo && ii <= ihi) continue;
        const size_t i = ii < ilo ? ilo - 1 - ii : ii;
        if (perm[i] != i) swap_elems(V.at(i, 0), V.at(perm[i], 0), n, 4);
    }
}

}  // namespace

extern "C" int tandem_zgeev(int want_vectors, size_t n, double* a, size_t lda, double* w,
                            double* vr, size_t ldvr) {
    if (n == 0) return 0;
    CMat A{a, lda};
    const bool vectors = want_vectors != 0;
    bool finite = true;
    for (size_t i = 0; i < n && finite; ++i)
        for (size_t j = 0; j < n; ++j)
            for (int h = 0; h < 4; ++h)
                if (!std::isfinite(A.at(i, j)[h])) finite = false;
    if (!finite) {
        const C qn{F(_tandem_qnan()), F(_tandem_qnan())};
        for (size_t i = 0; i < n; ++i) {
            cstore(w + 4 * i, qn);
            if (vectors)
                for (size_t j = 0; j < n; ++j) cstore(vr + 4 * (i * ldvr + j), qn);
        }
        return 0;
    }
    std::vector<double> v, vc, wk, z, x;
    std::vector<C> tau;
    std::vector<size_t> perm;
    std::vector<double> scale;
    try {
        v.resize(4 * n);
        vc.resize(4 * n);
        wk.resize(4 * n);
        tau.resize(n);
        perm.resize(n);
        scale.resize(n);
        if (vectors) {
            z.resize(4 * n * n);
            x.resize(4 * n * n);
        }
    } catch (const std::bad_alloc&) {
        return TANDEM_LINALG_NO_MEMORY;
    }
    int kscale = scale_to_unit(a, n, lda, 4, true);
    size_t ilo, ihi;
    balance(A, n, &ilo, &ihi, perm, scale);
    kscale += scale_to_unit(a, n, lda, 4, false);
    hessenberg(A, n, ilo, ihi, tau, v.data(), wk.data(), vc.data());
    CMat ZT{z.data(), n};
    if (vectors) {
        CMat Q{x.data(), n};
        form_q(A, n, ilo, ihi, tau, Q, v.data(), wk.data());
        // ZT = Q^T (not conjugated): row k of ZT is column k of Z.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) ZT.set(j, i, Q(i, j));
    }
    for (size_t j = 0; j < n; ++j)
        for (size_t i = j + 2; i < n; ++i) A.set(i, j, C(0.0, 0.0));
    for (size_t i = 0; i < n; ++i)
        if (i < ilo || i > ihi) cstore(w + 4 * i, A(i, i));
    if (!lahqr(vectors, A, n, ilo, ihi, w, ZT)) return TANDEM_LINALG_NO_CONVERGENCE;
    unscale_pairs(w, 2 * n, 2, kscale);
    if (!vectors) return 0;
    CMat X{x.data(), n};
    trevc(A, n, X);
    // V = Z X in real arithmetic: Re = Zr Xr - Zi Xi, Im = Zr Xi + Zi Xr,
    // four products of the strided real and imaginary parts.
    const double mone[2] = {-1.0, 0.0};
    const ptrdiff_t zs = ptrdiff_t(n) * kCElem, vs = ptrdiff_t(ldvr) * kCElem;
    const double *zr = z.data(), *zi = z.data() + 2, *xr = x.data(), *xi = x.data() + 2;
    tandem_dense_gemm(TANDEM_TRANS, TANDEM_NO_TRANS, n, n, n, kOnePair, zr, zs, kCElem, xr, zs,
                      kCElem, kZeroPair, vr, vs, kCElem);
    tandem_dense_gemm(TANDEM_TRANS, TANDEM_NO_TRANS, n, n, n, mone, zi, zs, kCElem, xi, zs, kCElem,
                      kOnePair, vr, vs, kCElem);
    tandem_dense_gemm(TANDEM_TRANS, TANDEM_NO_TRANS, n, n, n, kOnePair, zr, zs, kCElem, xi, zs,
                      kCElem, kZeroPair, vr + 2, vs, kCElem);
    tandem_dense_gemm(TANDEM_TRANS, TANDEM_NO_TRANS, n, n, n, kOnePair, zi, zs, kCElem, xr, zs,
                      kCElem, kOnePair, vr + 2, vs, kCElem);
    CMat V{vr, ldvr};
    unbalance(V, n, ilo, ihi, perm, scale);
    // Unit 2-norm, then the component of largest modulus made real by the
    // phase conj(v_k) / |v_k| (its imaginary part set to zero exactly).
    for (size_t j = 0; j < n; ++j) {
        const F nrm = cnrm2(n, V.at(0, j), ptrdiff_t(4 * ldvr));
        if (hi(nrm.data) != 0.0)
            for (size_t i = 0; i < n; ++i) V.set(i, j, V(i, j) / C(nrm));
        size_t kmax = 0;
        double best = -1.0;
        for (size_t i = 0; i < n; ++i) {
            const double re = *V.at(i, j), im = V.at(i, j)[2];
            // Opaque products: no contraction into a fused multiply-add, so the
            // choice is the same under any flags.
            const double m2 = _tandem_rounded(re * re) + _tandem_rounded(im * im);
            if (m2 > best) best = m2, kmax = i;
        }
        const C vk = V(kmax, j);
        const F ak = abs(vk);
        if (hi(ak.data) != 0.0) {
            const C ph = conj(vk) / C(ak);
            for (size_t i = 0; i < n; ++i) V.set(i, j, V(i, j) * ph);
            V.set(kmax, j, C(V(kmax, j).real(), F(0.0)));
        }
    }
    return 0;
}
