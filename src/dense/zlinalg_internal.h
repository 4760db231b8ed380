// zlinalg_internal.h: element access and helpers shared by the complex
// factorizations (zgetrf, zgetrs, zpotrf, zgeqrf, zungqr, zheev, zgesvd).
#pragma once

#include <stddef.h>

#include <cmath>

#include "linalg_internal.h"
#include "tandem/tandem_complex.h"
#include "tandem/tandem_powers.h"

namespace tandem_zlinalg {

using tandem_linalg::dd;
using tandem_linalg::hi;
using tandem_linalg::load;
using tandem_linalg::store;
using tandem_linalg::kElem;

// Bytes of one complex element (re.hi, re.lo, im.hi, im.lo).
constexpr ptrdiff_t kZElem = 32;

inline tandem_complex zload(const double* p) { return {load(p), load(p + 2)}; }
inline void zstore(double* p, tandem_complex z) {
    store(p, z.real);
    store(p + 2, z.imag);
}
inline tandem_complex zreal(tandem r) { return {r, dd(0.0)}; }
inline tandem_complex zconj(tandem_complex z) { return {z.real, tandem_neg(z.imag)}; }
inline tandem_complex zneg(tandem_complex z) { return {tandem_neg(z.real), tandem_neg(z.imag)}; }
// r z for real r: one product per part (exact when r is a power of two).
inline tandem_complex zscale(tandem r, tandem_complex z) {
    return {tandem_mul(r, z.real), tandem_mul(r, z.imag)};
}
inline bool zfinite(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[2]); }

// A row-major complex matrix view: element (i, j) at p + 4*(i*ld + j).
struct ZMat {
    double* p;
    size_t ld;
    double* at(size_t i, size_t j) const { return p + 4 * (i * ld + j); }
    double* im(size_t i, size_t j) const { return at(i, j) + 2; }
    tandem_complex get(size_t i, size_t j) const { return zload(at(i, j)); }
    void set(size_t i, size_t j, tandem_complex v) const { zstore(at(i, j), v); }
    ptrdiff_t row_stride() const { return ptrdiff_t(ld) * kZElem; }
};

inline constexpr double kOne[2] = {1.0, 0.0}, kMinusOne[2] = {-1.0, 0.0}, kZero[2] = {0.0, 0.0};

// C (m x n) += sign A (m x k) B (k x n), complex row-major views, by the four
// real products of the planes in a fixed order (tandem_linalg_complex.h):
// Re C += s Re A Re B, Re C -= s Im A Im B, Im C += s Re A Im B,
// Im C += s Im A Re B, each a tandem_dense_gemm with beta = 1.
inline void zgemm_acc(int sign, size_t m, size_t n, size_t k, const double* a, ptrdiff_t lda,
                      const double* b, ptrdiff_t ldb, double* c, ptrdiff_t ldc) {
    if (m == 0 || n == 0 || k == 0) return;
    const double* pos = sign > 0 ? kOne : kMinusOne;
    const double* neg = sign > 0 ? kMinusOne : kOne;
    const ptrdiff_t ra = lda * kZElem, rb = ldb * kZElem, rc = ldc * kZElem;
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, m, n, k, pos, a, ra, kZElem, b, rb, kZElem,
                      kOne, c, rc, kZElem);
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, m, n, k, neg, a + 2, ra, kZElem, b + 2, rb,
                      kZElem, kOne, c, rc, kZElem);
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, m, n, k, pos, a, ra, kZElem, b + 2, rb,
                      kZElem, kOne, c + 2, rc, kZElem);
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, m, n, k, pos, a + 2, ra, kZElem, b, rb,
                      kZElem, kOne, c + 2, rc, kZElem);
}

// The 2-norm of n complex elements at byte stride `stride`: the hypotenuse
// of the scaled real norms of the two planes (tandem_dense_nrm2), so no
// square overflows or underflows where it matters.
inline tandem znrm2(size_t n, const double* x, ptrdiff_t stride) {
    double r[2], i[2];
    tandem_dense_nrm2(n, x, stride, r);
    tandem_dense_nrm2(n, x + 2, stride, i);
    if (r[0] == 0.0) return load(i);
    if (i[0] == 0.0) return load(r);
    return tandem_hypot(load(r), load(i));
}

