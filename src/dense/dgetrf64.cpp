// dgetrf64.cpp: the binary64 LU of the high parts (recursive on column
// halves, the coupling by the binary64 update of dgemm64_internal.h), its
// triangular solves, and tandem_gesv: that LU refined by residuals in
// double-double (first tandem_dense_gemm's, then the more accurate ones of
// residual3_kernel.h), with the double-double LU as the fallback.
//
// Bits of the binary64 LU. Every element receives the rank-one updates
// c = fl(c - fl(l_ik * u_kj)) of the textbook elimination in increasing k,
// whatever the recursion (the triangular solve and the update of a right
// half only ever add terms of later k to an element), and the multipliers
// are fl(a_ik / pivot): the factors are those of the unblocked right-looking
// elimination with the pivot rule of tandem_getrf, on every instruction set
// and thread count.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "dense_internal.h"
#include "dgemm64_internal.h"
#include "linalg_internal.h"
#include "tandem/tandem_linalg.h"

using namespace tandem_linalg;
using tandem_dgemm64::gemm_minus;

namespace {

constexpr size_t kLeaf64 = 16;

// A row-major binary64 matrix.
struct M64 {
    double* p;
    size_t ld;
    double* at(size_t i, size_t j) const { return p + i * ld + j; }
};

// Rows r0 .. r0+kb-1 of columns c0 .. c1-1 times the inverse of the unit
// lower triangle in those rows: recursive halves, the leaves row i minus
// l_ir * row r for r = r0 .. i-1 in order.
void trsm_unit_lower64(M64 A, size_t r0, size_t kb, size_t c0, size_t c1) {
    if (c1 <= c0) return;
    if (kb > kLeaf64) {
        const size_t h = kb / 2;
        trsm_unit_lower64(A, r0, h, c0, c1);
        gemm_minus(kb - h, c1 - c0, h, A.at(r0 + h, r0), A.ld, A.at(r0, c0), A.ld, A.at(r0 + h, c0),
                   A.ld);
        trsm_unit_lower64(A, r0 + h, kb - h, c0, c1);
        return;
    }
    for (size_t i = r0 + 1; i < r0 + kb; ++i) {
        double* row = A.at(i, 0);
        for (size_t r = r0; r < i; ++r) {
            const double l = row[r];
            const double* urow = A.at(r, 0);
            for (size_t c = c0; c < c1; ++c) row[c] = row[c] - l * urow[c];
        }
    }
}

// Columns j0 .. j0+kb-1 column by column; row exchanges over whole rows.
void factor_leaf64(M64 A, size_t n, size_t j0, size_t kb, int64_t* ipiv, int* info) {
    for (size_t j = j0; j < j0 + kb; ++j) {
        // The first element of largest magnitude; a NaN never wins.
        size_t p = j;
        double best = std::fabs(*A.at(j, j));
        for (size_t i = j + 1; i < n; ++i) {
            const double v = std::fabs(*A.at(i, j));
            if (v > best) {
                best = v;
                p = i;
            }
        }
        ipiv[j] = int64_t(p);
        if (p != j) std::swap_ranges(A.at(j, 0), A.at(j, 0) + n, A.at(p, 0));
        const double piv = *A.at(j, j);
        if (piv == 0.0) {
            if (*info == 0) *info = int(j + 1);
            continue;
        }
        const double* urow = A.at(j, 0);
        for (size_t i = j + 1; i < n; ++i) {
            double* row = A.at(i, 0);
            const double l = row[j] / piv;
            row[j] = l;
            for (size_t c = j + 1; c < j0 + kb; ++c) row[c] = row[c] - l * urow[c];
        }
    }
}

void factor_cols64(M64 A, size_t n, size_t j0, size_t kb, int64_t* ipiv, int* info) {
    if (kb <= kLeaf64) {
        factor_leaf64(A, n, j0, kb, ipiv, info);
        return;
    }
    const size_t h = kb / 2, j1 = j0 + h;
    factor_cols64(A, n, j0, h, ipiv, info);
    trsm_unit_lower64(A, j0, h, j1, j0 + kb);
    gemm_minus(n - j1, kb - h, h, A.at(j1, j0), A.ld, A.at(j0, j1), A.ld, A.at(j1, j1), A.ld);
    factor_cols64(A, n, j1, kb - h, ipiv, info);
}

// Dense vectors of n (hi, lo) pairs or binary64, one per right-hand side.
inline bool is_finite64(double v) { return std::fabs(v) <= 0x1.fffffffffffffp+1023; }

// Column c of the pair matrix X (n x w, leading dimension ldx).
inline double* pair_at(double* x, size_t ldx, size_t i, size_t c) { return x + 2 * (i * ldx + c); }

}  // namespace

