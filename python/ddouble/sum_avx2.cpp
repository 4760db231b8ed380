// sum_avx2.cpp: the partial sums of sum.h, four lanes per AVX2 register.
//
// Lane j of a register always holds the same partial sum, so the order of
// sum.h is kept: the loads below deinterleave eight elements into the high
// and low parts of partial sums (0, 2, 1, 3) and (4, 6, 5, 7). Each lane then
// runs tandem_add's steps: Knuth's two-sum of the high parts, the low parts
// added once, a quick two-sum; an infinite first sum gives (s, +0) and an
// infinite result (hi, +0), selected per lane by quiet comparisons.
#include <immintrin.h>

#include "sum.h"
#include "tandem/tandem_rows.h"

namespace ddouble {
namespace {

struct Lanes {
    __m256d hi, lo;
};

__attribute__((target("avx2"))) inline Lanes add_lanes(Lanes a, __m256d bhi, __m256d blo) {
    const __m256d abs_mask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d max = _mm256_set1_pd(DBL_MAX);
    __m256d s = _mm256_add_pd(a.hi, bhi);
    __m256d v = _mm256_sub_pd(s, a.hi);
    __m256d e = _mm256_add_pd(_mm256_sub_pd(a.hi, _mm256_sub_pd(s, v)), _mm256_sub_pd(bhi, v));
    __m256d t = _mm256_add_pd(e, _mm256_add_pd(a.lo, blo));
    __m256d hi = _mm256_add_pd(s, t);
    __m256d lo = _mm256_sub_pd(t, _mm256_sub_pd(hi, s));
    __m256d inf_s = _mm256_cmp_pd(_mm256_and_pd(s, abs_mask), max, _CMP_GT_OQ);
    __m256d inf_hi = _mm256_cmp_pd(_mm256_and_pd(hi, abs_mask), max, _CMP_GT_OQ);
    return Lanes{_mm256_blendv_pd(hi, s, inf_s), _mm256_andnot_pd(_mm256_or_pd(inf_s, inf_hi), lo)};
}

}  // namespace

bool have_avx2() {
    static const bool available = tandem_isa_available(TANDEM_ISA_AVX2) != 0;
    return available;
}

__attribute__((target("avx2"))) void add_rounds_avx2(tandem p[8], const double* d, npy_intp rounds) {
    // _mm256_set_pd lists lanes 3..0: lane order (0, 2, 1, 3) and (4, 6, 5, 7).
    Lanes a{_mm256_set_pd(_tandem_hi(p[3]), _tandem_hi(p[1]), _tandem_hi(p[2]), _tandem_hi(p[0])),
            _mm256_set_pd(_tandem_lo(p[3]), _tandem_lo(p[1]), _tandem_lo(p[2]), _tandem_lo(p[0]))};
    Lanes b{_mm256_set_pd(_tandem_hi(p[7]), _tandem_hi(p[5]), _tandem_hi(p[6]), _tandem_hi(p[4])),
            _mm256_set_pd(_tandem_lo(p[7]), _tandem_lo(p[5]), _tandem_lo(p[6]), _tandem_lo(p[4]))};
    for (npy_intp r = 0; r < rounds; ++r, d += 16) {
        // r0 = (h0 l0 h1 l1), r1 = (h2 l2 h3 l3): unpacklo gives (h0 h2 h1 h3).
        __m256d r0 = _mm256_loadu_pd(d), r1 = _mm256_loadu_pd(d + 4);
        __m256d r2 = _mm256_loadu_pd(d + 8), r3 = _mm256_loadu_pd(d + 12);
        a = add_lanes(a, _mm256_unpacklo_pd(r0, r1), _mm256_unpackhi_pd(r0, r1));
        b = add_lanes(b, _mm256_unpacklo_pd(r2, r3), _mm256_unpackhi_pd(r2, r3));
    }
    alignas(32) double h[8], l[8];
    _mm256_store_pd(h, a.hi);
    _mm256_store_pd(l, a.lo);
    _mm256_store_pd(h + 4, b.hi);
    _mm256_store_pd(l + 4, b.lo);
    static const int partial[8] = {0, 2, 1, 3, 4, 6, 5, 7};
    for (int j = 0; j < 8; ++j) p[partial[j]] = tandem_from_hi_lo(h[j], l[j]);
}

}  // namespace ddouble