// y_t += a x_t for n elements at element strides xs, ys (complex operations).
inline void zaxpy(size_t n, tandem_complex a, const double* x, size_t xs, double* y, size_t ys) {
    for (size_t t = 0; t < n; ++t) {
        double* py = y + 4 * t * ys;
        zstore(py, tandem_complex_add(zload(py), tandem_complex_mul(a, zload(x + 4 * t * xs))));
    }
}

// The reflector of LAPACK's zlarfg for the vector (alpha, x) of length len,
// x at element stride xs after alpha: H = I - tau v v^H, v = (1, v'), with
// H^H (alpha, x) = (beta, 0) and beta REAL, beta = -sign(Re alpha)
// sqrt(|alpha|^2 + |x|^2) (the sign avoids cancellation in alpha - beta),
// tau = ((beta - Re alpha) / beta, -Im alpha / beta), v' = x / (alpha - beta)
// overwriting x. x zero and Im alpha = 0 give tau = 0 and beta = Re alpha
// (H = I). Returns tau; *beta_out = beta. |x| is znrm2 and the modulus
// tandem_complex_abs (both scaled), combined by tandem_hypot.
inline tandem_complex zlarfg(tandem_complex alpha, double* x, size_t len, size_t xs,
                             tandem* beta_out) {
    const tandem xnorm = len > 1 ? znrm2(len - 1, x, ptrdiff_t(xs) * kZElem) : dd(0.0);
    if (hi(xnorm) == 0.0 && hi(alpha.imag) == 0.0) {
        *beta_out = alpha.real;
        return zreal(dd(0.0));
    }
    tandem beta = tandem_hypot(tandem_complex_abs(alpha), xnorm);
    if (hi(alpha.real) >= 0) beta = tandem_neg(beta);
    const tandem_complex tau = {tandem_div(tandem_sub(beta, alpha.real), beta),
                                tandem_div(tandem_neg(alpha.imag), beta)};
    const tandem_complex d = {tandem_sub(alpha.real, beta), alpha.imag};
    for (size_t t = 0; t + 1 < len; ++t) {
        double* p = x + 4 * t * xs;
        zstore(p, tandem_complex_div(zload(p), d));
    }
    *beta_out = beta;
    return tau;
}

// Complex rows as real pair vectors. A row of n complex elements is 2n
// contiguous (hi, lo) pairs (re_0, im_0, re_1, im_1, ...), so y += r x for
// a real r is one real axpy of 2n pairs (tandem_linalg::axpy: two or four
// elements per step with the bits of tandem_mul and tandem_add), and
// y += a x for a complex a is y += Re a * x, then y += Im a * (i x), with
// i x = (-im_0, re_0, -im_1, re_1, ...) formed once for an x that serves
// many rows. Each part of y thus receives two rounded products in a fixed
// order (Re a Re x, then -Im a Im x, for the real part).
inline void zaxpy_rows(size_t n, tandem_complex a, const double* x, const double* ix, double* y) {
    tandem_linalg::axpy(2 * n, a.real, x, y);
    tandem_linalg::axpy(2 * n, a.imag, ix, y);
}

// ix = i x and cx = conj(x) for n elements of x at element stride xs
// (either output may be null); icx = i conj(x) = (im, re) pairs.
inline void rotations_of(size_t n, const double* x, size_t xs, double* ix, double* cx,
                         double* icx) {
    for (size_t k = 0; k < n; ++k) {
        const tandem_complex z = zload(x + 4 * k * xs);
        if (ix) zstore(ix + 4 * k, {tandem_neg(z.imag), z.real});
        if (cx) zstore(cx + 4 * k, zconj(z));
        if (icx) zstore(icx + 4 * k, {z.imag, z.real});
    }
}

// Scratch (doubles) of zlarf_left / zlarf_right for w columns or rows.
constexpr size_t zlarf_scratch(size_t w) { return 12 * (w ? w : 1); }

