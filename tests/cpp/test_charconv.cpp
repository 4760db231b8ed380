// Exact text of float128: the grammar and results of from_chars, fixed texts
// of to_chars, buffer handling, the std::to_chars agreement for binary64
// values, the string constructor and the stream operators. The comparisons
// against MPFR are in test_charconv_mpfr.cpp.
#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tandem/complex128.hpp"
#include "test_support.h"

using namespace tt;
using twin::float128;
using std::chars_format;

namespace {

const chars_format kGen = chars_format::general, kSci = chars_format::scientific,
                   kFix = chars_format::fixed, kHex = chars_format::hex;
const double kInf = __builtin_inf();

float128 P(double h, double l = 0.0) { return float128(tandem_from_hi_lo(h, l)); }

// -1 stands for "no precision argument", -2 for "no format argument".
std::string text(float128 x, int fmt_code = -2, int precision = -1) {
    char buf[4096];
    std::to_chars_result r;
    if (fmt_code == -2)
        r = twin::to_chars(buf, buf + sizeof buf, x);
    else if (precision == -1)
        r = twin::to_chars(buf, buf + sizeof buf, x, chars_format(fmt_code));
    else
        r = twin::to_chars(buf, buf + sizeof buf, x, chars_format(fmt_code), precision);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

// ---------------------------------------------------------------------------
// from_chars
// ---------------------------------------------------------------------------

struct ReadCase {
    const char* text;
    chars_format fmt;
    int used;  // characters consumed; -1: invalid_argument
    std::errc ec;
    Want want;
};

TEST(FromChars, GrammarAndValues) {
    const std::errc ok{}, range = std::errc::result_out_of_range;
    const ReadCase cases[] = {
        {"1.5", kGen, 3, ok, bits_of(1.5, 0.0)},
        {"0.1", kGen, 3, ok, bits_of(0x1.999999999999ap-4, -0x1.999999999999ap-58)},
        // The nearest double-double, not the binary64 table row 10^23.
        {"1e23", kGen, 4, ok, bits_of(0x1.52d02c7e14af6p+76, 0x1p+23)},
        {"-0", kGen, 2, ok, bits_of(-0.0, 0.0)},
        {"-.5e1", kGen, 5, ok, bits_of(-5.0, 0.0)},
        {"5.", kGen, 2, ok, bits_of(5.0, 0.0)},
        {"007", kGen, 3, ok, bits_of(7.0, 0.0)},
        {"1e", kGen, 1, ok, bits_of(1.0, 0.0)},         // an exponent needs digits
        {"1e+", kGen, 1, ok, bits_of(1.0, 0.0)},
        {"2e3", kFix, 1, ok, bits_of(2.0, 0.0)},        // fixed reads no exponent
        {"2e3", kSci, 3, ok, bits_of(2000.0, 0.0)},
        {"2E-1x", kSci, 4, ok, bits_of(0x1.999999999999ap-3, -0x1.999999999999ap-57)},
        {"1.8p+1", kHex, 6, ok, bits_of(3.0, 0.0)},
        {"1.5", kHex, 3, ok, bits_of(1.3125, 0.0)},
        {"A.8P-2", kHex, 6, ok, bits_of(2.625, 0.0)},
        {"0x1p0", kHex, 1, ok, bits_of(0.0, 0.0)},      // no "0x" prefix
        {"1p", kHex, 1, ok, bits_of(1.0, 0.0)},
        {"Inf", kGen, 3, ok, bits_of(kInf, 0.0)},
        {"-INFINITY", kGen, 9, ok, bits_of(-kInf, 0.0)},
        {"infinit", kGen, 3, ok, bits_of(kInf, 0.0)},
        {"inf", kHex, 3, ok, bits_of(kInf, 0.0)},
        {"-nan", kGen, 4, ok, qnan()},                 // always the positive quiet NaN
        {"NaN(ab_1)", kGen, 9, ok, qnan()},
        {"nan(", kGen, 3, ok, qnan()},
        {"nan(a b)", kGen, 3, ok, qnan()},
        {"1e400", kGen, 5, range, bits_of(kInf, 0.0)},
        {"-1e-400", kGen, 7, range, bits_of(-0.0, 0.0)},
        {"1e-325", kGen, 6, range, bits_of(0.0, 0.0)},
        {"0e999999999999999999999", kGen, 23, ok, bits_of(0.0, 0.0)},
        {"1e99999999999999999999", kGen, 22, range, bits_of(kInf, 0.0)},
        {"1p-1075", kHex, 7, range, bits_of(0.0, 0.0)},  // a tie, to the even zero
        {"1.000001p-1075", kHex, 14, ok, bits_of(0x1p-1074, -0.0)},  // v - h < 0 rounds to -0
        {"3p-1076", kHex, 7, ok, bits_of(0x1p-1074, -0.0)},
        {"1.fffffffffffff8p1023", kHex, 21, range, bits_of(kInf, 0.0)},  // DBL_MAX + ulp/2
        {"1p1024", kHex, 6, range, bits_of(kInf, 0.0)},
        {"", kGen, -1, ok, {}},
        {"-", kGen, -1, ok, {}},
        {".", kGen, -1, ok, {}},
        {"-.e1", kGen, -1, ok, {}},
        {"+1", kGen, -1, ok, {}},  // as std::from_chars: no '+'
        {" 1", kGen, -1, ok, {}},  // and no white space
        {"in", kGen, -1, ok, {}},
        {"1", kSci, -1, ok, {}},   // scientific requires the exponent
        {"1e", kSci, -1, ok, {}},
        {"g", kHex, -1, ok, {}},
    };
    // 1 + 2^-1074 + 2^-1076 (hex digit 269 after the point is 5): the low
    // part rounds to the subnormal 2^-1074.
    const std::string subnormal_low = "1." + std::string(268, '0') + "5p0";
    std::vector<ReadCase> all(std::begin(cases), std::end(cases));
    all.push_back({subnormal_low.c_str(), kHex, int(subnormal_low.size()), ok, bits_of(1.0, 0x1p-1074)});
    for (const ReadCase& c : all) {
        SCOPED_TRACE(c.text);
        const std::string s = c.text;
        const float128 sentinel = P(7.0, 0x1p-60);
        float128 v = sentinel;
        const auto r = twin::from_chars(s.data(), s.data() + s.size(), v, c.fmt);
        if (c.used < 0) {
            EXPECT_EQ(r.ec, std::errc::invalid_argument);
            EXPECT_EQ(r.ptr, s.data());
            EXPECT_TRUE(matches(v.data, bits_of(7.0, 0x1p-60)));  // untouched
            continue;
        }
        EXPECT_EQ(r.ec, c.ec);
        EXPECT_EQ(r.ptr - s.data(), c.used);
        EXPECT_TRUE(matches(v.data, c.want));
    }
}

// Texts far longer than the digits kept: the dropped tail still decides.
TEST(FromChars, LongDigitStrings) {
    const std::string zeros(5000, '0');
    struct Row {
        std::string text;
        Want want;
    } rows[] = {
        {"1." + zeros, bits_of(1.0, 0.0)},
        {"1." + zeros + "1", bits_of(1.0, 0.0)},
        {zeros + "2.5", bits_of(2.5, 0.0)},
        {"25" + zeros + "e-5000", bits_of(25.0, 0.0)},
        // 10^-5000 times a 5001-digit one: 1.
        {"1" + zeros + "e-5000", bits_of(1.0, 0.0)},
    };
    for (const Row& row : rows) {
        float128 v;
        const auto r = twin::from_chars(row.text.data(), row.text.data() + row.text.size(), v);
        EXPECT_EQ(r.ec, std::errc());
        EXPECT_EQ(r.ptr, row.text.data() + row.text.size());
        EXPECT_TRUE(matches(v.data, row.want)) << row.text.substr(0, 20);
    }
}

TEST(StringConstructor, WholeTextOrNan) {
    const struct {
        const char* text;
        Want want;
    } rows[] = {
        {"1.5", bits_of(1.5, 0.0)},
        {"0.1", bits_of(0x1.999999999999ap-4, -0x1.999999999999ap-58)},
        {"-inf", bits_of(-kInf, 0.0)},
        {"1e400", bits_of(kInf, 0.0)},  // out of range is read, as by strtod
        {"1.5x", qnan()},               // not wholly consumed
        {" 1.5", qnan()},
        {"", qnan()},
        {"abc", qnan()},
    };
    for (const auto& row : rows) EXPECT_TRUE(matches(float128(std::string_view(row.text)).data, row.want)) << row.text;
    const std::string with_nul("2\0", 2);
    EXPECT_TRUE(matches(float128(std::string_view(with_nul)).data, qnan()));
}

// ---------------------------------------------------------------------------
// to_chars
// ---------------------------------------------------------------------------

struct WriteCase {
    float128 x;
    int fmt;        // -2: the plain overload
    int precision;  // -1: none
    const char* want;
};

TEST(ToChars, FixedTexts) {
    const int G = int(kGen), S = int(kSci), F = int(kFix), H = int(kHex);
    const WriteCase cases[] = {
        // Shortest: the digits that read back, in the shorter form.
        {P(1.0), -2, -1, "1"},
        {float128("0.1"), -2, -1, "0.1"},
        {float128("-1e-300"), -2, -1, "-1e-300"},
        {P(1e20), -2, -1, "1e+20"},
        {P(123456.0), -2, -1, "123456"},
        {P(0.0), -2, -1, "0"},
        {P(-0.0), -2, -1, "-0"},
        {P(kInf), -2, -1, "inf"},
        {P(-kInf, 1.0), -2, -1, "-inf"},
        {P(_tandem_qnan()), -2, -1, "nan"},
        {P(-_tandem_qnan()), -2, -1, "-nan"},
        {P(1.0, _tandem_qnan()), -2, -1, "nan"},
        // A zero low part pins the value to within 2^-1075: every digit of
        // the binary64 0.1 is needed.
        {P(0.1), -2, -1, "0.1000000000000000055511151231257827021181583404541015625"},
        // An unnormalised pair prints its nearest double-double, 3.
        {P(1.0, 2.0), -2, -1, "3"},
        {P(123456.0), G, -1, "123456"},
        {P(1234567.0), G, -1, "1.234567e+06"},  // the %g rule with P = 6
        {P(0.0001), G, -1, "0.000100000000000000004792173602385929598312941379845142364501953125"},
        {float128("0.0001"), G, -1, "0.0001"},
        {float128("0.00001"), G, -1, "1e-05"},
        {P(1e20), F, -1, "100000000000000000000"},
        {float128("0.25"), S, -1, "2.5e-01"},
        // With a precision: printf of the exact value, ties to even.
        {P(2.5), F, 0, "2"},
        {P(3.5), F, 0, "4"},
        {P(0.125), F, 2, "0.12"},
        {P(0.375), F, 2, "0.38"},
        {P(2.5, 0x1p-80), F, 0, "3"},  // just above the tie
        {P(2.5, -0x1p-80), F, 0, "2"},
        {P(-2.25), S, 1, "-2.2e+00"},
        {P(9.5), S, 0, "1e+01"},
        {P(0.5), S, 0, "5e-01"},
        {P(1e20), S, 3, "1.000e+20"},
        {P(123456789.0), G, 4, "1.235e+08"},
        {P(0.0001), G, 6, "0.0001"},
        {P(100.0), G, 0, "1e+02"},
        {P(0.0), S, 2, "0.00e+00"},
        {P(-0.0), F, 1, "-0.0"},
        {P(1.0, 0x1p-60), F, 25, "1.0000000000000000008673617"},
        {P(1.0, -0x1p-60), G, 20, "0.99999999999999999913"},
        {P(1e300), S, -5, "1.000000e+300"},  // a negative precision means 6
        {P(0x1p-1074), S, 3, "4.941e-324"},
        {P(0x1p-1074), F, 3, "0.000"},
        // Hexadecimal: the exact value.
        {P(1.5), H, -1, "1.8p+0"},
        {P(1.0, 0x1p-60), H, -1, "1.000000000000001p+0"},
        {P(1.0, -0x1p-60), H, -1, "1.ffffffffffffffep-1"},
        {P(0x1p-1074), H, -1, "0.0000000000001p-1022"},
        {P(0.0), H, -1, "0p+0"},
        {P(-3.0), H, -1, "-1.8p+1"},
        {P(1.5), H, 0, "2p+0"},
        {P(1.0), H, 3, "1.000p+0"},
        {P(1.0, 0x1p-60), H, 14, "1.00000000000000p+0"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.want);
        const std::string got = text(c.x, c.fmt, c.precision);
        EXPECT_EQ(got, c.want);
        // Every buffer shorter than the text is refused, the exact size works.
        std::vector<char> buf(got.size());
        for (size_t n = 0; n <= got.size(); ++n) {
            char* first = buf.data();
            std::to_chars_result r;
            if (c.fmt == -2)
                r = twin::to_chars(first, first + n, c.x);
            else if (c.precision == -1)
                r = twin::to_chars(first, first + n, c.x, chars_format(c.fmt));
            else
                r = twin::to_chars(first, first + n, c.x, chars_format(c.fmt), c.precision);
            if (n < got.size()) {
                ASSERT_EQ(r.ec, std::errc::value_too_large) << n;
                ASSERT_EQ(r.ptr, first + n);
            } else {
                ASSERT_EQ(r.ec, std::errc());
                ASSERT_EQ(std::string(first, r.ptr), got);
            }
        }
    }
}

// The longest texts without a precision: a low part of 2^-1074 under the
// largest high part. Every digit from 10^308 down to 10^-324 is needed.
TEST(ToChars, LongestTexts) {
    const float128 top = P(-DBL_MAX, -0x1p-1074);
    const struct {
        float128 x;
        int fmt;
        size_t len;
    } rows[] = {
        {P(1.0, 0x1p-1074), -2, 326},
        {top, -2, 635},            // fixed: 309 + 1 + 324 and the sign
        {top, int(kFix), 635},
        {top, int(kSci), 640},     // 633 digits, the point, "e+308", the sign
        {top, int(kGen), 640},
        {top, int(kHex), 534},     // "-1." 525 hex digits "p+1023"
        {P(-0x1p-1074), int(kFix), 327},
    };
    for (const auto& row : rows) {
        const std::string s = text(row.x, row.fmt);
        EXPECT_EQ(s.size(), row.len) << row.fmt;
        float128 back;
        twin::from_chars(s.data(), s.data() + s.size(), back, row.fmt == int(kHex) ? kHex : kGen);
        // Equal up to the sign of a zero low part, which text does not carry.
        const double l = lo(back.data) == 0.0 ? 0.0 : lo(back.data);
        EXPECT_TRUE(matches(tandem_from_hi_lo(hi(back.data), l), bits_of(hi(row.x.data), lo(row.x.data))));
    }
}

// Just above 2^-1022 the low part is rounded on the subnormal grid and can
// land on ulp(hi)/2 with hi odd, so that hi + lo rounds away from hi. Such a
// pair is read from texts just below hi + lo, and its shortest text is one.
TEST(ToChars, PairsWithLowPartOnTheSubnormalGrid) {
    for (const char* t : {"50e-309", "54e-309", "-57e-309"}) {
        float128 x;
        twin::from_chars(t, t + std::strlen(t), x);
        const double h = hi(x.data), l = lo(x.data);
        EXPECT_NE(h + l, h) << t;
        EXPECT_EQ(std::fabs(l), 0x1p-1074) << t;
        const std::string s = text(x);
        float128 back;
        twin::from_chars(s.data(), s.data() + s.size(), back);
        EXPECT_TRUE(matches(back.data, bits_of(h, l))) << t << " -> " << s;
    }
}

// For a binary64 value (low part 0) the precision and hex forms are those of
// std::to_chars on the double.
TEST(ToChars, AgreesWithStdForDoubles) {
    std::mt19937_64 rng(3);
    const chars_format fmts[] = {kFix, kSci, kGen, kHex};
    for (int i = 0; i < 3000; ++i) {
        const uint64_t b = rng();
        const double d = from_bits(b);
        if (!std::isfinite(d) && (i & 1)) continue;
        for (chars_format f : fmts) {
            int prec = int(rng() % 45);
            if (f == kFix && std::fabs(d) < 1e-30) prec = int(rng() % 400);
            char want[1500], got[1500];
            auto w = std::to_chars(want, want + sizeof want, d, f, prec);
            auto g = twin::to_chars(got, got + sizeof got, P(d), f, prec);
            ASSERT_EQ(std::string(got, g.ptr), std::string(want, w.ptr)) << std::hexfloat << d << " " << prec;
            if (f == kHex) {
                w = std::to_chars(want, want + sizeof want, d, f);
                g = twin::to_chars(got, got + sizeof got, P(d), f);
                ASSERT_EQ(std::string(got, g.ptr), std::string(want, w.ptr)) << std::hexfloat << d;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

struct StreamCase {
    float128 x;
    std::ios_base::fmtflags flags;  // set on top of the defaults (dec, skipws)
    int precision;
    int width;
    char fill;
    const char* want;
};

TEST(Streams, Output) {
    using I = std::ios_base;
    const I::fmtflags none{}, fix = I::fixed, sci = I::scientific, hexf = I::fixed | I::scientific;
    const StreamCase cases[] = {
        {P(0.1), none, 6, 0, ' ', "0.1"},
        {P(0.1), none, 20, 0, ' ', "0.10000000000000000555"},
        {P(1.0, 0x1p-60), none, 25, 0, ' ', "1.000000000000000000867362"},
        {P(1e20), none, 6, 0, ' ', "1e+20"},
        {P(2.5), none, 0, 0, ' ', "2"},  // precision 0 is 1 digit; the tie goes to even
        {P(-0.0), none, 6, 0, ' ', "-0"},
        {P(1.5), I::showpoint, 6, 0, ' ', "1.50000"},
        {P(-2.25), fix, 3, 0, ' ', "-2.250"},
        {P(-2.25), sci, 1, 0, ' ', "-2.2e+00"},
        {P(1e20), sci | I::uppercase, 3, 0, ' ', "1.000E+20"},
        {P(1.5), I::showpos, 6, 0, ' ', "+1.5"},
        {P(1.5), none, 6, 10, '*', "*******1.5"},
        {P(1.5), I::left, 6, 10, '*', "1.5*******"},
        {P(-1.5), I::internal, 6, 10, '*', "-******1.5"},
        {P(1.5), hexf, 6, 0, ' ', "0x1.8p+0"},
        {P(1.5), hexf | I::uppercase, 6, 0, ' ', "0X1.8P+0"},
        {P(-1.5), hexf | I::internal, 6, 12, '0', "-0x0001.8p+0"},
        {P(kInf), none, 6, 0, ' ', "inf"},
        {P(-kInf), I::uppercase, 6, 6, ' ', "  -INF"},
        {P(_tandem_qnan()), fix, 2, 0, ' ', "nan"},
    };
    for (const StreamCase& c : cases) {
        std::ostringstream os;
        os.flags(os.flags() | c.flags);
        os.precision(c.precision);
        os.width(c.width);
        os.fill(c.fill);
        os << c.x << '|';
        EXPECT_EQ(os.str(), std::string(c.want) + "|");
        EXPECT_EQ(os.width(), 0);
    }
}

struct ReadStreamCase {
    const char* input;
    bool skipws;
    bool ok;
    Want want;       // when ok; otherwise the value stays (7, 0)
    int next;        // the next character left in the stream, or -1 at the end
};

TEST(Streams, Input) {
    const ReadStreamCase cases[] = {
        {"  1.5 rest", true, true, bits_of(1.5, 0.0), ' '},
        {"0.1", true, true, bits_of(0x1.999999999999ap-4, -0x1.999999999999ap-58), -1},
        {"1e+x", true, true, bits_of(1.0, 0.0), 'e'},  // "e+" is put back
        {"infinityx", true, true, bits_of(kInf, 0.0), 'x'},
        {"infix", true, true, bits_of(kInf, 0.0), 'i'},
        {"nan(1)2", true, true, qnan(), '2'},
        {"0x1p3", true, true, bits_of(0.0, 0.0), 'x'},
        {"-1e400", true, true, bits_of(-kInf, 0.0), -1},  // out of range is read
        {"-", true, false, {}, -1},
        {"+1", true, false, {}, '+'},
        {" 1", false, false, {}, ' '},
        {"", true, false, {}, -1},
        {"x", true, false, {}, 'x'},
    };
    for (const ReadStreamCase& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream is(c.input);
        if (!c.skipws) is >> std::noskipws;
        float128 v = P(7.0);
        is >> v;
        EXPECT_EQ(!is.fail(), c.ok);
        EXPECT_TRUE(matches(v.data, c.ok ? c.want : bits_of(7.0, 0.0)));
        is.clear();
        EXPECT_EQ(is.peek(), c.next < 0 ? std::char_traits<char>::eof() : c.next);
    }
}

TEST(Streams, Complex) {
    std::ostringstream os;
    os << twin::complex128(1.5, -2.0) << ' ' << std::setw(12) << twin::complex128(0.25, 3.0);
    EXPECT_EQ(os.str(), "(1.5,-2)     (0.25,3)");

    const struct {
        const char* input;
        bool ok;
        double re, im;
    } rows[] = {
        {"(1.5,-2)", true, 1.5, -2.0},
        {" ( 1 , 2 ) ", true, 1.0, 2.0},
        {"(4)", true, 4.0, 0.0},
        {"3", true, 3.0, 0.0},
        {"(1;2)", false, 7.0, 7.0},
        {"(1,2", false, 7.0, 7.0},
        {"(x,2)", false, 7.0, 7.0},
    };
    for (const auto& row : rows) {
        std::istringstream is(row.input);
        twin::complex128 z(7.0, 7.0);
        is >> z;
        EXPECT_EQ(!is.fail(), row.ok) << row.input;
        EXPECT_TRUE(matches(z.real().data, bits_of(row.re, 0.0))) << row.input;
        EXPECT_TRUE(matches(z.imag().data, bits_of(row.im, 0.0))) << row.input;
    }

    // What is written at full precision reads back.
    const twin::complex128 z(twin::pi, -twin::e);
    std::stringstream ss;
    ss << std::setprecision(40) << z;
    twin::complex128 back;
    ss >> back;
    EXPECT_TRUE(matches(back.real().data, bits_of(hi(twin::pi.data), lo(twin::pi.data))));
    EXPECT_TRUE(matches(back.imag().data, bits_of(-hi(twin::e.data), -lo(twin::e.data))));
}

}  // namespace
