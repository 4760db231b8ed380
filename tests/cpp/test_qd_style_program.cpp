// A program as a user switching from QD's dd_real writes it: the classic
// test computations of QD (Machin's and Salamin-Brent's pi, the series for e
// and log 2) in plain float128 code with double and integer operands mixed
// in, loops stopped by numeric_limits, and binary scaling. Each result is
// checked against the stored, correctly rounded constant in units of 2^-106
// and against the known leading digits. The program reads its constants
// from a stream, prints with a chosen number of digits, and uses the
// functions a QD user finds in dd_real (sqr, npwr, nroot, sincos, sincosh,
// log10).
#include <limits>
#include <sstream>
#include <string>

#include "tandem/float128.hpp"
#include "test_support.h"

using twin::float128;

namespace {

using limits = std::numeric_limits<float128>;

// |x - ref| / |ref| in units of 2^-106.
double rel_err(float128 x, float128 ref) {
    return static_cast<double>(twin::abs((x - ref) / ref)) * 0x1p106;
}

// arctan(1/n) by its Taylor series: sum of (-1)^k / ((2k + 1) n^(2k + 1)).
float128 arctan_inverse(int n) {
    const int n2 = n * n;
    float128 power = float128(1.0) / n;  // 1 / n^(2k + 1)
    float128 sum = power;
    for (int k = 1; power > limits::epsilon() * limits::epsilon(); ++k) {
        power /= n2;
        const float128 term = power / (2 * k + 1);
        sum = (k % 2 != 0) ? sum - term : sum + term;
    }
    return sum;
}

// pi = 16 arctan(1/5) - 4 arctan(1/239).
float128 machin_pi() { return 16 * arctan_inverse(5) - 4 * arctan_inverse(239); }

// Salamin-Brent: the arithmetic-geometric mean of 1 and 1/sqrt(2) with the
// running sum of 2^k (a_k^2 - b_k^2); quadratic convergence.
float128 salamin_brent_pi() {
    float128 a = 1.0;
    float128 b = twin::sqrt(float128(0.5));
    float128 s = 0.5;
    float128 m = 1.0;
    float128 p = 2 * a * a / s;
    for (int iter = 0; iter < 20; ++iter) {
        m *= 2;
        const float128 a_next = 0.5 * (a + b);
        const float128 b_square = a * b;
        s -= m * (a_next * a_next - b_square);
        a = a_next;
        b = twin::sqrt(b_square);
        const float128 previous = p;
        p = 2 * a * a / s;
        if (twin::abs(p - previous) < 64 * limits::epsilon()) break;
    }
    return p;
}

// e = sum of 1/k!, until the term drops below epsilon.
float128 series_e() {
    float128 sum = 1.0;
    float128 term = 1.0;
    for (int k = 1; term > limits::epsilon() * 0.01; ++k) {
        term /= k;
        sum += term;
    }
    return sum;
}

// log 2 = sum of 1 / (k 2^k), the powers of two by exact scaling.
float128 series_log2() {
    float128 sum = 0.0;
    float128 power = 0.5;
    for (int k = 1; power > limits::epsilon() * 0.01; ++k) {
        sum += power / k;
        power = twin::ldexp(power, -1);
    }
    return sum;
}

}  // namespace

TEST(QdStyleProgram, KnownConstants) {
    struct Case {
        const char* name;
        float128 got, ref;
        double bound;  // units of 2^-106, relative: the measured error, rounded up
        const char* digits;
    };
    const Case table[] = {
        {"Machin pi", machin_pi(), twin::pi, 1, "3.14159265358979323846264338327"},
        {"Salamin-Brent pi", salamin_brent_pi(), twin::pi, 20, "3.14159265358979323846264338327"},
        {"series e", series_e(), twin::e, 2, "2.71828182845904523536028747135"},
        {"series log 2", series_log2(), twin::ln2, 3, "0.693147180559945309417232121458"},
    };
    for (const Case& c : table) {
        const double err = rel_err(c.got, c.ref);
        EXPECT_LE(err, c.bound) << c.name;
        // The first 30 significant digits, one short of digits10 so that
        // the error bound cannot carry into the last one compared.
        const std::string text = c.got.to_string();
        const std::string want = c.digits;
        EXPECT_EQ(text.substr(0, want.size()), want) << c.name << ": " << text;
        // The binary64 view of the result is the binary64 constant.
        EXPECT_EQ(static_cast<double>(c.got), static_cast<double>(c.ref)) << c.name;
    }
}

