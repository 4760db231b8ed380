// Golden vectors of nearbyint (ties to even, decided on both parts) and of
// remainder and remquo (ties to even, signs, exact long division, quotient
// bits), special values in each table.
#include <cfloat>
#include <cmath>
#include <limits>

#include "tandem/tandem_consts.h"
#include "tandem/tandem_remainder.h"
#include "test_support.h"

using namespace tt;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct RoundCase {
    const char* what;
    tandem x;
    Want want;
};

// Several rows have a high part that alone would round the wrong way: 2.5 ties to 2, but a low
// part of about 1e-30 lifts the value past the tie, so 3 is due. From 2^52 on the high part is
// already an integer and the low part holds the fraction, yet the tie still looks at the whole
// value: 2^52 + 1 is odd, so adding 1/2 goes to 2^52 + 2. Negative values that round to zero give
// -0, and an infinity drops its low part.
const RoundCase kNearbyint[] = {
    {"1.5 -> 2", T(0x1.8p+0), bits_of(0x1p+1, 0.0)},
    {"2.5 -> 2", T(0x1.4p+1), bits_of(0x1p+1, 0.0)},
    {"2.5 + tiny -> 3", T(0x1.4p+1, 0x1.4484bfeebc2ap-100), bits_of(0x1.8p+1, 0.0)},
    {"-2.5 - tiny -> -3", T(-0x1.4p+1, -0x1.4484bfeebc2ap-100), bits_of(-0x1.8p+1, 0.0)},
    {"3.5 - tiny -> 3", T(0x1.cp+1, -0x1.4484bfeebc2ap-100), bits_of(0x1.8p+1, 0.0)},
    {"-0.5 -> -0", T(-0x1p-1), bits_of(-0.0, 0.0)},
    {"-0.3 -> -0", T(-0x1.3333333333333p-2), bits_of(-0.0, 0.0)},
    {"0.5 - 2^-60 -> 0", T(0x1p-1, -0x1p-60), bits_of(0.0, 0.0)},
    {"2^52 + 1 + 1/2 -> 2^52 + 2", T(0x1.0000000000001p+52, 0x1p-1), bits_of(0x1.0000000000002p+52, 0.0)},
    {"2^52 + 1/2 -> 2^52", T(0x1p+52, 0x1p-1), bits_of(0x1p+52, 0.0)},
    {"2^60 + 1.5 -> 2^60 + 2", T(0x1p+60, 0x1.8p+0), bits_of(0x1p+60, 0x1p+1)},
    {"2^60 - 2.5 -> 2^60 - 2", T(0x1p+60, -0x1.4p+1), bits_of(0x1p+60, -0x1p+1)},
    {"2^60 + 0.25", T(0x1p+60, 0x1p-2), bits_of(0x1p+60, 0.0)},
    {"2^60 - 0.75", T(0x1p+60, -0x1.8p-1), bits_of(0x1p+60, -0x1p+0)},
    {"2^200 + 2^140 integral", T(0x1p+200, 0x1p+140), bits_of(0x1p+200, 0x1p+140)},
    {"-0", T(-0.0, -0.0), bits_of(-0.0, 0.0)},
    {"-inf", T(-kInf, 0x1.8p+1), bits_of(-kInf, 0.0)},
    {"NaN", T(kNaN), qnan()},
};

TEST(Nearbyint, GoldenVectors) {
    for (const RoundCase& c : kNearbyint)
        EXPECT_TRUE(matches(tandem_nearbyint(c.x), c.want)) << c.what;
}

// The remainder wanted is x - n*y, with n the integer nearest x / y; quo holds the sign and low
// bits of n, not always all of n.
struct RemCase {
    const char* what;
    tandem x, y;
    Want want;
    int quo;
};

