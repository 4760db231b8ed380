// Frozen copy of the earlier library (namespace tandem_frozen). This line keeps
// its text apart from the live header: GCC's #pragma once treats two files of
// equal content and time stamp as one and would skip the second.
// tandem_rows_simd.h: the row kernels, written once over a vector type.
//
// Included once by each per-instruction-set source file, which first defines
// TANDEM_ROWS_TARGET (the function target attribute of that set, empty for
// SSE2) and then supplies a traits struct V with:
//   vec, mask, width           vector of `width` binary64 lanes, lane mask
//   set1, add, sub, mul, div   lane-wise binary64 operations; mul hides its
//                              result from contraction (see below)
//   neg, abs                   sign-bit flip and clear, exact
//   not_le(x, y)               lanes where !(x <= y): x > y or x is NaN
//   any(m1, m2), bits(m)       union of masks, mask as an integer
//   load_rows, store_rows      `width` consecutive (hi, lo) rows to and from a
//                              vector of high parts and one of low parts
// Everything here has internal linkage, so the copies compiled for different
// instruction sets never meet at link time.
//
// Why the lanes give the scalar bits: each lane runs exactly the binary64
// steps of the general path of tandem_add, tandem_sub, tandem_mul or
// tandem_div, in the same order, each step rounded once (the products are
// kept out of fused multiply-adds by an opaque register barrier, like
// _tandem_rounded in the scalar code, since contraction applies to vector
// code too). A lane is flagged whenever its row could leave that general
// path: the conditions, listed with each operation below, are tests on
// values the vector steps compute anyway (a final high part that is infinite
// or NaN, a factor, product, divisor or first quotient beyond the split guard
// 6.7e299). Flags may be raised for rows that did not need them, never
// missed; flagged rows are recomputed by the scalar operation, so their
// results, the fixed special-branch values included, are its own.
#ifndef TANDEM_ROWS_TARGET
#error "define TANDEM_ROWS_TARGET before including tandem_rows_simd.h"
#endif

#include <immintrin.h>

#include <cfloat>
#include <cstddef>
#include <cstring>

#include "../include/tandem/tandem.h"
#include "tandem_rows_internal.h"

#define TANDEM_ROWS_INLINE inline __attribute__((always_inline)) TANDEM_ROWS_TARGET

