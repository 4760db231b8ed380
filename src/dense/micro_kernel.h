// micro_kernel.h: the micro-kernels of the dense framework, written once
// over a vector type.
//
// Included once by each per-instruction-set source file, which first defines
// TANDEM_DENSE_TARGET (the function target attribute of that set, empty for
// SSE2) and then supplies a traits struct V with:
//   vec, width          vector of `width` binary64 lanes
//   zero, set1          +0 in every lane, one value broadcast
//   load, store         `width` consecutive binary64 (aligned to 8 only)
//   add, sub, mul       lane-wise binary64 operations
//   addf(x, y)          the rounded sum x + y again (the same bits), issued
//                       where the processor has spare units: on FMA
//                       hardware as fma(x, 1, y), which rounds x*1 + y = x + y
//                       once, on the multiply pipes; elsewhere add itself
//   load_term(p, rs, h, l)   the same for one term (16 bytes per row)
//   load_terms(p, rs, h0, l0, h1, l1)
//                       for `width` rows r whose elements k and k+1 are the
//                       32 bytes at p + r*rs (hi_k, lo_k, hi_k+1, lo_k+1):
//                       the high and low parts of both terms, row r in lane r
//   tiny(x, T)          all-ones in the lanes where 0 < |x| < T, else zero
//   orv, any            union of such masks, and whether any lane is set
//   prod_err(x, y, p)   x*y - p exactly for p = fl(x*y), when no partial
//                       product underflows and nothing overflows: a fused
//                       multiply-add, or Dekker's product on Veltkamp's split
//                       (the same value; beyond those conditions the result
//                       may differ, be infinite or NaN, and the framework's
//                       checks send the element to the careful path)
// Everything here has internal linkage, so the copies compiled for different
// instruction sets never meet at link time.
//
// Each lane is one output element and runs exactly the binary64 steps of
// the accumulator of tandem_dense.h (the careful Accumulator of
// dense_internal.h without its special branches), each step rounded once.
#ifndef TANDEM_DENSE_TARGET
#error "define TANDEM_DENSE_TARGET before including micro_kernel.h"
#endif

// No product may be fused into a following addition (a fused multiply-add
// skips the rounding the error terms account for), whatever flags the file
// is compiled with: contraction is switched off for the kernels' own code.
// (An opaque register barrier on every product, as the row kernels use,
// would do the same, but here it costs register copies and spills in the
// densely scheduled tile loop.)
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <immintrin.h>

#include <cmath>
#include <cstddef>

#include "dense_internal.h"

#define TANDEM_DENSE_INLINE inline __attribute__((always_inline)) TANDEM_DENSE_TARGET

