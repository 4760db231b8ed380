// geev.cpp: eigenvalues and right eigenvectors of a real nonsymmetric
// matrix: balancing, Householder reduction to Hessenberg form, the Francis
// double-shift QR iteration to real Schur form, back-substitution for the
// eigenvectors of the quasi-triangular factor (LAPACK's dgebal, dgehd2,
// dorghr, dlahqr, dlanv2, dtrevc, dgebak and dgeev's normalisation).
#include <algorithm>
#include <new>
#include <vector>

#include "eig_internal.h"
#include "linalg_internal.h"
#include "tandem/float128.hpp"
#include "tandem/complex128.hpp"
#include "tandem/float128_math.hpp"
#include "tandem/tandem_linalg.h"

using namespace tandem_linalg;
using twin::float128;

namespace {

using F = float128;

double mag(F x) { return std::fabs(hi(x.data)); }
// |a| with the sign of b's high part (Fortran's SIGN).
F sign_of(F a, F b) {
    const F m = abs(a);
    return std::signbit(hi(b.data)) ? -m : m;
}

struct RMat {
    double* p;
    size_t ld;
    double* at(size_t i, size_t j) const { return p + 2 * (i * ld + j); }
    F operator()(size_t i, size_t j) const { return F(load(at(i, j))); }
    void set(size_t i, size_t j, F v) const { store(at(i, j), v.data); }
};

// --- balancing (dgebal, job 'B') ----------------------------------------------

// Exchanges rows and columns i and j of the n x n matrix, rows 0..l of the
// columns and columns k..n-1 of the rows (the others are zero in both).
void swap_rc(RMat A, size_t n, size_t i, size_t j, size_t k, size_t l) {
    for (size_t r = 0; r <= l; ++r) {
        const F t = A(r, i);
        A.set(r, i, A(r, j));
        A.set(r, j, t);
    }
    swap_rows(A.at(i, k), A.at(j, k), n - k);
}

// The permutation that isolates eigenvalues (rows with no off-diagonal
// entry in the active columns go to the bottom, columns with none in the
// active rows to the top), then the diagonal scaling by powers of two that
// brings row and column norms of the block ilo..ihi together. Every step is
// exact: exchanges and multiplications by 2^k (the bounds keep the high and
// low parts normal). perm[i] receives the row exchanged with i outside the
// block, scale[i] the factor of row i inside it.
void balance(RMat A, size_t n, size_t* ilo, size_t* ihi, std::vector<size_t>& perm,
             std::vector<double>& scale) {
    size_t k = 0, l = n - 1;
    for (size_t i = 0; i < n; ++i) perm[i] = i, scale[i] = 1.0;
    // Rows isolating an eigenvalue: A(i, j) = 0 for j <= l, j != i.
    for (bool found = true; found && l > 0;) {
        found = false;
        for (size_t i = l + 1; i-- > 0;) {
            bool zero = true;
            for (size_t j = 0; j <= l && zero; ++j)
                if (j != i && (*A.at(i, j) != 0.0)) zero = false;
            if (!zero) continue;
            perm[l] = i;
            if (i != l) swap_rc(A, n, i, l, k, l);
            found = true;
            --l;
            break;
        }
    }
    // Columns isolating an eigenvalue: A(i, j) = 0 for k <= i <= l, i != j.
    for (bool found = true; found && k < l;) {
        found = false;
        for (size_t j = k; j <= l; ++j) {
            bool zero = true;
            for (size_t i = k; i <= l && zero; ++i)
                if (i != j && (*A.at(i, j) != 0.0)) zero = false;
            if (!zero) continue;
            perm[k] = j;
            if (j != k) swap_rc(A, n, j, k, k, l);
            found = true;
            ++k;
            break;
        }
    }
    *ilo = k;
    *ihi = l;
    if (k == l) return;
    // The bounds of dgebal with the double-double unit: factors stay within
    // 2^+-915 so that the low parts of the scaled entries stay normal.
    const double sfmin1 = 0x1p-916, sfmax1 = 0x1p916, sfmin2 = 0x1p-915, sfmax2 = 0x1p915;
    for (bool noconv = true; noconv;) {
        noconv = false;
        for (size_t i = k; i <= l; ++i) {
            double cn[2], rn[2];
            tandem_dense_nrm2(l - k + 1, A.at(k, i), ptrdiff_t(A.ld) * kElem, cn);
            tandem_dense_nrm2(l - k + 1, A.at(i, k), kElem, rn);
            double c = cn[0], r = rn[0];
            double ca = 0.0, ra = 0.0;
            for (size_t t = 0; t <= l; ++t) ca = std::max(ca, std::fabs(*A.at(t, i)));
            for (size_t t = k; t < n; ++t) ra = std::max(ra, std::fabs(*A.at(i, t)));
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
            const double gi = 1.0 / f;  // a power of two: exact
            for (size_t t = k; t < n; ++t) scale_pair(A.at(i, t), gi);
            for (size_t t = 0; t <= l; ++t) scale_pair(A.at(t, i), f);
        }
    }
}

// --- Hessenberg form (dgehd2, dorghr) ---------------------------------------

// A = Q H Q^T on the block ilo..ihi: reflector k (acting on rows k+1..ihi)
// annihilates column k below the subdiagonal; its v (v_0 = 1 implied) is
// kept below the subdiagonal, tau_k in tau. A H_k by one gemv (w = A v) and
// a rank-one update of the rows by axpy; H_k A likewise with w = A^T v.
void hessenberg(RMat A, size_t n, size_t ilo, size_t ihi, double* tau, double* v, double* w) {
    for (size_t k = ilo; k + 1 < ihi; ++k) {
        const size_t len = ihi - k;
        for (size_t r = 0; r < len; ++r) store(v + 2 * r, A(k + 1 + r, k).data);
        tandem beta;
        const tandem t = reflector(v, len, &beta);
        store(tau + 2 * k, t);
        A.set(k + 1, k, F(beta));
        for (size_t r = 1; r < len; ++r) store(A.at(k + 1 + r, k), load(v + 2 * r));
        if (hi(t) == 0.0) continue;
        const tandem mt = tandem_neg(t);
        const ptrdiff_t rs = ptrdiff_t(A.ld) * kElem;
        // Right: rows 0..ihi, columns k+1..ihi.
        tandem_dense_gemv(TANDEM_NO_TRANS, ihi + 1, len, kOnePair, A.at(0, k + 1), rs, kElem, v,
                          kElem, kZeroPair, w, kElem);
        for (size_t i = 0; i <= ihi; ++i) {
            double f[2];
            store(f, tandem_mul(mt, load(w + 2 * i)));
            axpy(len, load(f), v, A.at(i, k + 1));
        }
        // Left: rows k+1..ihi, columns k+1..n-1.
        tandem_dense_gemv(TANDEM_TRANS, n - k - 1, len, kOnePair, A.at(k + 1, k + 1), rs, kElem, v,
                          kElem, kZeroPair, w, kElem);
        for (size_t r = 0; r < len; ++r) {
            double f[2];
            store(f, tandem_mul(mt, load(v + 2 * r)));
            axpy(n - k - 1, load(f), w, A.at(k + 1 + r, k + 1));
        }
    }
}

// Q = H_ilo ... H_ihi-2 (the identity outside the block) from the
// reflectors below the subdiagonal of A, the last applied first, each on the
// trailing block of rows and columns k+1..ihi; then the strict lower part of
// A below the subdiagonal is cleared.
void form_q(RMat A, size_t n, size_t ilo, size_t ihi, const double* tau, RMat Q, double* v,
            double* w) {
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) Q.set(i, j, F(i == j ? 1.0 : 0.0));
    for (size_t k = ihi >= 2 ? ihi - 1 : 0; k-- > ilo;) {
        const tandem t = load(tau + 2 * k);
        if (hi(t) == 0.0) continue;
        const size_t len = ihi - k;
        store(v, dd(1.0));
        for (size_t r = 1; r < len; ++r) store(v + 2 * r, A(k + 1 + r, k).data);
        tandem_dense_gemv(TANDEM_TRANS, len, len, kOnePair, Q.at(k + 1, k + 1),
                          ptrdiff_t(Q.ld) * kElem, kElem, v, kElem, kZeroPair, w, kElem);
        const tandem mt = tandem_neg(t);
        for (size_t r = 0; r < len; ++r) {
            double f[2];
            store(f, tandem_mul(mt, load(v + 2 * r)));
            axpy(len, load(f), w, Q.at(k + 1 + r, k + 1));
        }
    }
}