extern "C" int tandem_dgetrf64(size_t n, double* a, size_t lda, int64_t* ipiv) {
    int info = 0;
    factor_cols64(M64{a, lda}, n, 0, n, ipiv, &info);
    return info;
}

namespace {

// Rows solved together by the one-column substitutions: independent chains
// that hide the latency of the subtractions (the order of each row's terms
// is that of the row-by-row loops).
constexpr size_t kRows = 8;

// L y = b for one column (stride ldb): rows in blocks of kRows, each row's
// terms r = 0 .. i-1 in order.
void forward_one(size_t n, const double* lu, size_t lda, double* b, size_t ldb) {
    for (size_t i0 = 0; i0 < n; i0 += kRows) {
        const size_t h = std::min(kRows, n - i0);
        double s[kRows];
        for (size_t q = 0; q < h; ++q) s[q] = b[(i0 + q) * ldb];
        for (size_t r = 0; r < i0; ++r) {
            const double y = b[r * ldb];
            for (size_t q = 0; q < h; ++q) s[q] = s[q] - lu[(i0 + q) * lda + r] * y;
        }
        for (size_t q = 0; q < h; ++q) {
            for (size_t r = 0; r < q; ++r) s[q] = s[q] - lu[(i0 + q) * lda + i0 + r] * s[r];
            b[(i0 + q) * ldb] = s[q];
        }
    }
}

// U x = y for one column: blocks of kRows rows from the bottom, each row's
// terms r = n-1 down to i+1 in order, then the division by u_ii.
void backward_one(size_t n, const double* lu, size_t lda, double* b, size_t ldb) {
    for (size_t i1 = n; i1 > 0;) {
        const size_t h = std::min(kRows, i1), i0 = i1 - h;
        double s[kRows];
        for (size_t q = 0; q < h; ++q) s[q] = b[(i0 + q) * ldb];
        for (size_t r = n; r-- > i1;) {
            const double x = b[r * ldb];
            for (size_t q = 0; q < h; ++q) s[q] = s[q] - lu[(i0 + q) * lda + r] * x;
        }
        for (size_t q = h; q-- > 0;) {
            const double* u = lu + (i0 + q) * lda;
            for (size_t r = h; r-- > q + 1;) s[q] = s[q] - u[i0 + r] * s[r];
            s[q] = s[q] / u[i0 + q];
            b[(i0 + q) * ldb] = s[q];
        }
        i1 = i0;
    }
}

}  // namespace