namespace {

using tandem_dense::kAccArrays;
using tandem_dense::kGroup;
using tandem_dense::kTotals;
using tandem_dense::kRenorm;
static_assert((kRenorm & (kRenorm - 1)) == 0 && kGroup % kRenorm == 0, "periods are powers of two");

// Dekker's product error on Veltkamp's split, lane-wise: the steps of
// _tandem_dekker_err.
template <class V>
TANDEM_DENSE_INLINE typename V::vec dekker_err(typename V::vec a, typename V::vec b,
                                               typename V::vec p) {
    using vec = typename V::vec;
    const vec splitter = V::set1(134217729.0);  // 2^27 + 1
    vec c = V::mul(splitter, a);
    const vec ahi = V::sub(c, V::sub(c, a));
    const vec alo = V::sub(a, ahi);
    c = V::mul(splitter, b);
    const vec bhi = V::sub(c, V::sub(c, b));
    const vec blo = V::sub(b, bhi);
    vec t = V::sub(V::mul(ahi, bhi), p);
    t = V::add(t, V::mul(ahi, blo));
    t = V::add(t, V::mul(alo, bhi));
    return V::add(t, V::mul(alo, blo));
}

// One MV*width x NR tile over kc terms. The A vectors of term k are loaded
// once and used against the NR broadcast B values; all MV*NR accumulator
// pairs are independent chains, so their latencies overlap.
template <class V, int MV, int NR>
TANDEM_DENSE_INLINE void tile(size_t kc, const double* a, const double* b, double* acc,
                              bool first) {
    using vec = typename V::vec;
    constexpr int W = V::width;
    constexpr int MR = MV * W;
    const double* ahi = a;
    const double* alo = a + kc * MR;
    const double* bhi = b;
    const double* blo = b + kc * NR;
    vec S[NR][MV], s[NR][MV];
    constexpr int T4 = MR * NR;  // offset of the next array in acc
    for (int c = 0; c < NR; ++c)
        for (int m = 0; m < MV; ++m) {
            if (first) {
                S[c][m] = V::zero();
                s[c][m] = V::zero();
            } else {
                S[c][m] = V::load(acc + c * MR + m * W);
                s[c][m] = V::load(acc + T4 + c * MR + m * W);
            }
        }
    if (first)
        for (int i = 2 * T4; i < int(kAccArrays) * T4; i += W) V::store(acc + i, V::zero());
    auto term = [&](size_t k) __attribute__((always_inline)) TANDEM_DENSE_TARGET {
        vec xh[MV], xl[MV];
        for (int m = 0; m < MV; ++m) {
            xh[m] = V::load(ahi + k * MR + m * W);
            xl[m] = V::load(alo + k * MR + m * W);
        }
        for (int c = 0; c < NR; ++c) {
            const vec yh = V::set1(bhi[k * NR + c]);
            const vec yl = V::set1(blo[k * NR + c]);
            for (int m = 0; m < MV; ++m) {
                const vec p = V::mul(xh[m], yh);
                const vec e = V::prod_err(xh[m], yh, p);
                // Three of the ten additions go to the multiply pipes (addf).
                const vec q = V::addf(e, V::addf(V::mul(xh[m], yl), V::mul(xl[m], yh)));
                // Knuth's two-sum of the high parts: S + t = S_old + p exactly.
                const vec s1 = V::add(S[c][m], p);
                const vec v = V::sub(s1, S[c][m]);
                const vec t = V::add(V::sub(S[c][m], V::sub(s1, v)), V::sub(p, v));
                S[c][m] = s1;
                s[c][m] = V::add(s[c][m], V::addf(t, q));
            }
        }
    };
    // The first term of a group, where S = s = +0: the two-sum of +0 and p
    // is (p + 0, +0) and s becomes q + 0 (the + 0 turns a -0 into +0, as the
    // general steps do), so the same bits come from 8 operations instead of 14.
    auto term_first = [&](size_t k) __attribute__((always_inline)) TANDEM_DENSE_TARGET {
        vec xh[MV], xl[MV];
        for (int m = 0; m < MV; ++m) {
            xh[m] = V::load(ahi + k * MR + m * W);
            xl[m] = V::load(alo + k * MR + m * W);
        }
        for (int c = 0; c < NR; ++c) {
            const vec yh = V::set1(bhi[k * NR + c]);
            const vec yl = V::set1(blo[k * NR + c]);
            for (int m = 0; m < MV; ++m) {
                const vec p = V::mul(xh[m], yh);
                const vec e = V::prod_err(xh[m], yh, p);
                const vec q = V::addf(e, V::addf(V::mul(xh[m], yl), V::mul(xl[m], yh)));
                S[c][m] = V::add(p, V::zero());
                s[c][m] = V::add(q, V::zero());
            }
        }
    };
    auto renormalise = [&]() __attribute__((always_inline)) TANDEM_DENSE_TARGET {
        for (int c = 0; c < NR; ++c)
            for (int m = 0; m < MV; ++m) {
                const vec h = V::add(S[c][m], s[c][m]);
                s[c][m] = V::sub(s[c][m], V::sub(h, S[c][m]));
                S[c][m] = h;
            }
    };
    // The group sum into the total (fold() of dense_internal.h), and a new
    // group; the totals live in acc, touched once per kGroup terms.
    auto end_group = [&](size_t g) __attribute__((always_inline)) TANDEM_DENSE_TARGET {
        const size_t j = 2 + 2 * (g % kTotals);  // group g goes to total g mod kTotals
        for (int c = 0; c < NR; ++c)
            for (int m = 0; m < MV; ++m) {
                double* pt = acc + j * T4 + c * MR + m * W;
                double* pu = acc + (j + 1) * T4 + c * MR + m * W;
                const vec T = V::load(pt), tau = V::load(pu);
                const vec s1 = V::add(T, S[c][m]);
                const vec v = V::sub(s1, T);
                const vec e = V::add(V::sub(T, V::sub(s1, v)), V::sub(S[c][m], v));
                const vec w = V::add(e, V::add(tau, s[c][m]));
                const vec h = V::add(s1, w);
                V::store(pu, V::sub(w, V::sub(h, s1)));
                V::store(pt, h);
                S[c][m] = V::zero();
                s[c][m] = V::zero();
            }
    };
    // One term per iteration, not unrolled: unrolling lets the compiler
    // hoist the products of later terms and spill the accumulators. The
    // group-end branch is taken every 32nd term, predictably.
#pragma GCC unroll 1
    for (size_t k = 0; k < kc; ++k) {
        if ((k & (kGroup - 1)) == 0)
            term_first(k);
        else
            term(k);
        if ((k & (kRenorm - 1)) == kRenorm - 1) {
            renormalise();
            if ((k & (kGroup - 1)) == kGroup - 1) end_group(k / kGroup);
        }
    }
    for (int c = 0; c < NR; ++c)
        for (int m = 0; m < MV; ++m) {
            V::store(acc + c * MR + m * W, S[c][m]);
            V::store(acc + T4 + c * MR + m * W, s[c][m]);
        }
}

// The gemv tile read straight from a row-major op(A): MV*width rows whose
// elements along k are adjacent (hi, lo) pairs, row r at a + r*rs. The rows
// are transposed into lanes two terms at a time; the steps per term are
// those of tile() with NR = 1, against x as the arrays xhi, xlo; an odd last
// term is loaded alone.
//
// Not packed, the rows carry no precomputed minimum for the underflow guard:
// the kernel itself flags a nonzero high part below `tiny_a` (the guard
// divided by the smallest nonzero |x|) and returns true if it met one.
template <class V, int MV>
TANDEM_DENSE_INLINE bool rows_tile(size_t kc, const char* a, ptrdiff_t rs, const double* xhi,
                                   const double* xlo, double* acc, bool first, double tiny_a) {
    using vec = typename V::vec;
    constexpr int W = V::width;
    constexpr int MR = MV * W;
    vec S[MV], s[MV];
    for (int m = 0; m < MV; ++m) {
        S[m] = first ? V::zero() : V::load(acc + m * W);
        s[m] = first ? V::zero() : V::load(acc + MR + m * W);
    }
    if (first)
        for (int i = 2 * MR; i < int(kAccArrays) * MR; i += W) V::store(acc + i, V::zero());
    auto term = [&](int m, vec xh, vec xl, vec yh, vec yl) __attribute__((always_inline)) TANDEM_DENSE_TARGET {
        const vec p = V::mul(xh, yh);
        const vec e = V::prod_err(xh, yh, p);
        const vec q = V::addf(e, V::addf(V::mul(xh, yl), V::mul(xl, yh)));
        const vec s1 = V::add(S[m], p);
        const vec v = V::sub(s1, S[m]);
        const vec t = V::add(V::sub(S[m], V::sub(s1, v)), V::sub(p, v));
        S[m] = s1;
        s[m] = V::add(s[m], V::addf(t, q));
    };
    auto renormalise = [&]() __attribute__((always_inline)) TANDEM_DENSE_TARGET {
        for (int m = 0; m < MV; ++m) {
            const vec h = V::add(S[m], s[m]);
            s[m] = V::sub(s[m], V::sub(h, S[m]));
            S[m] = h;
        }
    };
    auto end_group = [&](size_t g) __attribute__((always_inline)) TANDEM_DENSE_TARGET {
        const size_t j = 2 + 2 * (g % kTotals);
        for (int m = 0; m < MV; ++m) {
            double* pt = acc + j * MR + m * W;
            double* pu = acc + (j + 1) * MR + m * W;
            const vec T = V::load(pt), tau = V::load(pu);
            const vec s1 = V::add(T, S[m]);
            const vec v = V::sub(s1, T);
            const vec e = V::add(V::sub(T, V::sub(s1, v)), V::sub(S[m], v));
            const vec w = V::add(e, V::add(tau, s[m]));
            const vec h = V::add(s1, w);
            V::store(pu, V::sub(w, V::sub(h, s1)));
            V::store(pt, h);
            S[m] = V::zero();
            s[m] = V::zero();
        }
    };
    const vec tiny_bound = V::set1(tiny_a);
    vec flags = V::zero();
#pragma GCC unroll 1
    for (size_t k = 0; k + 1 < kc; k += 2) {
        const vec yh0 = V::set1(xhi[k]), yl0 = V::set1(xlo[k]);
        const vec yh1 = V::set1(xhi[k + 1]), yl1 = V::set1(xlo[k + 1]);
        vec h0[MV], l0[MV], h1[MV], l1[MV];
        for (int m = 0; m < MV; ++m)
            V::load_terms(a + (m * W) * rs + ptrdiff_t(16 * k), rs, h0[m], l0[m], h1[m], l1[m]);
        for (int m = 0; m < MV; ++m)
            flags = V::orv(flags, V::orv(V::tiny(h0[m], tiny_bound), V::tiny(h1[m], tiny_bound)));
        for (int m = 0; m < MV; ++m) term(m, h0[m], l0[m], yh0, yl0);
        for (int m = 0; m < MV; ++m) term(m, h1[m], l1[m], yh1, yl1);
        if (((k + 1) & (kRenorm - 1)) == kRenorm - 1) {  // k+1 ends a group
            renormalise();
            if (((k + 1) & (kGroup - 1)) == kGroup - 1) end_group((k + 1) / kGroup);
        }
    }
    if (kc & 1) {  // the odd last term of K
        const size_t k = kc - 1;
        const vec yh = V::set1(xhi[k]), yl = V::set1(xlo[k]);
        for (int m = 0; m < MV; ++m) {
            vec h, l;
            V::load_term(a + (m * W) * rs + ptrdiff_t(16 * k), rs, h, l);
            flags = V::orv(flags, V::tiny(h, tiny_bound));
            term(m, h, l, yh, yl);
        }
        if ((k & (kRenorm - 1)) == kRenorm - 1) {
            renormalise();
            if ((k & (kGroup - 1)) == kGroup - 1) end_group(k / kGroup);
        }
    }
    for (int m = 0; m < MV; ++m) {
        V::store(acc + m * W, S[m]);
        V::store(acc + MR + m * W, s[m]);
    }
    return V::any(flags);
}

// The end of an element's sum, lane-wise over the n (a multiple of width)
// elements of one tile's accumulators: the open group, if K is not a
// multiple of kGroup, is renormalised and folded into its total, and the
// totals are combined pairwise; the results go to acc[i] (hi) and acc[n + i]
// (lo). The steps of finish() and combine_totals() in dense_internal.h.
template <class V>
TANDEM_DENSE_INLINE void finish_lanes(double* acc, size_t n, size_t K) {
    using vec = typename V::vec;
    auto fold = [](vec S, vec s, vec& T, vec& tau) __attribute__((always_inline)) TANDEM_DENSE_TARGET {
        const vec s1 = V::add(T, S);
        const vec v = V::sub(s1, T);
        const vec e = V::add(V::sub(T, V::sub(s1, v)), V::sub(S, v));
        const vec w = V::add(e, V::add(tau, s));
        const vec h = V::add(s1, w);
        tau = V::sub(w, V::sub(h, s1));
        T = h;
    };
    static_assert(kTotals == 4, "the pairwise combination below is written for four totals");
    const size_t open = K % kGroup != 0 ? (K / kGroup) % kTotals : kTotals;
    for (size_t i = 0; i < n; i += V::width) {
        vec T[kTotals], tau[kTotals];
        for (size_t j = 0; j < kTotals; ++j) {
            T[j] = V::load(acc + (2 + 2 * j) * n + i);
            tau[j] = V::load(acc + (3 + 2 * j) * n + i);
        }
        if (open < kTotals) {
            const vec S = V::load(acc + i), s = V::load(acc + n + i);
            const vec h = V::add(S, s);
            fold(h, V::sub(s, V::sub(h, S)), T[open], tau[open]);
        }
        fold(T[1], tau[1], T[0], tau[0]);
        fold(T[3], tau[3], T[2], tau[2]);
        fold(T[2], tau[2], T[0], tau[0]);
        V::store(acc + i, T[0]);
        V::store(acc + n + i, tau[0]);
    }
}

// One dot product, sum_k x_k*y_k over elements at byte strides xs, ys, in
// the order of tandem_dense.h, on one binary64 lane (V1 is a scalar traits
// struct: vec = double). The chain of additions is the whole of the work, so
// the guard costs nothing: a term is flagged when its high-part product is
// below 2^-960 (zero included) while neither factor is zero, the only terms
// where Dekker's product and an FMA could differ. Returns true if any was.
template <class V1>
TANDEM_DENSE_INLINE bool dot_chain(size_t n, const char* x, ptrdiff_t xs, const char* y,
                                   ptrdiff_t ys, double& hi, double& lo) {
    double S = 0.0, s = 0.0, T[kTotals] = {}, tau[kTotals] = {};
    bool flagged = false;
    for (size_t k = 0; k < n; ++k) {
        double xh, xl, yh, yl;
        tandem_dense::load_pair(x + ptrdiff_t(k) * xs, xh, xl);
        tandem_dense::load_pair(y + ptrdiff_t(k) * ys, yh, yl);
        const double p = xh * yh;
        flagged |= (std::fabs(p) < tandem_dense::kUnderflowGuard) & (xh != 0.0) & (yh != 0.0);
        const double e = V1::prod_err(xh, yh, p);
        const double q = V1::addf(e, V1::addf(xh * yl, xl * yh));
        const double s1 = S + p;
        const double v = s1 - S;
        const double t = (S - (s1 - v)) + (p - v);
        S = s1;
        s = s + V1::addf(t, q);
        if ((k & (kRenorm - 1)) == kRenorm - 1) {
            const double h = S + s;
            s = s - (h - S);
            S = h;
            if ((k & (kGroup - 1)) == kGroup - 1) {
                const size_t j = (k / kGroup) % kTotals;
                tandem_dense::fold(S, s, T[j], tau[j]);
                S = s = 0.0;
            }
        }
    }
    if (n % kGroup != 0) {
        const double h = S + s;
        const size_t j = (n / kGroup) % kTotals;
        tandem_dense::fold(h, s - (h - S), T[j], tau[j]);
    }
    tandem_dense::combine_totals(T, tau, hi, lo);
    return flagged;
}

// One lane with Dekker's product (no FMA): the dot-product chain of the
// SSE2 and AVX2 kernels.
struct DekkerLane {
    using vec = double;
    static TANDEM_DENSE_INLINE double set1(double x) { return x; }
    static TANDEM_DENSE_INLINE double add(double x, double y) { return x + y; }
    static TANDEM_DENSE_INLINE double addf(double x, double y) { return x + y; }
    static TANDEM_DENSE_INLINE double sub(double x, double y) { return x - y; }
    static TANDEM_DENSE_INLINE double mul(double x, double y) { return x * y; }
    static TANDEM_DENSE_INLINE double prod_err(double x, double y, double p) {
        return dekker_err<DekkerLane>(x, y, p);
    }
};

// The entry points of one instruction set's kernels: V its vector traits,
// S the one-lane traits of the dot-product chain. Tiles of 2 vectors x 2
// columns (gemm) and 4 vectors x 1 column (gemv), the row kernel on 4
// vectors.
template <class V, class S>
struct Kernels {
    static TANDEM_DENSE_TARGET void gemm_tile(size_t kc, const double* a, const double* b,
                                              double* acc, bool first) {
        tile<V, 2, 2>(kc, a, b, acc, first);
    }
    static TANDEM_DENSE_TARGET void gemv_tile(size_t kc, const double* a, const double* b,
                                              double* acc, bool first) {
        tile<V, 4, 1>(kc, a, b, acc, first);
    }
    static TANDEM_DENSE_TARGET bool gemv_rows(size_t kc, const char* a, ptrdiff_t rs,
                                              const double* xhi, const double* xlo, double* acc,
                                              bool first, double tiny_a) {
        return rows_tile<V, 4>(kc, a, rs, xhi, xlo, acc, first, tiny_a);
    }
    static TANDEM_DENSE_TARGET bool dot_lane(size_t n, const char* x, ptrdiff_t xs, const char* y,
                                             ptrdiff_t ys, double& hi, double& lo) {
        return dot_chain<S>(n, x, xs, y, ys, hi, lo);
    }
    static TANDEM_DENSE_TARGET void finish_tile(double* acc, size_t n, size_t K) {
        finish_lanes<V>(acc, n, K);
    }
    static tandem_dense::KernelInfo info() {
        return {gemm_tile, 2 * V::width, 2, gemv_tile, 4 * V::width, gemv_rows, dot_lane,
                finish_tile};
    }
};

}  // namespace