// --- the real Schur form (dlahqr, dlanv2) -----------------------------------

// The reflector H = I - tau v v^T, v = (1, x), with H (alpha, x) = (beta, 0)
// (dlarfg for two or three elements): beta = -sign(alpha) |(alpha, x)|;
// when |beta| is below 2^-916 (1/beta and the quotients would lose the low
// parts to underflow) everything is scaled up by 2^916 first, exactly.
F larfg(int nr, F& alpha, F* x) {
    F xnorm = nr == 2 ? abs(x[0]) : F(tandem_hypot(x[0].data, x[1].data));
    if (hi(xnorm.data) == 0.0) return F(0.0);
    F beta = -sign_of(F(tandem_hypot(alpha.data, xnorm.data)), alpha);
    int knt = 0;
    const F up(0x1p916), down(0x1p-916);
    while (mag(beta) < 0x1p-916 && knt < 20) {
        ++knt;
        for (int r = 0; r + 1 < nr; ++r) x[r] = x[r] * up;
        beta = beta * up;
        alpha = alpha * up;
    }
    if (knt > 0) {
        xnorm = nr == 2 ? abs(x[0]) : F(tandem_hypot(x[0].data, x[1].data));
        beta = -sign_of(F(tandem_hypot(alpha.data, xnorm.data)), alpha);
    }
    const F tau = (beta - alpha) / beta;
    const F d = alpha - beta;
    for (int r = 0; r + 1 < nr; ++r) x[r] = x[r] / d;
    for (int j = 0; j < knt; ++j) beta = beta * down;
    alpha = beta;
    return tau;
}

