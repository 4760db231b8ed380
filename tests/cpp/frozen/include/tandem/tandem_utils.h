// Frozen copy of the earlier library (namespace tandem_frozen). This line keeps
// its text apart from the live header: GCC's #pragma once treats two files of
// equal content and time stamp as one and would skip the second.
// tandem_utils.h: comparison, classification and absolute value of a tandem.
//
// Everything here decides special values on the high part and does no
// arithmetic: a predicate is at most six binary64 comparisons.
#pragma once

#include "tandem.h"

// 1 when the high part is NaN; the low part is not examined.
inline int tandem_isnan(tandem x) { return std::isnan(_tandem_hi(x)) ? 1 : 0; }

// 1 when |high part| > DBL_MAX; the low part is not examined.
inline int tandem_isinf(tandem x) { return _tandem_is_inf(_tandem_hi(x)) ? 1 : 0; }

// Lexicographic three-way comparison on (high, low): -1, 0 or 1. +0.0 and
// -0.0 are equal parts. A NaN low part in either operand gives -1. Callers
// screen NaN high parts first (the predicates below do).
inline int tandem_cmp(tandem a, tandem b) {
    double ahi, alo, bhi, blo;
    tandem_extract(a, &ahi, &alo);
    tandem_extract(b, &bhi, &blo);
    if (std::isnan(alo) || std::isnan(blo)) return -1;
    if (ahi < bhi) return -1;
    if (ahi > bhi) return 1;
    if (alo < blo) return -1;
    if (alo > blo) return 1;
    return 0;
}

// The five predicates: 0 whenever either high part is NaN, otherwise the sign
// of tandem_cmp. A NaN low part therefore reads as "a < b".
inline int tandem_eq(tandem a, tandem b) {
    if (tandem_isnan(a) || tandem_isnan(b)) return 0;
    return tandem_cmp(a, b) == 0;
}
inline int tandem_gt(tandem a, tandem b) {
    if (tandem_isnan(a) || tandem_isnan(b)) return 0;
    return tandem_cmp(a, b) > 0;
}
inline int tandem_lt(tandem a, tandem b) {
    if (tandem_isnan(a) || tandem_isnan(b)) return 0;
    return tandem_cmp(a, b) < 0;
}
inline int tandem_ge(tandem a, tandem b) {
    if (tandem_isnan(a) || tandem_isnan(b)) return 0;
    return tandem_cmp(a, b) >= 0;
}
inline int tandem_le(tandem a, tandem b) {
    if (tandem_isnan(a) || tandem_isnan(b)) return 0;
    return tandem_cmp(a, b) <= 0;
}

// |x| decided on the high part: positive returns x, negative negates both
// parts, a zero high part gives (+0.0, |lo|). A NaN high part returns x itself
// (still a NaN), not a number built from the low part.
inline tandem tandem_abs(tandem x) {
    double hi, lo;
    tandem_extract(x, &hi, &lo);
    if (hi > 0.0) return x;
    if (hi < 0.0) return tandem_neg(x);
    if (std::isnan(hi)) return x;
    return tandem_from_hi_lo(0.0, std::fabs(lo));
}
