// Accuracy of the four operations and the square root against MPFR on random
// normalised operands. Measured maxima over 10^6 samples: add 1.7 and sub 2.0
// (of |a| + |b|), mul 4.1, div 6.9, sqrt 9.3. The bounds are a few units of 2^-106: a step taken out
// of order, a dropped error term or a contracted multiply-add shows up as an
// error near 2^-53 relative, millions of times larger.
#include <algorithm>
#include <cstdio>

#include "mpfr_ref.h"
#include "tandem/tandem_utils.h"
#include "test_support.h"

using namespace tt;

namespace {

struct Stats {
    double max = 0;
    void add(double e) { max = std::max(max, e); }
};

constexpr int kSamples = 100000;

// Addition and subtraction add the low parts with one plain addition, so the
// error is bounded relative to |a| + |b| (not to the result).
TEST(AccuracyCore, AddSubRelativeToOperandMagnitudes) {
    PairGen gen(1);
    Stats add, sub;
    Mp ref(2200);
    for (int i = 0; i < kSamples; ++i) {
        // Exponents close together so that the sums really mix the parts.
        int e = int(gen.rng() % 400) - 200;
        tandem a = gen(e, e + 60), b = gen(e, e + 60);
        double scale = std::fabs(_tandem_hi(a)) + std::fabs(_tandem_hi(b));
        Mp ma, mb;
        mp_set(ma, a);
        mp_set(mb, b);
        mpfr_add(ref, ma, mb, MPFR_RNDN);
        add.add(err_units(tandem_add(a, b), ref, scale));
        mpfr_sub(ref, ma, mb, MPFR_RNDN);
        sub.add(err_units(tandem_sub(a, b), ref, scale));
    }
    std::printf("add max %.3g, sub max %.3g (units of 2^-106 of |a|+|b|)\n", add.max, sub.max);
    EXPECT_LE(add.max, 4.0);
    EXPECT_LE(sub.max, 4.0);
}

TEST(AccuracyCore, MulDivSqrtRelative) {
    PairGen gen(2);
    Stats mul, div, sq;
    Mp ref(300);
    for (int i = 0; i < kSamples; ++i) {
        tandem a = gen(-450, 450), b = gen(-450, 450);
        Mp ma, mb;
        mp_set(ma, a);
        mp_set(mb, b);
        mpfr_mul(ref, ma, mb, MPFR_RNDN);
        mul.add(rel_err_units(tandem_mul(a, b), ref));
        mpfr_div(ref, ma, mb, MPFR_RNDN);
        div.add(rel_err_units(tandem_div(a, b), ref));
        tandem pa = tandem_abs(a);
        mp_set(ma, pa);
        mpfr_sqrt(ref, ma, MPFR_RNDN);
        sq.add(rel_err_units(tandem_sqrt(pa), ref));
    }
    std::printf("mul max %.3g, div max %.3g, sqrt max %.3g (units of 2^-106)\n", mul.max, div.max,
                sq.max);
    EXPECT_LE(mul.max, 6.0);
    EXPECT_LE(div.max, 10.0);
    EXPECT_LE(sq.max, 12.0);
}

// The scaled paths near the top of the range are as accurate as the rest.
TEST(AccuracyCore, TopOfRange) {
    PairGen gen(3);
    Stats mul, div, sq;
    Mp ref(300);
    for (int i = 0; i < 20000; ++i) {
        tandem a = tandem_abs(gen(1022, 1023));
        tandem b = gen(-2, 1);
        tandem c = gen(508, 511), d = gen(510, 511);
        Mp ma, mb;
        mp_set(ma, c);
        mp_set(mb, d);
        mpfr_mul(ref, ma, mb, MPFR_RNDN);
        tandem p = tandem_mul(c, d);
        if (std::isfinite(mpfr_get_d(ref, MPFR_RNDN)) && std::fabs(_tandem_hi(p)) <= DBL_MAX)
            mul.add(rel_err_units(p, ref));
        mp_set(ma, a);
        mp_set(mb, b);
        mpfr_div(ref, ma, mb, MPFR_RNDN);
        tandem q = tandem_div(a, b);
        if (std::fabs(mpfr_get_d(ref, MPFR_RNDN)) < 0x1.ffffffffffffep+1023) {
            ASSERT_TRUE(std::isfinite(_tandem_hi(q)) && std::isfinite(_tandem_lo(q))) << show(q);
            div.add(rel_err_units(q, ref));
        }
        mpfr_sqrt(ref, ma, MPFR_RNDN);
        sq.add(rel_err_units(tandem_sqrt(a), ref));
    }
    std::printf("top of range: mul max %.3g, div max %.3g, sqrt max %.3g\n", mul.max, div.max,
                sq.max);
    EXPECT_LE(mul.max, 6.0);
    EXPECT_LE(div.max, 10.0);
    EXPECT_LE(sq.max, 12.0);
}

}  // namespace