// The Schur factorisation of the 2 x 2 matrix [[a, b], [c, d]] in standard
// form (dlanv2): on return either c = 0 (real eigenvalues a, d) or a = d and
// b c < 0 (the pair a +- i sqrt(|b| |c|)); (cs, sn) is the rotation
// [[cs, -sn], [sn, cs]] with old = R new R^T. 4 x 2^-105 decides whether a
// nearly real pair is resolved into two real eigenvalues (dlanv2's 4 eps).
void lanv2(F& a, F& b, F& c, F& d, F* rt1r, F* rt1i, F* rt2r, F* rt2i, F* cs, F* sn) {
    const double eps = 0x1p-105;
    const F zero(0.0), one(1.0), half(0.5);
    const double safmn2 = 0x1p-458, safmx2 = 0x1p458;
    auto is0 = [](F x) { return hi(x.data) == 0.0; };
    if (is0(c)) {
        *cs = one;
        *sn = zero;
    } else if (is0(b)) {
        *cs = zero;
        *sn = one;
        const F t = d;
        d = a;
        a = t;
        b = -c;
        c = zero;
    } else if (is0(a - d) && std::signbit(hi(b.data)) != std::signbit(hi(c.data))) {
        *cs = one;
        *sn = zero;
    } else {
        F temp = a - d;
        F p = half * temp;
        const F bcmax = mag(b) >= mag(c) ? abs(b) : abs(c);
        F bcmis = mag(b) >= mag(c) ? abs(c) : abs(b);
        if (std::signbit(hi(b.data)) != std::signbit(hi(c.data))) bcmis = -bcmis;
        const F scale = mag(p) >= mag(bcmax) ? abs(p) : bcmax;
        F z = (p / scale) * p + (bcmax / scale) * bcmis;
        if (hi(z.data) >= 4 * eps) {
            // Real eigenvalues.
            z = p + sign_of(sqrt(scale) * sqrt(z), p);
            a = d + z;
            d = d - (bcmax / z) * bcmis;
            const F tau = F(tandem_hypot(c.data, z.data));
            *cs = z / tau;
            *sn = c / tau;
            b = b - c;
            c = zero;
        } else {
            // Complex or nearly equal real eigenvalues: equal diagonal.
            F sigma = b + c;
            for (int count = 1; count <= 20; ++count) {
                const double sc = std::max(mag(temp), mag(sigma));
                if (sc >= safmx2) {
                    sigma = sigma * F(safmn2);
                    temp = temp * F(safmn2);
                    continue;
                }
                if (sc <= safmn2 && sc > 0.0) {
                    sigma = sigma * F(safmx2);
                    temp = temp * F(safmx2);
                    continue;
                }
                break;
            }
            p = half * temp;
            const F tau = F(tandem_hypot(sigma.data, temp.data));
            *cs = sqrt(half * (one + abs(sigma) / tau));
            *sn = -(p / (tau * *cs));
            if (std::signbit(hi(sigma.data))) *sn = -*sn;
            const F aa = a * *cs + b * *sn, bb = -a * *sn + b * *cs;
            const F cc = c * *cs + d * *sn, dd_ = -c * *sn + d * *cs;
            a = aa * *cs + cc * *sn;
            b = bb * *cs + dd_ * *sn;
            c = -aa * *sn + cc * *cs;
            d = -bb * *sn + dd_ * *cs;
            temp = half * (a + d);
            a = temp;
            d = temp;
            if (!is0(c)) {
                if (!is0(b)) {
                    if (std::signbit(hi(b.data)) == std::signbit(hi(c.data))) {
                        // Real eigenvalues: upper triangular.
                        const F sab = sqrt(abs(b)), sac = sqrt(abs(c));
                        p = sign_of(sab * sac, c);
                        const F tau2 = one / sqrt(abs(b + c));
                        a = temp + p;
                        d = temp - p;
                        b = b - c;
                        c = zero;
                        const F cs1 = sab * tau2, sn1 = sac * tau2;
                        const F t2 = *cs * cs1 - *sn * sn1;
                        *sn = *cs * sn1 + *sn * cs1;
                        *cs = t2;
                    }
                } else {
                    b = -c;
                    c = zero;
                    const F t2 = *cs;
                    *cs = -*sn;
                    *sn = t2;
                }
            }
        }
    }
    *rt1r = a;
    *rt2r = d;
    if (is0(c)) {
        *rt1i = zero;
        *rt2i = zero;
    } else {
        *rt1i = sqrt(abs(b)) * sqrt(abs(c));
        *rt2i = -*rt1i;
    }
}

// The reflectors of two or three elements applied to `count` elements
// `step` doubles apart (a row of H or ZT: step 2; a column: the row
// stride): the packed steps with the bits of refl3_elem / refl2_elem.
void refl3(double* p0, double* p1, double* p2, ptrdiff_t step, size_t count, F v2, F v3, F t1,
           F t2, F t3) {
    refl3_packed(p0, p1, p2, step, count, v2.data, v3.data, t1.data, t2.data, t3.data);
}

void refl2(double* p0, double* p1, ptrdiff_t step, size_t count, F v2, F t1, F t2) {
    refl2_packed(p0, p1, step, count, v2.data, t1.data, t2.data);
}

