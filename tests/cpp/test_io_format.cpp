// Golden texts of the decimal formatter: plain and scientific forms, digit
// counting, truncation of the last digit, special values, buffer limits, and
// pairs that are not normalised or not finite.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "mpfr_ref.h"
#include "tandem/float128.hpp"
#include "tandem/tandem_io.h"
#include "test_support.h"

using namespace tt;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string fmt(tandem x, int digits = 32, size_t buf_size = 128) {
    char buf[128];
    std::memset(buf, '#', sizeof buf);
    tandem_to_string_prec(buf, buf_size, x, digits);
    return std::string(buf);
}

struct FormatCase {
    const char* what;
    tandem x;
    int digits;
    const char* want;
};

const FormatCase kFormat[] = {
    // Plain form: n counts the integer digits first (a zero integer part is
    // one digit), then the fraction digits, zeros after the point included.
    {"zero", T(0.0), 32, "0.0000000000000000000000000000000"},
    {"negative zero keeps the sign of %.0f", T(-0.0), 32, "-0.0000000000000000000000000000000"},
    {"integer high part over negative low part", T(3.0, -0x1p-60), 32,
     "2.9999999999999999991326382620115"},
    {"0.1: next digit 8 dropped, not rounded", T(0.1), 32, "0.1000000000000000055511151231257"},
    {"truncated last digit", T(12345.678), 10, "12345.67799"},
    {"zeros after the point count", T(0.0001), 10, "0.000100000"},
    {"just below the scientific threshold", T(999999999999999.9), 32,
     "999999999999999.87500000000000000"},
    {"one digit: no point", T(1.5), 1, "1"},
    {"integer digits are never cut", T(1234567.0), 5, "1234567"},
    {"negative", T(-2.5), 3, "-2.50"},
    {"digits 0 acts as 1", T(0.5), 0, "0"},
    {"negative digits act as 1", T(0.5), -7, "0"},
    {"INT_MIN digits act as 1", T(0.5), INT_MIN, "0"},
    {"digits 100 acts as 60", T(0.5), 100,
     "0.50000000000000000000000000000000000000000000000000000000000"},
    {"INT_MAX digits act as 60", T(0.5), INT_MAX,
     "0.50000000000000000000000000000000000000000000000000000000000"},
    {"zero high part, positive low part", T(0.0, 0x1p-60), 32, "0.0000000000000000008673617379884"},
    // Scientific form: one digit, a point, n - 1 digits, exponent with sign.
    {"1e15: row 15 of the negative table shows", T(1e15), 32,
     "1.0000000000000000777053998766610e+15"},
    {"1e20: scaled to (1, negative), leading digit 0", T(1e20), 32,
     "0.9999999999999999451532714542095e+20"},
    {"1e-5: no exponent padding", T(1e-5), 32, "1.0000000000000000818030539140313e-5"},
    {"point kept without fraction digits", T(3e-5), 1, "3.e-5"},
    {"INT_MIN digits in scientific form", T(1e15), INT_MIN, "1.e+15"},
    {"smallest subnormal: 1e250 then 10^74", T(0x1p-1074), 32,
     "4.9406564584124648130425550614602e-324"},
    {"largest finite", T(DBL_MAX), 32, "1.7976931348623158514294706065938e+308"},
    {"smallest normal", T(0x1p-1022), 32, "2.2250738585072010825022952111006e-308"},
    {"negative via zero high part and negative low part", T(0.0, -1e-20), 32,
     "-0.9999999999999999451532714542095e-20"},
    {"longest text: 67 characters", T(-DBL_MAX), 60,
     "-1.79769313486231585142947060659388945098469350975385849089741e+308"},
    // Special values are decided on the high part.
    {"NaN", T(kNaN, 1.0), 32, "nan"},
    {"negative NaN", T(-kNaN, -1.0), 32, "nan"},
    {"+inf with any low part", T(kInf, 3.0), 32, "inf"},
    {"-inf with NaN low part", T(-kInf, kNaN), 32, "-inf"},
    // A finite high part over a non-finite low part: the text of hi + lo.
    {"(1, +inf)", T(1.0, kInf), 32, "inf"},
    {"(1, -inf)", T(1.0, -kInf), 32, "-inf"},
    {"(-1, NaN)", T(-1.0, kNaN), 32, "nan"},
    {"(-1, -NaN)", T(-1.0, -kNaN), 32, "nan"},
    // A negative unnormalised pair whose negation overflows.
    {"(-DBL_MAX, -DBL_MAX)", T(-DBL_MAX, -DBL_MAX), 32, "-inf"},
};

TEST(Format, GoldenTexts) {
    for (const auto& c : kFormat) EXPECT_EQ(fmt(c.x, c.digits), c.want) << c.what;
}

TEST(Format, ToStringIs32Digits) {
    const tandem xs[] = {T(0.1), T(-1e300), T(1.0, 0x1p-80), T(kNaN)};
    for (tandem x : xs) {
        char buf[128];
        tandem_to_string(buf, sizeof buf, x);
        EXPECT_EQ(std::string(buf), fmt(x, 32));
        EXPECT_EQ(twin::float128(x).to_string(), fmt(x, 32));
    }
    EXPECT_EQ(twin::float128(3.5).to_string(), "3.5000000000000000000000000000000");
}