// C := (I - t v v^H) C for the rows r0 .. r0+len-1 and columns c0 .. c1-1 of
// C, v of length len at element stride vs (v_0 = 1 read from memory).
// u = v^H C in two real accumulations over the rows in order, U1 += Re v_i
// C_i and U2 += -Im v_i C_i (u = U1 + i U2), then row i gets -(t v_i) u
// (zaxpy_rows). LAPACK's zlarf from the left; its H^H is t = conj(tau).
// scratch: zlarf_scratch(c1 - c0) doubles.
inline void zlarf_left(ZMat C, size_t r0, size_t len, size_t c0, size_t c1, const double* v,
                       size_t vs, tandem_complex t, double* scratch) {
    if (c0 >= c1 || len == 0) return;
    const size_t w = c1 - c0;
    double* u1 = scratch;
    double* u2 = scratch + 4 * w;
    double* iu = scratch + 8 * w;
    for (size_t k = 0; k < 8 * w; ++k) scratch[k] = 0.0;
    for (size_t i = 0; i < len; ++i) {
        const tandem_complex vi = zload(v + 4 * i * vs);
        const double* row = C.at(r0 + i, c0);
        tandem_linalg::axpy(2 * w, vi.real, row, u1);
        tandem_linalg::axpy(2 * w, tandem_neg(vi.imag), row, u2);
    }
    for (size_t j = 0; j < w; ++j) {
        const tandem_complex a = zload(u1 + 4 * j), b = zload(u2 + 4 * j);
        zstore(u1 + 4 * j, {tandem_sub(a.real, b.imag), tandem_add(a.imag, b.real)});
    }
    rotations_of(w, u1, 1, iu, nullptr, nullptr);
    const tandem_complex mt = zneg(t);
    for (size_t i = 0; i < len; ++i) {
        const tandem_complex f = tandem_complex_mul(mt, zload(v + 4 * i * vs));
        zaxpy_rows(w, f, u1, iu, C.at(r0 + i, c0));
    }
}

// C := C (I - t v v^H) for the rows r0 .. r1-1 and columns c0 .. c0+len-1,
// v of length len at element stride vs (v_0 read from memory): p = C v by
// four real gemv on the planes (Re p = Re C Re v - Im C Im v, Im p = Re C
// Im v + Im C Re v), then row i gets -(t p_i) conj(v) (zaxpy_rows). LAPACK's
// zlarf from the right. scratch: zlarf_scratch(max(len, r1 - r0)).
inline void zlarf_right(ZMat C, size_t r0, size_t r1, size_t c0, size_t len, const double* v,
                        size_t vs, tandem_complex t, double* scratch) {
    if (r0 >= r1 || len == 0) return;
    const size_t rows = r1 - r0, big = len > rows ? len : rows;
    double* cv = scratch;
    double* icv = scratch + 4 * big;
    double* p = scratch + 8 * big;
    rotations_of(len, v, vs, nullptr, cv, icv);
    const double* c = C.at(r0, c0);
    const ptrdiff_t rs = C.row_stride(), xs = ptrdiff_t(vs) * kZElem;
    tandem_dense_gemv(TANDEM_NO_TRANS, rows, len, kOne, c, rs, kZElem, v, xs, kZero, p, kZElem);
    tandem_dense_gemv(TANDEM_NO_TRANS, rows, len, kMinusOne, c + 2, rs, kZElem, v + 2, xs, kOne, p,
                      kZElem);
    tandem_dense_gemv(TANDEM_NO_TRANS, rows, len, kOne, c, rs, kZElem, v + 2, xs, kZero, p + 2,
                      kZElem);
    tandem_dense_gemv(TANDEM_NO_TRANS, rows, len, kOne, c + 2, rs, kZElem, v, xs, kOne, p + 2,
                      kZElem);
    const tandem_complex mt = zneg(t);
    for (size_t i = 0; i < rows; ++i)
        zaxpy_rows(len, tandem_complex_mul(mt, zload(p + 4 * i)), cv, icv, C.at(r0 + i, c0));
}

}  // namespace tandem_zlinalg