// The double-shift QR iteration of dlahqr on the Hessenberg block ilo..ihi
// of H. With wantt the full Schur form T is made (the updates reach columns
// ihi+1..n-1 and rows 0..ilo-1) and the transformations are accumulated in
// the rows ilo..ihi of ZT (the transposed Schur vectors), otherwise only the
// active block is updated. Deflation: the test of Ahues and Tisseur with the
// double-double unit 2^-105; exceptional shifts after 10 and 20 steps
// without deflation. Returns false when one eigenvalue or pair takes more
// than 30 max(10, nh) steps.
bool lahqr(bool wantt, RMat H, size_t n, size_t ilo, size_t ihi, double* wr, double* wi, RMat ZT) {
    const double ulp = 0x1p-105, safmin = 0x1p-1022;
    const F zero(0.0);
    auto setw = [&](size_t i, F r, F im) {
        store(wr + 2 * i, r.data);
        store(wi + 2 * i, im.data);
    };
    if (ilo == ihi) {
        setw(ilo, H(ilo, ilo), zero);
        return true;
    }
    for (size_t j = ilo; j + 3 <= ihi; ++j) {
        H.set(j + 2, j, zero);
        H.set(j + 3, j, zero);
    }
    if (ilo + 2 <= ihi) H.set(ihi, ihi - 2, zero);
    const size_t nh = ihi - ilo + 1;
    const double smlnum = safmin * (double(nh) / ulp);
    size_t i1 = 0, i2 = n - 1;
    const size_t itmax = 30 * std::max<size_t>(10, nh);
    size_t kdefl = 0;
    const ptrdiff_t rstep = ptrdiff_t(2 * H.ld);  // doubles between rows
    // i counts down from ihi; a signed index ends the loop below ilo = 0.
    for (ptrdiff_t ii = ptrdiff_t(ihi); ii >= ptrdiff_t(ilo);) {
        const size_t i = size_t(ii);
        size_t l = ilo;
        bool converged = false;
        for (size_t its = 0; its <= itmax; ++its) {
            // A single small subdiagonal element.
            size_t k;
            for (k = i; k > l; --k) {
                const double hkk1 = mag(H(k, k - 1));
                if (hkk1 <= smlnum) break;
                double tst = mag(H(k - 1, k - 1)) + mag(H(k, k));
                if (tst == 0.0) {
                    if (k >= ilo + 2) tst += mag(H(k - 1, k - 2));
                    if (k + 1 <= ihi) tst += mag(H(k + 1, k));
                }
                if (hkk1 <= ulp * tst) {
                    const double hk1k = mag(H(k - 1, k));
                    const double ab = std::max(hkk1, hk1k), ba = std::min(hkk1, hk1k);
                    const double hkk = mag(H(k, k)), dif = mag(H(k - 1, k - 1) - H(k, k));
                    const double aa = std::max(hkk, dif), bb = std::min(hkk, dif);
                    const double s = aa + ab;
                    if (ba * (ab / s) <= std::max(smlnum, ulp * (bb * (aa / s)))) break;
                }
            }
            l = k;
            if (l > ilo) H.set(l, l - 1, zero);
            if (l + 1 >= i) {
                converged = true;
                break;
            }
            ++kdefl;
            if (!wantt) {
                i1 = l;
                i2 = i;
            }
            F h11, h12, h21, h22;
            if (kdefl % 20 == 0) {  // exceptional shift
                const double s = mag(H(i, i - 1)) + mag(H(i - 1, i - 2));
                h11 = F(0.75 * s) + H(i, i);
                h12 = F(-0.4375 * s);
                h21 = F(s);
                h22 = h11;
            } else if (kdefl % 10 == 0) {
                const double s = mag(H(l + 1, l)) + mag(H(l + 2, l + 1));
                h11 = F(0.75 * s) + H(l, l);
                h12 = F(-0.4375 * s);
                h21 = F(s);
                h22 = h11;
            } else {
                h11 = H(i - 1, i - 1);
                h21 = H(i, i - 1);
                h12 = H(i - 1, i);
                h22 = H(i, i);
            }
            // The two shifts: the eigenvalues of the trailing 2 x 2 block,
            // scaled by s against overflow; of two real ones, the one
            // nearer h22 twice.
            F rt1r, rt1i, rt2r, rt2i;
            const double s = mag(h11) + mag(h12) + mag(h21) + mag(h22);
            if (s == 0.0) {
                rt1r = rt1i = rt2r = rt2i = zero;
            } else {
                const F S(s);
                h11 = h11 / S, h21 = h21 / S, h12 = h12 / S, h22 = h22 / S;
                const F tr = (h11 + h22) * F(0.5);
                const F det = (h11 - tr) * (h22 - tr) - h12 * h21;
                const F rtdisc = sqrt(abs(det));
                if (hi(det.data) >= 0.0) {
                    rt1r = tr * S;
                    rt2r = rt1r;
                    rt1i = rtdisc * S;
                    rt2i = -rt1i;
                } else {
                    rt1r = tr + rtdisc;
                    rt2r = tr - rtdisc;
                    if (mag(rt1r - h22) <= mag(rt2r - h22))
                        rt2r = rt1r = rt1r * S;
                    else
                        rt1r = rt2r = rt2r * S;
                    rt1i = rt2i = zero;
                }
            }
            // Two consecutive small subdiagonal elements: the first column
            // of (H - s1)(H - s2) from row m on.
            size_t m;
            F v[3];
            for (m = i - 2;; --m) {
                F h21s = H(m + 1, m);
                double sc = mag(H(m, m) - rt2r) + mag(rt2i) + mag(h21s);
                const F Sc(sc);
                h21s = H(m + 1, m) / Sc;
                v[0] = h21s * H(m, m + 1) + (H(m, m) - rt1r) * ((H(m, m) - rt2r) / Sc) -
                       rt1i * (rt2i / Sc);
                v[1] = h21s * (H(m, m) + H(m + 1, m + 1) - rt1r - rt2r);
                v[2] = h21s * H(m + 2, m + 1);
                sc = mag(v[0]) + mag(v[1]) + mag(v[2]);
                const F Sv(sc);
                v[0] = v[0] / Sv, v[1] = v[1] / Sv, v[2] = v[2] / Sv;
                if (m == l) break;
                const double h00 = mag(H(m, m - 1)) * (mag(v[1]) + mag(v[2]));
                const double h01 =
                    ulp * mag(v[0]) * (mag(H(m - 1, m - 1)) + mag(H(m, m)) + mag(H(m + 1, m + 1)));
                if (h00 <= h01) break;
            }
            // The double-shift step: the bulge chased down by reflectors of
            // three (the last of two) elements.
            for (size_t kk = m; kk + 1 <= i; ++kk) {
                const int nr = int(std::min<size_t>(3, i - kk + 1));
                if (kk > m)
                    for (int r = 0; r < nr; ++r) v[r] = H(kk + r, kk - 1);
                const F t1 = larfg(nr, v[0], v + 1);
                if (kk > m) {
                    H.set(kk, kk - 1, v[0]);
                    H.set(kk + 1, kk - 1, zero);
                    if (kk + 2 <= i) H.set(kk + 2, kk - 1, zero);
                } else if (m > l) {
                    // H(k, k-1) (1 - t1) rather than -H(k, k-1): right also
                    // when v(2) and v(3) underflow.
                    H.set(kk, kk - 1, H(kk, kk - 1) * (F(1.0) - t1));
                }
                const F v2 = v[1], t2 = t1 * v2;
                const size_t jr = std::min(kk + 3, i);
                if (nr == 3) {
                    const F v3 = v[2], t3 = t1 * v3;
                    refl3(H.at(kk, kk), H.at(kk + 1, kk), H.at(kk + 2, kk), 2, i2 - kk + 1, v2, v3,
                          t1, t2, t3);
                    refl3(H.at(i1, kk), H.at(i1, kk + 1), H.at(i1, kk + 2), rstep, jr - i1 + 1, v2,
                          v3, t1, t2, t3);
                    if (wantt)
                        refl3(ZT.at(kk, ilo), ZT.at(kk + 1, ilo), ZT.at(kk + 2, ilo), 2,
                              ihi - ilo + 1, v2, v3, t1, t2, t3);
                } else {
                    refl2(H.at(kk, kk), H.at(kk + 1, kk), 2, i2 - kk + 1, v2, t1, t2);
                    refl2(H.at(i1, kk), H.at(i1, kk + 1), rstep, i - i1 + 1, v2, t1, t2);
                    if (wantt)
                        refl2(ZT.at(kk, ilo), ZT.at(kk + 1, ilo), 2, ihi - ilo + 1, v2, t1, t2);
                }
            }
        }
        if (!converged) return false;
        if (l == i) {
            setw(i, H(i, i), zero);
        } else {
            // A 2 x 2 block: standard form, its rotation applied to the rest.
            F a = H(i - 1, i - 1), b = H(i - 1, i), c = H(i, i - 1), d = H(i, i);
            F r1r, r1i, r2r, r2i, cs, sn;
            lanv2(a, b, c, d, &r1r, &r1i, &r2r, &r2i, &cs, &sn);
            H.set(i - 1, i - 1, a);
            H.set(i - 1, i, b);
            H.set(i, i - 1, c);
            H.set(i, i, d);
            setw(i - 1, r1r, r1i);
            setw(i, r2r, r2i);
            if (wantt) {
                const tandem msn = (-sn).data;
                // DROT on rows i-1, i (columns i+1..n-1): (x, y) <- (cs x + sn y, cs y - sn x).
                if (i2 > i) rotate_rows(H.at(i - 1, i + 1), H.at(i, i + 1), i2 - i, cs.data, msn);
                for (size_t r = i1; r + 1 < i; ++r)
                    rotate_pair(H.at(r, i - 1), H.at(r, i), cs.data, msn);
                rotate_rows(ZT.at(i - 1, ilo), ZT.at(i, ilo), ihi - ilo + 1, cs.data, msn);
            }
        }
        kdefl = 0;
        ii = ptrdiff_t(l) - 1;
    }
    return true;
}