TEST(QdStyleProgram, MixedOperandsReadLikeFormulas) {
    // 2 pi r with an integer and a double in the formula, against the same
    // formula on float128 operands.
    const float128 r = twin::sqrt(float128(2.0));
    EXPECT_TRUE(2 * twin::pi * r == float128(2.0) * twin::pi * r);
    EXPECT_TRUE(0.5 < twin::ln2 && twin::ln2 < 1);
    // frexp and ldexp take a value apart and together again.
    int e = 0;
    const float128 m = twin::frexp(twin::pi * 1000, &e);
    EXPECT_EQ(e, 12);
    EXPECT_TRUE(twin::ldexp(m, e) == twin::pi * 1000);
    // ln 10 and log10(e) are reciprocal to within the pair's precision.
    EXPECT_LE(rel_err(twin::ln10 * twin::log10e, float128(1.0)), 4.0);
}

TEST(QdStyleProgram, StreamsAndTheFunctionsQdUsersExpect) {
    // Forty digits read from a stream give the nearest double-double, which
    // for these constants is the stored, correctly rounded pair.
    std::istringstream in("  3.141592653589793238462643383279502884197\n"
                          "2.718281828459045235360287471352662497757 0.1");
    float128 pi_read, e_read, tenth;
    in >> pi_read >> e_read >> tenth;
    ASSERT_FALSE(in.fail());
    EXPECT_TRUE(pi_read == twin::pi && e_read == twin::e);
    EXPECT_TRUE(tenth == float128(1) / 10);  // the quotient 1/10 happens to be the nearest pair

    // Printed with 32 significant digits in scientific notation.
    std::ostringstream out;
    out.precision(31);
    out << std::scientific << twin::pi << ' ' << -twin::e;
    EXPECT_EQ(out.str(), "3.1415926535897932384626433832795e+00 -2.7182818284590452353602874713527e+00");

    // The functions of dd_real under their tandem names, each against an
    // identity whose two sides agree to a few units of 2^-106.
    struct Check {
        const char* what;
        float128 got, want;
        double bound;
    };
    float128 s, c, sh, ch;
    twin::sincos(twin::pi / 6, s, c);
    twin::sinhcosh(float128(0.75), sh, ch);
    const Check checks[] = {
        {"sqr(sqrt2)", twin::sqr(twin::sqrt2), float128(2), 8},
        {"pown(sqrt2, 10)", twin::pown(twin::sqrt2, 10), float128(32), 40},
        {"pown(2, -3)", twin::pown(float128(2), -3), float128(0.125), 0},
        {"nroot(32, 5)", twin::nroot(float128(32), 5), float128(2), 8},
        {"cbrt(-27)", twin::cbrt(float128(-27)), float128(-3), 8},
        {"sin(pi/6)", s, float128(0.5), 8},
        {"sin^2 + cos^2", s * s + c * c, float128(1), 8},
        {"cosh^2 - sinh^2", ch * ch - sh * sh, float128(1), 16},
        {"log10(1000)", twin::log10(float128(1000)), float128(3), 8},
        {"log1p(expm1(x))", twin::log1p(twin::expm1(float128(1) / 3)), float128(1) / 3, 16},
        {"hypot(3, 4)", twin::hypot(float128(3), float128(4)), float128(5), 4},
        {"nearbyint(2.5)", twin::nearbyint(float128(2.5)), float128(2), 0},
    };
    for (const Check& k : checks) EXPECT_LE(rel_err(k.got, k.want), k.bound) << k.what;
}