TEST(Format, PrintWritesOneLine) {
    ::testing::internal::CaptureStdout();
    tandem_print(T(-2.5));
    tandem_print(T(kInf));
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "-2.5000000000000000000000000000000\ninf\n");
}

// A short buffer gets the first buf_size - 1 characters and a NUL; the bytes
// after it are untouched.
TEST(Format, ShortBufferTruncates) {
    struct Case {
        tandem x;
        int digits;
        size_t size;
        const char* want;
    } cases[] = {
        {T(1.5), 32, 5, "1.50"},   {T(1.5), 32, 1, ""},         {T(-kInf), 32, 3, "-i"},
        {T(kNaN), 32, 2, "n"},     {T(1e-5), 32, 9, "1.000000"}, {T(-2.5), 3, 6, "-2.50"},
        {T(-2.5), 3, 5, "-2.5"},
    };
    for (const auto& c : cases) {
        char buf[128];
        std::memset(buf, '#', sizeof buf);
        tandem_to_string_prec(buf, c.size, c.x, c.digits);
        EXPECT_STREQ(buf, c.want);
        for (size_t i = c.size; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "byte " << i;
    }
}

TEST(Format, NullBufferOrZeroSizeWritesNothing) {
    tandem_to_string_prec(nullptr, 128, T(1.0), 32);
    tandem_to_string(nullptr, 0, T(1.0));
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    tandem_to_string_prec(buf, 0, T(1.0), 32);
    for (char c : buf) EXPECT_EQ(c, '#');
}

// An unnormalised pair can carry a long integer into the scientific leading
// digit; its text is cut at 63 characters there and again at buf_size, and
// nothing is written past the buffer.
TEST(Format, UnnormalisedPairsStayInsideTheBuffer) {
    const std::string big = fmt(T(1e20, 1e300), 60);
    EXPECT_EQ(big.size(), 127u);  // 63 + "." + 59 + "e+21"
    EXPECT_EQ(big.substr(0, 4), "1000");
    EXPECT_EQ(big.substr(big.size() - 4), "e+21");
    char small[16];
    std::memset(small, '#', sizeof small);
    tandem_to_string_prec(small, 10, T(1e20, 1e300), 60);
    EXPECT_STREQ(small, "100000000");
    for (int i = 10; i < 16; ++i) EXPECT_EQ(small[i], '#');
    // Non-finite intermediates: the scaled value overflows (the correction
    // step divides it by ten once more and raises the exponent), and the
    // digit loop meets inf - inf, a NaN digit, which counts as 0. Digits of
    // a pair far from normal form are clamped to 0..9.
    EXPECT_EQ(fmt(T(1e-300, 1e300), 4), "inf.000e-299");
    EXPECT_EQ(fmt(T(0.0, 5.0), 5), "0.9999");
    EXPECT_EQ(fmt(T(1.0, -5.0), 5), "0.0000");
}

// The longest texts of normalised values: sign, one digit, point, 59
// digits and a three-digit exponent.
TEST(Format, NormalisedTextsFitIn67Characters) {
    PairGen gen(31);
    size_t longest = 0;
    for (int i = 0; i < 20000; ++i) {
        tandem x = gen(-1074, 1023);
        for (int digits : {1, 32, 60}) longest = std::max(longest, fmt(x, digits).size());
    }
    EXPECT_EQ(longest, 67u);
}

// The digits are the truncated decimal expansion of the exact value: for
// plain-form values of at least 1, where no inexact power of ten is used,
// the 30-digit text lies below the value by less than one unit of its last
// digit. A unit of the 30th digit is at least 10^-30 relative (81 units of
// 2^-106), so the few units of arithmetic error cannot move the text out of
// that interval by more than a small fraction.
TEST(Format, DigitsAreTruncatedExpansion) {
    PairGen gen(32);
    double lowest = 1, highest = 0;
    for (int i = 0; i < 20000; ++i) {
        tandem x = gen(0, 48);
        if (_tandem_hi(x) < 0) x = tandem_neg(x);
        const std::string text = fmt(x, 30);
        Mp exact, shown, diff;
        mp_set(exact, x);
        ASSERT_EQ(mpfr_set_str(shown, text.c_str(), 10, MPFR_RNDN), 0) << text;
        mpfr_sub(diff, exact, shown, MPFR_RNDN);
        // diff / 10^(int digits - 34), in units of the last digit shown.
        const int int_digits = int(text.find('.'));
        Mp unit;
        mpfr_set_ui(unit, 10, MPFR_RNDN);
        mpfr_pow_si(unit, unit, int_digits - 30, MPFR_RNDN);
        mpfr_div(diff, diff, unit, MPFR_RNDN);
        const double d = mpfr_get_d(diff, MPFR_RNDN);
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    std::printf("value - text in units of the last digit: [%.4f, %.4f]\n", lowest, highest);
    EXPECT_GT(lowest, -0.05);
    EXPECT_LT(highest, 1.05);
}

}  // namespace