namespace {

// The split guard of tandem_exact_mul_err: beyond it a factor is scaled
// before Veltkamp's split (whose 2^27+1 multiple would overflow above about
// 1.34e300) or the error is computed on scaled values.
constexpr double kSplitGuard = 6.7e299;

// a + b. Only the final high part needs checking: when the first sum s is
// infinite or NaN, the two-sum's s - v is inf - inf (or NaN) and the final
// high part s + t is NaN, so it is flagged as well.
template <class V>
struct AddRows {
    using vec = typename V::vec;
    static TANDEM_ROWS_INLINE typename V::mask lanes(vec ahi, vec alo, vec bhi, vec blo, vec& hi,
                                                     vec& lo) {
        vec s = V::add(ahi, bhi);
        vec v = V::sub(s, ahi);
        vec e = V::add(V::sub(ahi, V::sub(s, v)), V::sub(bhi, v));  // exact error of s
        vec t = V::add(e, V::add(alo, blo));
        hi = V::add(s, t);
        lo = V::sub(t, V::sub(hi, s));
        return V::not_le(V::abs(hi), V::set1(DBL_MAX));
    }
    static tandem scalar(tandem a, tandem b) { return tandem_add(a, b); }
};

// a - b, flagged as the addition (an infinite or NaN s makes the final high
// part NaN).
template <class V>
struct SubRows {
    using vec = typename V::vec;
    static TANDEM_ROWS_INLINE typename V::mask lanes(vec ahi, vec alo, vec bhi, vec blo, vec& hi,
                                                     vec& lo) {
        vec s = V::sub(ahi, bhi);
        vec v = V::sub(s, ahi);
        vec e = V::sub(V::sub(ahi, V::sub(s, v)), V::add(bhi, v));  // exact error of s
        vec t = V::add(e, V::sub(alo, blo));
        hi = V::add(s, t);
        lo = V::sub(t, V::sub(hi, s));
        return V::not_le(V::abs(hi), V::set1(DBL_MAX));
    }
    static tandem scalar(tandem a, tandem b) { return tandem_sub(a, b); }
};

// Dekker's product error with Veltkamp's split, (((ahi*bhi - p) + ahi*blo) +
// alo*bhi) + alo*blo: the unscaled branch of tandem_exact_mul_err, valid for
// lanes where both factors and p are within the split guard.
template <class V>
TANDEM_ROWS_INLINE typename V::vec dekker_err(typename V::vec a, typename V::vec b,
                                              typename V::vec p) {
    using vec = typename V::vec;
    const vec splitter = V::set1(134217729.0);  // 2^27 + 1
    vec c = V::mul(splitter, a);
    vec ah = V::sub(c, V::sub(c, a));
    vec al = V::sub(a, ah);
    c = V::mul(splitter, b);
    vec bh = V::sub(c, V::sub(c, b));
    vec bl = V::sub(b, bh);
    vec t = V::sub(V::mul(ah, bh), p);
    t = V::add(t, V::mul(ah, bl));
    t = V::add(t, V::mul(al, bh));
    return V::add(t, V::mul(al, bl));
}

// a * b. Flagged: |ahi|, |bhi| or |p| beyond the split guard or NaN (covers
// an infinite p and both scaled branches of tandem_exact_mul_err), and a
// final high part that is infinite or NaN.
template <class V>
struct MulRows {
    using vec = typename V::vec;
    static TANDEM_ROWS_INLINE typename V::mask lanes(vec ahi, vec alo, vec bhi, vec blo, vec& hi,
                                                     vec& lo) {
        vec p = V::mul(ahi, bhi);
        vec e = dekker_err<V>(ahi, bhi, p);
        e = V::add(e, V::add(V::mul(ahi, blo), V::mul(alo, bhi)));
        hi = V::add(p, e);
        lo = V::sub(e, V::sub(hi, p));
        const vec guard = V::set1(kSplitGuard);
        return V::any(V::any(V::not_le(V::abs(ahi), guard), V::not_le(V::abs(bhi), guard)),
                      V::any(V::not_le(V::abs(p), guard),
                             V::not_le(V::abs(hi), V::set1(DBL_MAX))));
    }
    static tandem scalar(tandem a, tandem b) { return tandem_mul(a, b); }
};

// a / b. Flagged: |bhi| beyond the split guard or NaN (infinite divisors),
// |q1| beyond it or NaN (a zero divisor makes q1 infinite or 0/0; an infinite
// dividend or an overflowing quotient), |p1| beyond it (the scaled division
// and the scaled product error), and an infinite or NaN final high part.
// With all three within the guard, tandem_exact_mul_err(q1, bhi, p1) takes
// its unscaled branch.
template <class V>
struct DivRows {
    using vec = typename V::vec;
    static TANDEM_ROWS_INLINE typename V::mask lanes(vec ahi, vec alo, vec bhi, vec blo, vec& hi,
                                                     vec& lo) {
        vec q1 = V::div(ahi, bhi);
        vec p1 = V::mul(q1, bhi);
        vec p2 = dekker_err<V>(q1, bhi, p1);
        vec s = V::sub(ahi, p1);
        vec v = V::sub(s, ahi);
        vec e = V::add(V::sub(ahi, V::sub(s, v)), V::sub(V::neg(p1), v));  // exact error of s
        vec t = V::add(e, V::sub(alo, V::add(p2, V::mul(q1, blo))));
        vec rh = V::add(s, t);
        vec rl = V::sub(t, V::sub(rh, s));
        vec q2 = V::div(rh, bhi);
        hi = V::add(q1, q2);
        lo = V::add(V::sub(q2, V::sub(hi, q1)), V::div(rl, bhi));
        const vec guard = V::set1(kSplitGuard);
        return V::any(V::any(V::not_le(V::abs(bhi), guard), V::not_le(V::abs(q1), guard)),
                      V::any(V::not_le(V::abs(p1), guard),
                             V::not_le(V::abs(hi), V::set1(DBL_MAX))));
    }
    static tandem scalar(tandem a, tandem b) { return tandem_div(a, b); }
};

// One row through the scalar operation. Both inputs are read before the
// output is written, so out may be a or b itself.
template <class Op>
inline void scalar_row(const double* a, const double* b, double* out) {
    tandem r = Op::scalar(tandem_from_hi_lo(a[0], a[1]), tandem_from_hi_lo(b[0], b[1]));
    tandem_extract(r, &out[0], &out[1]);
}

// The rows of one vector step with at least one flagged lane: the vector
// results go to a scratch block, flagged rows are replaced by the scalar
// results (inputs still unmodified), then the block is written out. Lane j
// holds row (j >> 1) + (j & 1) * width/2: load_rows takes the even lanes of
// each 128-bit pair from the first half of the rows, the odd ones from the
// second half.
template <class V, class Op>
__attribute__((noinline, cold)) TANDEM_ROWS_TARGET void patch_rows(
    unsigned flagged, const double* a, const double* b, double* out, typename V::vec hi,
    typename V::vec lo) {
    constexpr unsigned w = V::width;
    alignas(64) double block[2 * w];
    V::store_rows(block, hi, lo);
    for (unsigned j = 0; j < w; ++j) {
        if (!(flagged >> j & 1u)) continue;
        unsigned row = (j >> 1) + (j & 1u) * (w / 2);
        scalar_row<Op>(a + 2 * row, b + 2 * row, block + 2 * row);
    }
    std::memcpy(out, block, sizeof block);
}

template <class V, class Op>
TANDEM_ROWS_TARGET void contiguous_rows(size_t n, const double* a, const double* b, double* out) {
    using vec = typename V::vec;
    constexpr size_t w = V::width;
    size_t i = 0;
    for (; i + w <= n; i += w) {
        vec ahi, alo, bhi, blo, hi, lo;
        V::load_rows(a + 2 * i, ahi, alo);
        V::load_rows(b + 2 * i, bhi, blo);
        unsigned flagged = V::bits(Op::lanes(ahi, alo, bhi, blo, hi, lo));
        if (__builtin_expect(flagged != 0, 0))
            patch_rows<V, Op>(flagged, a + 2 * i, b + 2 * i, out + 2 * i, hi, lo);
        else
            V::store_rows(out + 2 * i, hi, lo);
    }
    for (; i < n; ++i) scalar_row<Op>(a + 2 * i, b + 2 * i, out + 2 * i);
}

template <class V>
TANDEM_ROWS_TARGET void contiguous_rows_op(tandem_rows_op op, size_t n, const double* a,
                                           const double* b, double* out) {
    switch (op) {
        case TANDEM_ROWS_ADD: contiguous_rows<V, AddRows<V>>(n, a, b, out); break;
        case TANDEM_ROWS_SUB: contiguous_rows<V, SubRows<V>>(n, a, b, out); break;
        case TANDEM_ROWS_MUL: contiguous_rows<V, MulRows<V>>(n, a, b, out); break;
        case TANDEM_ROWS_DIV: contiguous_rows<V, DivRows<V>>(n, a, b, out); break;
    }
}

}  // namespace
