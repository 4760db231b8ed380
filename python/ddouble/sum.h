// sum.h: the summation order shared by np.sum (the add reduction), np.dot and
// the matmul loop.
//
// Terms i = 0 .. n-1 go into 8 partial sums by i mod 8 (the first eight terms
// start them, later ones are added with tandem_add), and the partial sums are
// combined pairwise: ((p0+p1)+(p2+p3))+((p4+p5)+(p6+p7)). For fewer than 8
// terms the same tree runs over the partial sums that exist. The eight chains
// are independent, so the additions overlap in the processor; the order, and
// so every bit, depends only on n and the terms.
#pragma once

#include "common.h"

namespace ddouble {

// The sum of term(0) .. term(n-1), n >= 1, in the order above.
template <class Term>
inline tandem sum8(npy_intp n, Term term) {
    tandem p[8];
    const npy_intp m = n < 8 ? n : 8;
    for (npy_intp k = 0; k < m; ++k) p[k] = term(k);
    npy_intp i = 8;
    for (; i + 8 <= n; i += 8) {
        for (int k = 0; k < 8; ++k) p[k] = tandem_add(p[k], term(i + k));
    }
    for (int k = 0; i < n; ++i, ++k) p[k] = tandem_add(p[k], term(i));
    npy_intp width = m;
    while (width > 1) {
        const npy_intp half = width / 2;
        for (npy_intp k = 0; k < half; ++k) p[k] = tandem_add(p[2 * k], p[2 * k + 1]);
        if (width & 1) p[half] = p[width - 1];
        width = half + (width & 1);
    }
    return p[0];
}

// sum_i a_i * b_i over n elements at byte strides sa and sb; (0, 0) for n = 0.
inline tandem dot_strided(const char* a, npy_intp sa, const char* b, npy_intp sb, npy_intp n) {
    if (n <= 0) return tandem_from_hi_lo(0.0, 0.0);
    return sum8(n, [=](npy_intp i) { return tandem_mul(load(a + i * sa), load(b + i * sb)); });
}

}  // namespace ddouble