// --- eigenvectors of the quasi-triangular factor (dtrevc) ---------------------

// x = scale b / (T_jj - w) for a 1 x 1 or 2 x 2 diagonal block of T and the
// complex w = wr + i wi (dlaln2): the block minus w by Gaussian elimination
// with complete pivoting, a pivot below smin replaced by smin (a tiny
// perturbation of T that keeps the vector finite for a multiple
// eigenvalue), and scale = 1 unless the quotient would pass bignum, when b is
// scaled down first (scale < 1).
void laln2(int na, F smin, const F t[2][2], F wr, F wi, twin::complex128 b[2],
           twin::complex128 x[2], double* scale, double* xnorm, double bignum) {
    using C = twin::complex128;
    auto cabs1 = [](C z) { return mag(z.real()) + mag(z.imag()); };
    *scale = 1.0;
    const C w(wr, wi);
    if (na == 1) {
        C c = C(t[0][0]) - w;
        if (cabs1(c) < hi(smin.data)) c = C(smin);
        const double cn = cabs1(c), bn = cabs1(b[0]);
        if (cn < 1.0 && bn > 1.0 && bn > bignum * cn) *scale = 1.0 / bn;
        const C bs = *scale == 1.0 ? b[0] : b[0] * C(F(*scale));
        x[0] = bs / c;
        *xnorm = cabs1(x[0]);
        return;
    }
    C M[2][2] = {{C(t[0][0]) - w, C(t[0][1])}, {C(t[1][0]), C(t[1][1]) - w}};
    int p = 0, q = 0;
    double best = -1.0;
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 2; ++s)
            if (cabs1(M[r][s]) > best) best = cabs1(M[r][s]), p = r, q = s;
    if (best < hi(smin.data)) {
        // The block is below smin everywhere: smin times the identity.
        const double bn = std::max(cabs1(b[0]), cabs1(b[1]));
        const double sm = hi(smin.data);
        if (sm < 1.0 && bn > 1.0 && bn > bignum * sm) *scale = 1.0 / bn;
        for (int r = 0; r < 2; ++r) x[r] = (*scale == 1.0 ? b[r] : b[r] * C(F(*scale))) / C(smin);
        *xnorm = std::max(cabs1(x[0]), cabs1(x[1]));
        return;
    }
    const C u11 = M[p][q], u12 = M[p][1 - q];
    const C l21 = M[1 - p][q] / u11;
    C u22 = M[1 - p][1 - q] - l21 * u12;
    if (cabs1(u22) < hi(smin.data)) u22 = C(smin);
    C y1 = b[p], y2 = b[1 - p] - l21 * y1;
    const double bb = std::max(cabs1(y1) / std::max(cabs1(u11), 1e-300) * cabs1(u22), cabs1(y2));
    const double u22n = cabs1(u22);
    if (bb > 1.0 && u22n < 1.0 && bb >= bignum * u22n) {
        *scale = 1.0 / bb;
        y1 = y1 * C(F(*scale));
        y2 = y2 * C(F(*scale));
    }
    const C x2 = y2 / u22;
    const C x1 = (y1 - u12 * x2) / u11;
    x[q] = x1;
    x[1 - q] = x2;
    *xnorm = std::max(cabs1(x[0]), cabs1(x[1]));
}

