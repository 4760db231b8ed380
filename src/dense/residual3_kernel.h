// residual3_kernel.h: the residual r_i = b_i - sum_k a_ik x_k of the refined
// solve (dgetrf64.cpp) to about n 2^-159 (|A||x|)_i, written once over GCC's
// four-lane vector of binary64. Included by each per-instruction-set file
// (dgemm64_sse2.cpp: two SSE2 registers per vector; dgemm64_avx2.cpp: one
// AVX2 register) after it defines TANDEM_DGEMM64_TARGET; the lanes run the
// same binary64 steps either way.
//
// Order, per row: four lanes; lane j takes the terms k = j, j+4, j+8, ...
// (terms beyond n are zeros) into three levels of sums: the product of the
// high parts by two-sum into S1; its exact error (Dekker's product on
// Veltkamp's splits), the two cross products of high and low parts and the
// two-sum error of S1 (all near 2^-53 of the term) by two-sums into S2; their
// errors, the rounding errors of the cross products and the product of the
// low parts (near 2^-106 of the term) by plain additions into S3. Then the
// lanes j = 0..3 in order: S1 by two-sum, its error and the lane's S2 by
// two-sums into the total S2, the rest into S3; r = S1 + S2 + S3 by a
// two-sum of S1 and S2 and two additions. Dekker's error is exact while no
// partial product underflows; the caller keeps entries below 2^995, where
// the split cannot overflow.
#ifndef TANDEM_DGEMM64_TARGET
#error "define TANDEM_DGEMM64_TARGET before including residual3_kernel.h"
#endif

#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <cstddef>

// Four-lane vectors are passed between always-inlined functions only.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef double v4d __attribute__((vector_size(32)));

#define TANDEM_R3_INLINE inline __attribute__((always_inline)) TANDEM_DGEMM64_TARGET

TANDEM_R3_INLINE void r3_split(v4d v, v4d& h, v4d& l) {
    const v4d c = 134217729.0 * v;  // 2^27 + 1
    h = c - (c - v);
    l = v - h;
}
TANDEM_R3_INLINE v4d r3_err(v4d ah, v4d al, v4d bh, v4d bl, v4d p) {
    return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}
TANDEM_R3_INLINE void r3_two_sum(v4d a, v4d b, v4d& s, v4d& t) {
    s = a + b;
    const v4d v = s - a;
    t = (a - (s - v)) + (b - v);
}
inline void r3_two_sum1(double a, double b, double& s, double& t) {
    s = a + b;
    const double v = s - a;
    t = (a - (s - v)) + (b - v);
}

// One row: a points to the row's pairs, xs to the split -x in blocks of
// four terms: for block m, xs[16 m + 4 c + j] holds component c (hh, hl,
// lh, ll) of term 4 m + j. nb = ceil(n / 4) blocks; the row's terms beyond
// n read as zeros.
TANDEM_DGEMM64_TARGET double residual3_row(size_t n, const double* a, const double* xs,
                                           double bh, double bl) {
    v4d s1 = {0, 0, 0, 0}, s2 = s1, s3 = s1;
    const size_t nb = (n + 3) / 4;
    for (size_t m = 0; m < nb; ++m) {
        v4d ah, al;
        if (4 * m + 4 <= n) {
            const double* p = a + 8 * m;
            ah = v4d{p[0], p[2], p[4], p[6]};
            al = v4d{p[1], p[3], p[5], p[7]};
        } else {
            ah = al = v4d{0, 0, 0, 0};
            for (size_t j = 0; 4 * m + j < n; ++j) {
                ah[j] = a[8 * m + 2 * j];
                al[j] = a[8 * m + 2 * j + 1];
            }
        }
        v4d xhh, xhl, xlh, xll;
        __builtin_memcpy(&xhh, xs + 16 * m, 32);
        __builtin_memcpy(&xhl, xs + 16 * m + 4, 32);
        __builtin_memcpy(&xlh, xs + 16 * m + 8, 32);
        __builtin_memcpy(&xll, xs + 16 * m + 12, 32);
        const v4d xh = xhh + xhl, xl = xlh + xll;  // exact: the splits' sums
        v4d ahh, ahl, alh, all;
        r3_split(ah, ahh, ahl);
        r3_split(al, alh, all);
        const v4d p = ah * xh;
        const v4d e = r3_err(ahh, ahl, xhh, xhl, p);
        const v4d p2 = ah * xl;
        const v4d e2 = r3_err(ahh, ahl, xlh, xll, p2);
        const v4d p3 = al * xh;
        const v4d e3 = r3_err(alh, all, xhh, xhl, p3);
        const v4d p4 = al * xl;
        v4d t1, v1, u1, v2, u2, v3, u3, u4;
        r3_two_sum(s1, p, s1, t1);
        r3_two_sum(t1, e, v1, u1);
        r3_two_sum(p2, p3, v2, u2);
        r3_two_sum(v1, v2, v3, u3);
        r3_two_sum(s2, v3, s2, u4);
        s3 = s3 + (((u1 + u2) + (u3 + u4)) + ((e2 + e3) + p4));
    }
    double S1 = bh, S2 = bl, S3 = 0.0;
    for (int j = 0; j < 4; ++j) {
        double t, u, u2;
        r3_two_sum1(S1, s1[j], S1, t);
        r3_two_sum1(S2, t, S2, u);
        r3_two_sum1(S2, s2[j], S2, u2);
        S3 = S3 + ((u + u2) + s3[j]);
    }
    double h, t;
    r3_two_sum1(S1, S2, h, t);
    return h + (t + S3);
}

}  // namespace
