// The powers-of-ten tables against the C library's correctly rounded reading
// of "1e<k>" and "1e-<k>", and the range rules of _tandem_pow10_int.
#include <cstdio>
#include <cstdlib>

#include "tandem/tandem_io.h"
#include "test_support.h"

using namespace tt;

namespace {

TEST(Pow10, EveryRowIsTheNearestBinary64) {
    for (int k = 0; k <= 308; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "1e%d", k);
        EXPECT_EQ(bits(_tandem_pow10_pos_table[k][0]), bits(std::strtod(text, nullptr))) << text;
        EXPECT_EQ(bits(_tandem_pow10_pos_table[k][1]), 0u) << text;
        std::snprintf(text, sizeof text, "1e-%d", k);
        EXPECT_EQ(bits(_tandem_pow10_neg_table[k][0]), bits(std::strtod(text, nullptr))) << text;
        EXPECT_EQ(bits(_tandem_pow10_neg_table[k][1]), 0u) << text;
    }
    // Row 308 of the negative table is subnormal; positive rows up to 22 are
    // exact, row 23 is the first that is not.
    EXPECT_LT(_tandem_pow10_neg_table[308][0], 0x1p-1022);
    EXPECT_EQ(_tandem_pow10_pos_table[22][0], 1e22);
    EXPECT_EQ(_tandem_pow10_pos_table[23][0], 99999999999999991611392.0);
}

TEST(Pow10, IntegerPowerRange) {
    struct Case {
        int e;
        Want want;
    } cases[] = {
        {0, bits_of(1.0, 0.0)},
        {22, bits_of(1e22, 0.0)},
        {-1, bits_of(0.1, 0.0)},
        {308, bits_of(1e308, 0.0)},
        {-308, bits_of(1e-308, 0.0)},
        {309, bits_of(__builtin_inf(), 0.0)},
        {-309, bits_of(0.0, 0.0)},
        {2147483647, bits_of(__builtin_inf(), 0.0)},
        {-2147483647 - 1, bits_of(0.0, 0.0)},
    };
    for (const auto& c : cases) EXPECT_TRUE(matches(_tandem_pow10_int(c.e), c.want)) << c.e;
}

}  // namespace