extern "C" int tandem_dgetrs64(size_t n, size_t nrhs, const double* lu, size_t lda,
                               const int64_t* ipiv, double* b, size_t ldb) {
    if (n == 0 || nrhs == 0) return 0;
    for (size_t k = 0; k < n; ++k)
        if (size_t(ipiv[k]) != k)
            std::swap_ranges(b + k * ldb, b + k * ldb + nrhs, b + size_t(ipiv[k]) * ldb);
    if (nrhs < 4) {
        for (size_t c = 0; c < nrhs; ++c) {
            forward_one(n, lu, lda, b + c, ldb);
            backward_one(n, lu, lda, b + c, ldb);
        }
        return 0;
    }
    // Several columns: the same orders, row by row, each step across the
    // columns (which vectorises; lanes are columns, never terms).
    for (size_t i = 1; i < n; ++i) {
        double* row = b + i * ldb;
        const double* l = lu + i * lda;
        for (size_t r = 0; r < i; ++r) {
            const double lr = l[r];
            const double* src = b + r * ldb;
            for (size_t c = 0; c < nrhs; ++c) row[c] = row[c] - lr * src[c];
        }
    }
    for (size_t i = n; i-- > 0;) {
        double* row = b + i * ldb;
        const double* u = lu + i * lda;
        for (size_t r = n; r-- > i + 1;) {
            const double ur = u[r];
            const double* src = b + r * ldb;
            for (size_t c = 0; c < nrhs; ++c) row[c] = row[c] - ur * src[c];
        }
        const double d = u[i];
        for (size_t c = 0; c < nrhs; ++c) row[c] = row[c] / d;
    }
    return 0;
}

namespace {

// Veltkamp's split: v = h + l exactly, h and l of at most 26 significant bits
// (|v| < 2^995, where 2^27 + 1 times v cannot overflow).
inline void split(double v, double& h, double& l) {
    const double c = 134217729.0 * v;  // 2^27 + 1
    h = c - (c - v);
    l = v - h;
}

// Entries of A and x must stay below this for residual3 (the split).
constexpr double kSplitMax = 0x1p995;

// The residual r = b - A x of one column (x and b with strides of xs and bs
// pairs, r with a stride of rs doubles) to about n 2^-159 |A||x| + 2^-53 |r|,
// where the double-double residual of tandem_dense_gemv stops at
// 2^-106 |A||x| (which limits the refined solution to about
// cond(A) 2^-106): the order of residual3_kernel.h, row by row. xsplit has
// 16 ceil(n / 4) doubles.
void residual3(size_t n, const double* a, size_t lda, const double* x, size_t xs,
               const double* b, size_t bs, double* r, size_t rs, double* xsplit) {
    const size_t nb = (n + 3) / 4;
    for (size_t m = 0; m < nb; ++m)
        for (size_t j = 0; j < 4; ++j) {
            const size_t k = 4 * m + j;
            double* o = xsplit + 16 * m + j;
            if (k < n) {
                split(-x[2 * k * xs], o[0], o[4]);
                split(-x[2 * k * xs + 1], o[8], o[12]);
            } else {
                o[0] = o[4] = o[8] = o[12] = 0.0;
            }
        }
    const tandem_dgemm64::Kernel64 K = tandem_dgemm64::current_kernel64();
    // Rows are independent: blocks of 64 on the dense kernels' threads (about
    // five double-double operations per term).
    const size_t blocks = (n + 63) / 64;
    tandem_dense::parallel_for(blocks, tandem_dense::threads_for(5.0 * double(n) * double(n)),
                               [&](size_t q) {
                                   const size_t i1 = std::min(n, 64 * q + 64);
                                   for (size_t i = 64 * q; i < i1; ++i)
                                       r[i * rs] = K.residual(n, a + 2 * i * lda, xsplit,
                                                              b[2 * i * bs], b[2 * i * bs + 1]);
                               });
}

// The stop rule of the refinement (max norms over one column). Residuals are
// first those of tandem_dense_gemm (double-double, cheap), then, once
// |d| <= 2^-60 |x| or when those stop helping, those of residual3:
//   |d| <= 2^-104 |x|                 converged, d applied;
//   from the second correction with either residual on, |d| > |d_prev| / 2:
//     the corrections no longer shrink. Below 2^-50 |x| they are rounding
//     noise of the residual (about cond(A) 2^-106 |x| for the double-double
//     one): d is not applied, and the column goes on with residual3, or is
//     done when it already uses it. Above 2^-50 |x| the binary64 LU is too
//     inaccurate (cond(A) near 2^50 or beyond): fallback;
//   a non-finite d, a zero pivot of the binary64 LU, or kMaxSteps solves
//     without convergence: fallback.
constexpr int kMaxSteps = 16;
constexpr double kConverged = 0x1p-104;
constexpr double kSwitch = 0x1p-60;
constexpr double kNoise = 0x1p-50;

enum Status { kActive, kDone, kFailed };

struct Column {
    int status = kActive;
    bool accurate = false;  // residual3 instead of the double-double residual
    bool first = true;      // the first correction with the current residual
    double prev = 0.0;      // |d| of the previous correction
};

}  // namespace