// Right eigenvectors of the quasi-triangular T (n x n): column j of X (upper
// quasi-triangular) is the vector of eigenvalue j, a complex pair as real
// part (column j) and imaginary part (column j + 1) of the vector of the
// eigenvalue with positive imaginary part. Back-substitution as dtrevc: the
// right-hand side is updated column by column of T (rows of TT = T^T, so the
// updates are contiguous axpy), each solve guarded against overflow by
// scaling the whole vector (dtrevc's bignum / xnorm test on the column
// norms of T). Each column is then scaled by a power of two to a largest
// magnitude in [1, 2) (exact).
void trevc(RMat T, size_t n, RMat X) {
    const double ulp = 0x1p-105, safmin = 0x1p-1022;
    const double smlnum = safmin * (double(n) / ulp), bignum = (1.0 - ulp) / smlnum;
    std::vector<double> tt(2 * n * n), cnorm(n, 0.0), wre(2 * n), wim(2 * n);
    RMat TT{tt.data(), n};
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) TT.set(j, i, T(i, j));
    for (size_t j = 1; j < n; ++j)
        for (size_t i = 0; i < j; ++i) cnorm[j] += mag(T(i, j));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) X.set(i, j, F(0.0));
    using C = twin::complex128;
    for (size_t ki = n; ki-- > 0;) {
        const bool pair = ki > 0 && hi(T(ki, ki - 1).data) != 0.0;
        const F wr = T(ki, ki);
        const F wi = pair ? sqrt(abs(T(ki, ki - 1))) * sqrt(abs(T(ki - 1, ki))) : F(0.0);
        const F smin(std::max(ulp * (mag(wr) + mag(wi)), smlnum));
        double* xr = wre.data();
        double* xi = wim.data();
        size_t top;  // rows 0..top-1 remain to be solved
        if (!pair) {
            for (size_t k = 0; k < ki; ++k) store(xr + 2 * k, (-T(k, ki)).data);
            store(xr + 2 * ki, dd(1.0));
            top = ki;
        } else {
            // The 2 x 2 block's own vector, then the right-hand side.
            F a1, b2;
            if (mag(T(ki - 1, ki)) >= mag(T(ki, ki - 1))) {
                a1 = F(1.0);
                b2 = wi / T(ki - 1, ki);
            } else {
                a1 = -wi / T(ki, ki - 1);
                b2 = F(1.0);
            }
            store(xr + 2 * (ki - 1), a1.data);
            store(xi + 2 * (ki - 1), dd(0.0));
            store(xr + 2 * ki, dd(0.0));
            store(xi + 2 * ki, b2.data);
            for (size_t k = 0; k + 1 < ki; ++k) {
                store(xr + 2 * k, (-(a1 * T(k, ki - 1))).data);
                store(xi + 2 * k, (-(b2 * T(k, ki))).data);
            }
            top = ki - 1;
        }
        const size_t len = ki + 1;  // rows of the vector
        for (size_t j = top; j-- > 0;) {
            const bool blk = j > 0 && hi(T(j, j - 1).data) != 0.0;
            const size_t j1 = blk ? j - 1 : j;
            const int na = blk ? 2 : 1;
            F tb[2][2];
            tb[0][0] = T(j1, j1);
            if (blk) tb[0][1] = T(j1, j), tb[1][0] = T(j, j1), tb[1][1] = T(j, j);
            C b[2], x[2];
            for (int r = 0; r < na; ++r)
                b[r] = C(F(load(xr + 2 * (j1 + r))), pair ? F(load(xi + 2 * (j1 + r))) : F(0.0));
            double scale, xnorm;
            laln2(na, smin, tb, wr, pair ? wi : F(0.0), b, x, &scale, &xnorm, bignum);
            if (xnorm > 1.0) {
                const double beta = blk ? std::max(cnorm[j1], cnorm[j]) : cnorm[j];
                if (beta > bignum / xnorm) {
                    const C inv(F(1.0 / xnorm));
                    for (int r = 0; r < na; ++r) x[r] = x[r] * inv;
                    scale /= xnorm;
                }
            }
            if (scale != 1.0) {
                const tandem sc = dd(scale);
                for (size_t k = 0; k < len; ++k) {
                    store(xr + 2 * k, tandem_mul(sc, load(xr + 2 * k)));
                    if (pair) store(xi + 2 * k, tandem_mul(sc, load(xi + 2 * k)));
                }
            }
            for (int r = 0; r < na; ++r) {
                store(xr + 2 * (j1 + r), x[r].real().data);
                if (pair) store(xi + 2 * (j1 + r), x[r].imag().data);
            }
            // The right-hand side above the block: minus the block's columns
            // of T times its solution.
            for (int r = 0; r < na; ++r) {
                axpy(j1, tandem_neg(x[r].real().data), TT.at(j1 + r, 0), xr);
                if (pair) axpy(j1, tandem_neg(x[r].imag().data), TT.at(j1 + r, 0), xi);
            }
            if (blk) --j;
        }
        // Largest magnitude to [1, 2) by a power of two.
        double emax = 0.0;
        for (size_t k = 0; k < len; ++k)
            emax = std::max(emax, std::fabs(xr[2 * k]) + (pair ? std::fabs(xi[2 * k]) : 0.0));
        const int e2 = unit_exponent(emax);
        const size_t cr = pair ? ki - 1 : ki;
        for (size_t k = 0; k < len; ++k) {
            double v[2] = {xr[2 * k], xr[2 * k + 1]};
            ldexp_pair(v, e2);
            store(X.at(k, cr), load(v));
            if (pair) {
                double u[2] = {xi[2 * k], xi[2 * k + 1]};
                ldexp_pair(u, e2);
                store(X.at(k, ki), load(u));
            }
        }
        if (pair) --ki;
    }
}