// For 2^53 - 1 and 1.5, n is 6004799503160661, too large for an int; its low 32 bits are
// 0x55555555, which is 1431655765. DBL_MAX over the smallest subnormal gives an n divisible by
// 2^2045, so the expected quo is 0. With 2^1023 as divisor n is 2, and the product 2^1024 is not a
// finite double although the remainder, -2^971, is. The row that shows the sign of a zero
// remainder has x = -4. Rows with a NaN result expect quo 0.
const RemCase kRemquo[] = {
    {"7 rem 2 (tie to 4)", T(0x1.cp+2), T(0x1p+1), bits_of(-0x1p+0, 0.0), 4},
    {"5 rem 2 (tie to 2)", T(0x1.4p+2), T(0x1p+1), bits_of(0x1p+0, 0.0), 2},
    {"-5 rem 2", T(-0x1.4p+2), T(0x1p+1), bits_of(-0x1p+0, 0.0), -2},
    {"5 rem -2", T(0x1.4p+2), T(-0x1p+1), bits_of(0x1p+0, 0.0), -2},
    {"10 rem pi", T(0x1.4p+3), T(0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53), bits_of(0x1.268380ccde2ddp-1, -0x1.3c9ca64f45054p-55), 3},
    {"1e30 rem pi (stepwise)", T(0x1.93e5939a08ceap+99), T(0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53), bits_of(-0x1.5103bc6d16683p-7, -0x1.4ae9ed06fdfp-61), 1809418089},
    {"DBL_MAX rem smallest subnormal", T(0x1.fffffffffffffp+1023), T(0x0.0000000000001p-1022), bits_of(0.0, 0.0), 0},
    {"1 + 2^-80 rem 1", T(0x1p+0, 0x1p-80), T(0x1p+0), bits_of(0x1p-80, 0.0), 1},
    {"DBL_MAX rem 2^1023 (n = 2 without overflow)", T(0x1.fffffffffffffp+1023), T(0x1p+1023), bits_of(-0x1p+971, 0.0), 2},
    {"(2^53 - 1) rem 1.5 (n beyond 2^52)", T(0x1.fffffffffffffp+52), T(0x1.8p+0), bits_of(-0x1p-1, 0.0), 1431655765},
    {"4 rem 2 (zero keeps sign of x)", T(-0x1p+2), T(0x1p+1), bits_of(-0.0, 0.0), -2},
    {"-0 rem 3", T(-0.0), T(0x1.8p+1), bits_of(-0.0, 0.0), 0},
    {"x rem inf", T(0x1.8p+1, 0x1.70ef54646d497p-57), T(-kInf), bits_of(0x1.8p+1, 0x1.70ef54646d497p-57), 0},
    {"inf rem 3", T(kInf), T(0x1.8p+1), qnan(), 0},
    {"3 rem 0", T(0x1.8p+1), T(0.0), qnan(), 0},
    {"NaN rem 3", T(kNaN), T(0x1.8p+1), qnan(), 0},
    {"3 rem NaN", T(0x1.8p+1), T(kNaN), qnan(), 0},
};

TEST(Remquo, GoldenVectors) {
    for (const RemCase& c : kRemquo) {
        // No row expects 12345, so a call that returns early without writing quo fails, which
        // matters for the rows that expect 0.
        int quo = 12345;
        EXPECT_TRUE(matches(tandem_remquo(c.x, c.y, &quo), c.want)) << c.what;
        EXPECT_EQ(quo, c.quo) << c.what;
        EXPECT_TRUE(matches(tandem_remainder(c.x, c.y), c.want)) << c.what;
    }
}

// x = (k + 1/2) y lies halfway: n is the even one of k and k + 1, so the
// remainder is +y/2 for even k and -y/2 for odd k, and quo is n.
TEST(Remquo, TiesToEven) {
    // Here n stays within -40 and 40, so quo is all of n. For k = 1, x is 4.5 and n is 2, leaving
    // 4.5 - 6 = -1.5; for k = -40, x is -118.5 and n is -40, leaving 1.5.
    for (int k = -40; k < 40; ++k) {
        const tandem x = T((k + 0.5) * 3.0);  // exact
        int quo;
        const tandem r = tandem_remquo(x, T(3.0), &quo);
        // Odd negative k also takes the second branch, as k % 2 is then -1: k = -1 gives n = 0.
        const int n = (k % 2 == 0) ? k : k + 1;
        EXPECT_EQ(quo, n) << k;
        EXPECT_TRUE(matches(r, bits_of(k % 2 == 0 ? 1.5 : -1.5, 0.0))) << k;
    }
}

}  // namespace
