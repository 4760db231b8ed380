// Golden values of the decimal parser: grammar, 18-digit integer chunks,
// fraction weights, table powers of ten, words, overflow and underflow, and
// that no text makes it read beyond its terminating NUL.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tandem/tandem_io.h"
#include "test_support.h"

using namespace tt;

namespace {

const double kInf = __builtin_inf();

struct ParseCase {
    const char* text;
    Want want;
};

const ParseCase kParse[] = {
    // Nothing that reads as a number: zero, and a leading "-" gives +0.
    {"", bits_of(0.0, 0.0)},
    {"abc", bits_of(0.0, 0.0)},
    {"0x10", bits_of(0.0, 0.0)},  // the digit 0, then x stops the parse
    {"-", bits_of(0.0, 0.0)},
    {"-0", bits_of(0.0, 0.0)},
    {"-0.0e-5", bits_of(0.0, 0.0)},
    {"+-1", bits_of(0.0, 0.0)},
    {"- 1", bits_of(0.0, 0.0)},
    // White space is space, tab, line feed and carriage return only.
    {"  +1e3", bits_of(1000.0, 0.0)},
    {" \t\n\r7", bits_of(7.0, 0.0)},
    {"\v7", bits_of(0.0, 0.0)},
    {"\f7", bits_of(0.0, 0.0)},
    // Optional parts may be empty.
    {".5", bits_of(0.5, 0.0)},
    {"5.", bits_of(5.0, 0.0)},
    {"1e", bits_of(1.0, 0.0)},
    {"1e+", bits_of(1.0, 0.0)},
    {"1.5junk", bits_of(1.5, 0.0)},
    {"0.1e1", bits_of(1.0, 0.0)},
    {"000000000000000000000001.5", bits_of(1.5, 0.0)},
    {"1e0000000000000000000005", bits_of(100000.0, 0.0)},
    // Words: three letters, any case, the sign kept for inf only.
    {"Infinity", bits_of(kInf, 0.0)},
    {"infinite", bits_of(kInf, 0.0)},
    {"-inf", bits_of(-kInf, 0.0)},
    {"+INF", bits_of(kInf, 0.0)},
    {"NaN", qnan()},
    {"-nan", qnan()},
    {"nAnx", qnan()},
    {"in", bits_of(0.0, 0.0)},
    {"na", bits_of(0.0, 0.0)},
    // Fraction digits are weighted by 10^-k in double-double.
    {"1.5", bits_of(1.5, 0.0)},
    {"0.1", raw_bits(0x3fb999999999999a, 0xbc5999999999999a)},
    {"-2.5e-3", bits_of(-0x1.47ae147ae147bp-9, 0x1.eb851eb851eb8p-65)},
    {"0.3333333333333333333333333333333333", bits_of(0x1.5555555555555p-2, 0x1.5555555555558p-56)},
    // 0.375 from its digits 3, 7, 5 is not exactly 3/8 in double-double, and
    // the exponent is applied to that mantissa afterwards.
    {"12.375E+2", bits_of(1237.5, -0x1.9p-97)},
    // Integer chunks of 18 digits are rounded to binary64 when converted.
    {"123456789012345678", bits_of(123456789012345680.0, 0.0)},
    {"999999999999999999", bits_of(1e18, 0.0)},
    {"1000000000000000000", bits_of(1e18, 0.0)},
    // 12345678901234568090: the first chunk rounds to ...680, times 100, + 90.
    {"12345678901234567890", bits_of(0x1.56a95319d63e1p+63, 922.0)},
    // Powers of ten from the binary64 tables.
    {"1e22", bits_of(1e22, 0.0)},
    {"1e23", bits_of(99999999999999991611392.0, 0.0)},
    {"1e-23", bits_of(0x1.82db34012b252p-77, -0x1.4756bfefae989p-132)},
    {"1e301", bits_of(0x1.ddd4baa009303p+999, 0.0)},  // 1e300 times row 1
    {"1.7976931348623157e308", bits_of(DBL_MAX, 0x1.ba7aef624dc38p+969)},
    // Overflow and underflow.
    {"1.8e308", bits_of(kInf, 0.0)},
    {"1e400", bits_of(kInf, 0.0)},
    {"-1e400", bits_of(-kInf, 0.0)},
    {"1e-400", bits_of(0.0, 0.0)},
    {"1e-324", bits_of(0.0, 0.0)},
    {"3e-324", bits_of(0x1p-1074, -0.0)},
    {"1e1234567", bits_of(kInf, 0.0)},  // the exponent stops growing at 123456
    {"0e999999", bits_of(0.0, 0.0)},
};

TEST(Parse, GoldenValues) {
    for (const auto& c : kParse) EXPECT_TRUE(matches(tandem_from_string(c.text), c.want)) << c.text;
}

TEST(Parse, NullGivesZero) { EXPECT_TRUE(matches(tandem_from_string(nullptr), bits_of(0.0, 0.0))); }

// A negative exponent divides by the positive table row, so "1e-23" is one
// divided by the binary64 nearest 10^23, not the double-double nearest 10^-23.
TEST(Parse, NegativeExponentDividesByTheTableRow) {
    tandem want = tandem_div(T(1.0), T(1e23));
    EXPECT_TRUE(matches(tandem_from_string("1e-23"), bits_of(hi(want), lo(want))));
    want = tandem_div(tandem_div(T(7.0), T(1e300)), T(1e5));
    EXPECT_TRUE(matches(tandem_from_string("7e-305"), bits_of(hi(want), lo(want))));
}

// Texts of unbounded length cost time, never memory or correctness.
TEST(Parse, VeryLongTexts) {
    const std::string nines(1000000, '9');
    EXPECT_TRUE(matches(tandem_from_string(nines.c_str()), bits_of(kInf, 0.0)));
    const std::string third = "0." + std::string(100000, '3');
    EXPECT_TRUE(matches(tandem_from_string(third.c_str()),
                        bits_of(0x1.5555555555555p-2, 0x1.5555555555558p-56)));
    const std::string exp_up = "1e" + std::string(1000000, '7');
    EXPECT_TRUE(matches(tandem_from_string(exp_up.c_str()), bits_of(kInf, 0.0)));
    const std::string exp_down = "-1e-" + std::string(1000000, '7');
    EXPECT_TRUE(matches(tandem_from_string(exp_down.c_str()), bits_of(0.0, 0.0)));
}

// Each text is placed so that its NUL is the last readable byte before a
// page with no access: reading one byte further faults.
TEST(Parse, NeverReadsPastTheTerminator) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    char* base = static_cast<char*>(mem);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    const char* texts[] = {"",    " ",   "\t",  "-",    "+",    "n",       "N",    "na",
                           "i",   "iN",  ".",   "1",    "1.",   "1.5",     "1e",   "1E-",
                           "1e+", "-.e", "7e9", "inf",  "nan",  "-Inf",    "0x",   "1e99999999",
                           "123456789012345678901234567890.0123456789e-5"};
    for (const char* t : texts) {
        const size_t len = std::strlen(t);
        char* s = base + page - (len + 1);
        std::memcpy(s, t, len + 1);
        tandem got = tandem_from_string(s);
        tandem want = tandem_from_string(std::string(t).c_str());
        EXPECT_EQ(bits(hi(got)), bits(hi(want))) << t;
    }
    munmap(mem, 2 * page);
}

TEST(Parse, ThreeLetterWords) {
    EXPECT_EQ(_tandem_strncasecmp3("nan", "nan"), 0);
    EXPECT_EQ(_tandem_strncasecmp3("NaN", "nan"), 0);
    EXPECT_EQ(_tandem_strncasecmp3("INFINITY", "inf"), 0);
    EXPECT_NE(_tandem_strncasecmp3("in", "inf"), 0);  // the NUL differs
    EXPECT_NE(_tandem_strncasecmp3("", "nan"), 0);
    EXPECT_NE(_tandem_strncasecmp3("nam", "nan"), 0);
    EXPECT_NE(_tandem_strncasecmp3("[nf", "inf"), 0);  // '[' is not a folded capital
    EXPECT_NE(_tandem_strncasecmp3("\xc9nf", "inf"), 0);  // nor is any non-ASCII byte
}

}  // namespace