// dgebak: the rows of V scaled back by the balancing factors, then the
// exchanges undone in reverse order (rows above ilo from ilo-1 down, rows
// below ihi from ihi+1 up).
void unbalance(RMat V, size_t n, size_t ilo, size_t ihi, const std::vector<size_t>& perm,
               const std::vector<double>& scale) {
    for (size_t i = ilo; i <= ihi; ++i)
        if (scale[i] != 1.0)
            for (size_t j = 0; j < n; ++j) scale_pair(V.at(i, j), scale[i]);
    for (size_t ii = 0; ii < n; ++ii) {
        if (ii >= ilo && ii <= ihi) continue;
        const size_t i = ii < ilo ? ilo - 1 - ii : ii;
        if (perm[i] != i) swap_rows(V.at(i, 0), V.at(perm[i], 0), n);
    }
}

}  // namespace

extern "C" int tandem_geev(int want_vectors, size_t n, double* a, size_t lda, double* wr,
                           double* wi, double* vr, size_t ldvr) {
    if (n == 0) return 0;
    RMat A{a, lda};
    const bool vectors = want_vectors != 0;
    bool finite = true;
    for (size_t i = 0; i < n && finite; ++i)
        for (size_t j = 0; j < n; ++j)
            if (!std::isfinite(*A.at(i, j)) || !std::isfinite(A.at(i, j)[1])) finite = false;
    if (!finite) {
        // No iteration can converge on a non-finite entry: NaN everywhere.
        for (size_t i = 0; i < n; ++i) {
            store(wr + 2 * i, dd(_tandem_qnan()));
            store(wi + 2 * i, dd(_tandem_qnan()));
            if (vectors)
                for (size_t j = 0; j < n; ++j) store(vr + 2 * (i * ldvr + j), dd(_tandem_qnan()));
        }
        return 0;
    }
    std::vector<double> tau, v, w, z, x;
    std::vector<size_t> perm;
    std::vector<double> scale;
    try {
        tau.resize(2 * n);
        v.resize(2 * n);
        w.resize(2 * n);
        perm.resize(n);
        scale.resize(n);
        if (vectors) {
            z.resize(2 * n * n);
            x.resize(2 * n * n);
        }
    } catch (const std::bad_alloc&) {
        return TANDEM_LINALG_NO_MEMORY;
    }
    int kscale = scale_to_unit(a, n, lda, 2, true);
    size_t ilo, ihi;
    balance(A, n, &ilo, &ihi, perm, scale);
    kscale += scale_to_unit(a, n, lda, 2, false);
    hessenberg(A, n, ilo, ihi, tau.data(), v.data(), w.data());
    RMat ZT{z.data(), n};
    if (vectors) {
        RMat Q{x.data(), n};
        form_q(A, n, ilo, ihi, tau.data(), Q, v.data(), w.data());
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) ZT.set(j, i, Q(i, j));
    }
    for (size_t j = 0; j < n; ++j)
        for (size_t i = j + 2; i < n; ++i) A.set(i, j, F(0.0));
    for (size_t i = 0; i < n; ++i)
        if (i < ilo || i > ihi) {
            store(wr + 2 * i, A(i, i).data);
            store(wi + 2 * i, dd(0.0));
        }
    if (!lahqr(vectors, A, n, ilo, ihi, wr, wi, ZT)) return TANDEM_LINALG_NO_CONVERGENCE;
    unscale_pairs(wr, n, 2, kscale);
    unscale_pairs(wi, n, 2, kscale);
    if (!vectors) return 0;
    RMat X{x.data(), n};
    trevc(A, n, X);
    // V = Z X: one matrix product (ZT holds Z^T).
    tandem_dense_gemm(TANDEM_TRANS, TANDEM_NO_TRANS, n, n, n, kOnePair, z.data(),
                      ptrdiff_t(n) * kElem, kElem, x.data(), ptrdiff_t(n) * kElem, kElem, kZeroPair,
                      vr, ptrdiff_t(ldvr) * kElem, kElem);
    RMat V{vr, ldvr};
    unbalance(V, n, ilo, ihi, perm, scale);
    // Unit 2-norm; for a pair, the component of largest modulus made real
    // by the rotation of dgeev (dlartg on it, then drot on both columns).
    const ptrdiff_t cs = ptrdiff_t(ldvr) * kElem;
    for (size_t j = 0; j < n; ++j) {
        const bool pair = hi(load(wi + 2 * j)) != 0.0 && j + 1 < n;
        if (!pair) {
            double nr[2];
            tandem_dense_nrm2(n, V.at(0, j), cs, nr);
            if (nr[0] != 0.0)
                for (size_t i = 0; i < n; ++i) V.set(i, j, V(i, j) / F(load(nr)));
            continue;
        }
        double n1[2], n2[2];
        tandem_dense_nrm2(n, V.at(0, j), cs, n1);
        tandem_dense_nrm2(n, V.at(0, j + 1), cs, n2);
        const F nrm(tandem_hypot(load(n1), load(n2)));
        if (hi(nrm.data) != 0.0)
            for (size_t i = 0; i < n; ++i) {
                V.set(i, j, V(i, j) / nrm);
                V.set(i, j + 1, V(i, j + 1) / nrm);
            }
        size_t kmax = 0;
        double best = -1.0;
        for (size_t i = 0; i < n; ++i) {
            const double re = *V.at(i, j), im = *V.at(i, j + 1);
            // Opaque products: no contraction into a fused multiply-add, so the
            // choice is the same under any flags.
            const double m2 = _tandem_rounded(re * re) + _tandem_rounded(im * im);
            if (m2 > best) best = m2, kmax = i;
        }
        // dlartg of LAPACK 3.10 on: c = |f| / d >= 0, s = g / (sign(f) d),
        // d = hypot(f, g), which leaves sign(f) d in the component (for
        // f = 0: c = 0, s = sign(g)).
        const F f = V(kmax, j), g = V(kmax, j + 1);
        const F d(tandem_hypot(f.data, g.data));
        if (hi(d.data) != 0.0) {
            F c, s;
            if (hi(f.data) == 0.0) {
                c = F(0.0);
                s = F(std::signbit(hi(g.data)) ? -1.0 : 1.0);
            } else {
                c = abs(f) / d;
                s = g / sign_of(d, f);
            }
            for (size_t i = 0; i < n; ++i) {
                const F xv = V(i, j), yv = V(i, j + 1);
                V.set(i, j, c * xv + s * yv);
                V.set(i, j + 1, c * yv - s * xv);
            }
            V.set(kmax, j + 1, F(0.0));
        }
        ++j;
    }
    return 0;
}