extern "C" int tandem_gesv(size_t n, size_t nrhs, const double* a, size_t lda, double* b,
                           size_t ldb, int* steps_out, size_t* fallback_out) {
    if (steps_out) *steps_out = 0;
    if (fallback_out) *fallback_out = 0;
    if (n == 0) return 0;
    std::vector<double> f, x, r, d;
    std::vector<int64_t> ipiv;
    std::vector<Column> col;
    std::vector<double> xsplit;
    try {
        f.resize(n * n);
        ipiv.resize(n);
        x.assign(2 * n * nrhs, 0.0);
        r.resize(2 * n * nrhs);
        d.resize(n * nrhs);
        col.assign(nrhs, Column());
        xsplit.resize(16 * ((n + 3) / 4));
    } catch (const std::bad_alloc&) {
        return TANDEM_LINALG_NO_MEMORY;
    }
    double amax = 0.0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            f[i * n + j] = a[2 * (i * lda + j)];
            amax = std::max(amax, std::fabs(f[i * n + j]));
        }
    const bool lu_ok = tandem_dgetrf64(n, f.data(), n, ipiv.data()) == 0;
    if (!lu_ok)
        for (Column& c : col) c.status = kFailed;
    const double minus_one[2] = {-1.0, 0.0}, one[2] = {1.0, 0.0};
    std::vector<size_t> cols, dd_cols;
    int max_steps = 0;
    auto max_hi = [&](size_t c) {
        double m = 0.0;
        for (size_t i = 0; i < n; ++i) m = std::max(m, std::fabs(*pair_at(x.data(), nrhs, i, c)));
        return m;
    };
    for (int step = 1; step <= kMaxSteps; ++step) {
        cols.clear();
        dd_cols.clear();
        for (size_t c = 0; c < nrhs; ++c)
            if (col[c].status == kActive) {
                cols.push_back(c);
                if (!col[c].accurate) dd_cols.push_back(cols.size() - 1);
            }
        if (cols.empty()) break;
        const size_t w = cols.size();
        // r = b - A x for the active columns, compacted to n x w (x = 0 at
        // the first step: r = b). Each element's sum has a fixed order that
        // does not depend on which other columns are active.
        for (size_t i = 0; i < n; ++i)
            for (size_t q = 0; q < w; ++q) {
                const double* src = b + 2 * (i * ldb + cols[q]);
                r[2 * (i * w + q)] = src[0];
                r[2 * (i * w + q) + 1] = src[1];
            }
        if (step > 1) {
            if (dd_cols.size() == nrhs) {
                tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, n, w, n, minus_one, a,
                                  ptrdiff_t(lda) * kElem, kElem, x.data(), ptrdiff_t(nrhs) * kElem,
                                  kElem, one, r.data(), ptrdiff_t(w) * kElem, kElem);
            } else {
                for (size_t q : dd_cols)
                    tandem_dense_gemv(TANDEM_NO_TRANS, n, n, minus_one, a, ptrdiff_t(lda) * kElem,
                                      kElem, pair_at(x.data(), nrhs, 0, cols[q]),
                                      ptrdiff_t(nrhs) * kElem, one, r.data() + 2 * q,
                                      ptrdiff_t(w) * kElem);
            }
        }
        // d = LU^-1 hi(r) in binary64.
        for (size_t i = 0; i < n * w; ++i) d[i] = r[2 * i];
        for (size_t q = 0; q < w; ++q)
            if (col[cols[q]].accurate)
                residual3(n, a, lda, pair_at(x.data(), nrhs, 0, cols[q]), nrhs,
                          b + 2 * cols[q], ldb, d.data() + q, w, xsplit.data());
        tandem_dgetrs64(n, w, f.data(), n, ipiv.data(), d.data(), w);
        for (size_t q = 0; q < w; ++q) {
            Column& cs = col[cols[q]];
            const size_t c = cols[q];
            double dn = 0.0;
            bool ok = true;
            for (size_t i = 0; i < n; ++i) {
                const double v = d[i * w + q];
                if (!is_finite64(v)) ok = false;
                dn = std::max(dn, std::fabs(v));
            }
            if (!ok) {
                cs.status = kFailed;
                continue;
            }
            double xn = max_hi(c);
            // residual3 needs entries below kSplitMax (x may still grow by
            // the corrections: a margin of 2).
            const bool can_switch = !cs.accurate && amax < kSplitMax && xn < 0.5 * kSplitMax;
            if (!cs.first && dn > 0.5 * cs.prev) {
                if (dn <= kNoise * xn && can_switch) {
                    cs.accurate = true;
                    cs.first = true;
                } else if (dn <= kNoise * xn) {
                    cs.status = kDone;
                    max_steps = std::max(max_steps, step);
                } else {
                    cs.status = kFailed;
                }
                continue;
            }
            cs.prev = dn;
            cs.first = false;
            for (size_t i = 0; i < n; ++i) {
                double* p = pair_at(x.data(), nrhs, i, c);
                store(p, tandem_add(load(p), dd(d[i * w + q])));
            }
            xn = max_hi(c);
            if (dn <= kConverged * xn) {
                cs.status = kDone;
                max_steps = std::max(max_steps, step);
            } else if (step == kMaxSteps) {
                cs.status = kFailed;
            } else if (can_switch && dn <= kSwitch * xn) {
                cs.accurate = true;
                cs.first = true;
            }
        }
    }
    // Columns still going after kMaxSteps solves (the last one switched to
    // the accurate residual) have not converged either.
    for (Column& c : col)
        if (c.status == kActive) c.status = kFailed;
    // The fallback: the double-double LU for the columns that failed (all of
    // them, and the singularity check, when the binary64 LU met a zero pivot).
    cols.clear();
    for (size_t c = 0; c < nrhs; ++c)
        if (col[c].status == kFailed) cols.push_back(c);
    int info = 0;
    if (!lu_ok || !cols.empty()) {
        const size_t w = cols.size();
        std::vector<double> lu, y;
        std::vector<int64_t> piv;
        try {
            lu.resize(2 * n * n);
            piv.resize(n);
            y.resize(2 * n * (w ? w : 1));
        } catch (const std::bad_alloc&) {
            return TANDEM_LINALG_NO_MEMORY;
        }
        for (size_t i = 0; i < n; ++i)
            std::copy(a + 2 * i * lda, a + 2 * (i * lda + n), lu.data() + 2 * i * n);
        info = tandem_getrf(n, lu.data(), n, piv.data());
        if (info != 0) return info;
        for (size_t i = 0; i < n; ++i)
            for (size_t q = 0; q < w; ++q) {
                y[2 * (i * w + q)] = b[2 * (i * ldb + cols[q])];
                y[2 * (i * w + q) + 1] = b[2 * (i * ldb + cols[q]) + 1];
            }
        tandem_getrs(n, w, lu.data(), n, piv.data(), y.data(), w ? w : 1);
        for (size_t i = 0; i < n; ++i)
            for (size_t q = 0; q < w; ++q) {
                double* p = pair_at(x.data(), nrhs, i, cols[q]);
                p[0] = y[2 * (i * w + q)];
                p[1] = y[2 * (i * w + q) + 1];
            }
    }
    for (size_t i = 0; i < n; ++i)
        std::copy(x.data() + 2 * i * nrhs, x.data() + 2 * (i + 1) * nrhs, b + 2 * i * ldb);
    if (steps_out) *steps_out = max_steps;
    if (fallback_out) *fallback_out = cols.size();
    return 0;
}
