// Exact text of float128 against an independent reference (GMP rationals
// rounded by MPFR, charconv_ref.h): round trips of random pairs over the
// whole exponent range, halfway cases, the decimal grid of powers of ten and
// their neighbours, and printf equivalence of the precision forms.
//
// The round-trip count is 5000 by default; the long run sets
// TANDEM_TEXT_ROUNDTRIPS (for example 1000000) in the environment.
#include <charconv>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "charconv_ref.h"
#include "tandem/float128.hpp"
#include "test_support.h"

using namespace tt;
using twin::float128;
using std::chars_format;

namespace {

float128 P(double h, double l = 0.0) { return float128(tandem_from_hi_lo(h, l)); }

struct Read {
    double h, l;
    std::errc ec;
    long used;
};

Read read(const std::string& s, chars_format fmt = chars_format::general) {
    float128 v(0.0);
    const auto r = twin::from_chars(s.data(), s.data() + s.size(), v, fmt);
    return {hi(v.data), lo(v.data), r.ec, long(r.ptr - s.data())};
}

// from_chars(text) against the reference value of the same text: bits,
// error code and the whole text consumed.
::testing::AssertionResult reads_as_reference(const std::string& text, chars_format fmt = chars_format::general) {
    Q q;
    if (!exact_value_of_text(text, fmt == chars_format::hex, q.v)) return ::testing::AssertionFailure() << "bad text " << text;
    double h, l;
    nearest_pair_ref(q.v, h, l);
    const bool range = (h == 0.0 && mpq_sgn(q.v) != 0) || std::isinf(h);
    if (h == 0.0) h = mpq_sgn(q.v) < 0 || (mpq_sgn(q.v) == 0 && text[0] == '-') ? -0.0 : 0.0;
    const Read r = read(text, fmt);
    const std::errc want_ec = range ? std::errc::result_out_of_range : std::errc();
    if (bits(r.h) == bits(h) && bits(r.l) == bits(l) && r.ec == want_ec && r.used == long(text.size()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << text.substr(0, 80) << (text.size() > 80 ? "..." : "") << ": got "
                                         << show(tandem_from_hi_lo(r.h, r.l)) << " ec " << int(r.ec) << " used "
                                         << r.used << ", want " << show(tandem_from_hi_lo(h, l));
}

// "<digits>e<exp>" for the dyadic rational q = num / 2^k: num * 5^k digits
// over 10^k. `extra` more zero digits are appended, and `nudge` (-1, 0, 1)
// is added to the last of them, so the text lies just below or above q.
std::string dyadic_text(const mpq_t q, int extra = 0, int nudge = 0) {
    mpz_t d, t;
    mpz_inits(d, t, nullptr);
    const unsigned long k = mpz_scan1(mpq_denref(q), 0);
    mpz_ui_pow_ui(t, 5, k);
    mpz_mul(d, mpq_numref(q), t);
    mpz_ui_pow_ui(t, 10, (unsigned long)extra);
    mpz_mul(d, d, t);
    if (nudge > 0) mpz_add_ui(d, d, 1);
    if (nudge < 0) mpz_sub_ui(d, d, 1);
    char* s = mpz_get_str(nullptr, 10, d);
    std::string out = std::string(s) + "e" + std::to_string(-long(k) - extra);
    void (*freefunc)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &freefunc);
    freefunc(s, std::strlen(s) + 1);
    mpz_clears(d, t, nullptr);
    return out;
}

// Random finite binary64 values: any sign and significand, the biased
// exponent uniform over [lo_field, hi_field] (0 gives subnormals).
double random_double(std::mt19937_64& rng, int lo_field, int hi_field) {
    const uint64_t field = uint64_t(lo_field) + rng() % uint64_t(hi_field - lo_field + 1);
    return from_bits((rng() & 0x800fffffffffffffull) | (field << 52));
}

// Random normalised pairs over the whole range: the low part is zero, anywhere
// below half an ulp of the high part (down to the subnormals), or within a
// factor of two of it.
float128 random_pair(std::mt19937_64& rng) {
    const double h = random_double(rng, 0, 2046);
    const int field = int((bits(h) >> 52) & 0x7ff);
    if (field < 55 || rng() % 5 == 0) return P(h);
    if (rng() % 2 == 0) return P(h, random_double(rng, 0, field - 54));
    const double l = _tandem_rounded(h * 0x1p-53 * (2.0 * std::ldexp(double(rng() >> 11), -53) - 1.0));
    const double s = h + l;
    return std::isinf(s) ? P(h) : P(s, l - (s - h));
}

std::string shortest(float128 x) {
    char buf[1200];
    const auto r = twin::to_chars(buf, buf + sizeof buf, x);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

// The significand digits (no leading or trailing zeros) and the exponent of
// the last digit, of a decimal text in fixed or scientific form.
void split_decimal(const std::string& s, std::string& digits, long& exp) {
    digits.clear();
    exp = 0;
    size_t i = s[0] == '-' ? 1 : 0;
    bool point = false;
    for (; i < s.size() && s[i] != 'e'; ++i) {
        if (s[i] == '.') {
            point = true;
            continue;
        }
        digits += s[i];
        if (point) --exp;
    }
    if (i < s.size()) exp += std::stol(s.substr(i + 1));
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exp;
    }
}

std::string add_to_digits(const std::string& digits, long delta) {
    mpz_t z;
    mpz_init_set_str(z, digits.c_str(), 10);
    if (delta >= 0)
        mpz_add_ui(z, z, (unsigned long)delta);
    else
        mpz_sub_ui(z, z, (unsigned long)-delta);
    char* s = mpz_get_str(nullptr, 10, z);
    std::string out(s);
    void (*freefunc)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &freefunc);
    freefunc(s, std::strlen(s) + 1);
    mpz_clear(z);
    return out;
}

bool reads_back(const std::string& text, float128 x) {
    const Read r = read(text);
    // The sign of a zero low part is not carried by text.
    return bits(r.h) == bits(hi(x.data)) && bits(r.l == 0.0 ? 0.0 : r.l) == bits(lo(x.data) == 0.0 ? 0.0 : lo(x.data));
}

// |text - x| compared with |other - x|, exactly.
int compare_distance(const std::string& text, const std::string& other, float128 x) {
    Q a, b, v, da, db;
    exact_value_of_text(text, false, a.v);
    exact_value_of_text(other, false, b.v);
    exact_value_of_pair(hi(x.data), lo(x.data), v.v);
    mpq_sub(da.v, a.v, v.v);
    mpq_sub(db.v, b.v, v.v);
    mpq_abs(da.v, da.v);
    mpq_abs(db.v, db.v);
    return mpq_cmp(da.v, db.v);
}

// ---------------------------------------------------------------------------

TEST(CharconvMpfr, RandomRoundTrips) {
    long count = 5000;
    if (const char* env = std::getenv("TANDEM_TEXT_ROUNDTRIPS")) count = std::atol(env);
    std::mt19937_64 rng(2026);
    size_t longest = 0, total_digits = 0;
    for (long i = 0; i < count; ++i) {
        const float128 x = random_pair(rng);
        const std::string s = shortest(x);
        ASSERT_TRUE(reads_back(s, x)) << s << " from " << show(x.data);
        longest = std::max(longest, s.size());

        // No text with one digit fewer reads back: neither neighbour of x at
        // that precision does (any other lies farther out).
        std::string digits;
        long exp;
        split_decimal(s, digits, exp);
        if (digits.empty()) continue;  // a zero
        total_digits += digits.size();
        const std::string sign = s[0] == '-' ? "-" : "";
        if (digits.size() >= 2) {
            const std::string down = digits.substr(0, digits.size() - 1);
            for (const std::string& c : {down, add_to_digits(down, 1)})
                ASSERT_FALSE(reads_back(sign + c + "e" + std::to_string(exp + 1), x)) << s;
        }
        // Of the texts of this length that read back, s is nearest to x,
        // and on a tie has the even last digit.
        const std::string me = sign + digits + "e" + std::to_string(exp);
        for (long delta : {-1L, 1L}) {
            const std::string other = sign + add_to_digits(digits, delta) + "e" + std::to_string(exp);
            if (add_to_digits(digits, delta).size() != digits.size() || !reads_back(other, x)) continue;
            const int c = compare_distance(me, other, x);
            ASSERT_TRUE(c < 0 || (c == 0 && (digits.back() - '0') % 2 == 0)) << s << " vs " << other;
        }

        // A decimal text of 1 to 45 digits near x reads as the reference says.
        Q v;
        exact_value_of_pair(hi(x.data), lo(x.data), v.v);
        mpfr_t m;
        mpfr_init2(m, 2200);
        mpfr_set_q(m, v.v, MPFR_RNDN);
        char buf[128];
        mpfr_snprintf(buf, sizeof buf, "%.*Re", int(rng() % 45), m);
        mpfr_clear(m);
        ASSERT_TRUE(reads_as_reference(buf));
    }
    std::printf("%ld round trips: longest shortest text %zu characters, %.1f digits on average\n", count,
                longest, double(total_digits) / double(count));
}

// Exact ties of h (halfway between two binary64 values) and of l (halfway
// between two neighbours of v - h), including the subnormal ones and the top
// of the range, each also nudged just below and just above by a far digit.
TEST(CharconvMpfr, HalfwayCases) {
    std::mt19937_64 rng(7);
    std::vector<std::string> texts;
    auto add_around = [&](const mpq_t q) {
        texts.push_back(dyadic_text(q));
        texts.push_back(dyadic_text(q, 3, -1));
        texts.push_back(dyadic_text(q, 3, 1));
    };
    Q q, t;
    for (int i = 0; i < 1500; ++i) {
        // v = h + ulp(h)/2: a tie of h.
        const double h = std::fabs(random_double(rng, i % 4 == 0 ? 0 : 1, 2046));
        mpq_set_d(q.v, h);
        mpq_set_d(t.v, h == DBL_MAX ? 0x1p971 : std::nextafter(h, __builtin_inf()) - h);
        mpq_div_2exp(t.v, t.v, 1);
        mpq_add(q.v, q.v, t.v);
        add_around(q.v);
        // v = h + l + ulp(l)/2: a tie of l.
        const float128 x = random_pair(rng);
        const double l = lo(x.data);
        if (l == 0.0) continue;
        exact_value_of_pair(hi(x.data), l, q.v);
        mpq_set_d(t.v, std::fabs(std::nextafter(l, 2 * l) - l));
        mpq_div_2exp(t.v, t.v, 1);
        mpq_add(q.v, q.v, t.v);
        add_around(q.v);
    }
    // Ties between subnormals, and around DBL_MAX + ulp/2 (rounds to inf).
    for (unsigned long k : {0ul, 1ul, 2ul, 3ul, 1ul << 30, (1ul << 52) - 1}) {
        mpq_set_ui(q.v, 2 * k + 1, 1);
        mpq_div_2exp(q.v, q.v, 1075);
        add_around(q.v);
    }
    mpq_set_d(q.v, DBL_MAX);
    mpq_set_d(t.v, 0x1p970);
    mpq_add(q.v, q.v, t.v);
    add_around(q.v);
    for (const std::string& s : texts) ASSERT_TRUE(reads_as_reference(s));
}

// For each e in [-340, 308] and d in [1, 40]: d nines times 10^(e-d), 10^e,
// and the d-digit 10...01 times 10^(e-d+1).
TEST(CharconvMpfr, DecimalGrid) {
    for (int e = -340; e <= 308; ++e) {
        ASSERT_TRUE(reads_as_reference("1e" + std::to_string(e)));
        for (int d = 1; d <= 40; ++d) {
            ASSERT_TRUE(reads_as_reference(std::string(size_t(d), '9') + "e" + std::to_string(e - d)));
            const std::string one_one = d == 1 ? "1" : "1" + std::string(size_t(d - 2), '0') + "1";
            ASSERT_TRUE(reads_as_reference(one_one + "e" + std::to_string(e - d + 1)));
        }
    }
}

// The precision forms print what printf prints for the exact value: MPFR's
// printf of hi + lo held exactly in 2200 bits, rounded to nearest (ties to
// even). Pairs: normalised ones and arbitrary finite bit patterns.
TEST(CharconvMpfr, PrintfEquivalence) {
    std::mt19937_64 rng(11);
    const struct {
        chars_format fmt;
        const char* spec;
    } forms[] = {{chars_format::scientific, "%.*Re"}, {chars_format::fixed, "%.*Rf"}, {chars_format::general, "%.*Rg"}};
    mpfr_t m;
    mpfr_init2(m, 2200);
    std::vector<char> want(4000), got(4000);
    for (int i = 0; i < 4000; ++i) {
        float128 x = random_pair(rng);
        if (i % 3 == 0) x = P(random_double(rng, 0, 2046), random_double(rng, 0, 2046));
        if (i % 7 == 0) x = P(std::ldexp(random_double(rng, 1023, 1023), int(rng() % 80) - 40));
        mpfr_set_d(m, hi(x.data), MPFR_RNDN);
        mpfr_add_d(m, m, lo(x.data), MPFR_RNDN);  // exact in 2200 bits
        for (const auto& f : forms) {
            int p = int(rng() % 42);
            const double mag = std::fabs(hi(x.data));
            if (f.fmt == chars_format::fixed && mag < 1e-10 && rng() % 2) p = 300 + int(rng() % 1200);
            if (f.fmt != chars_format::fixed && rng() % 8 == 0) p = int(rng() % 1100);
            if (f.fmt == chars_format::fixed && mag > 1e60) p = int(rng() % 4);
            const int n = mpfr_snprintf(want.data(), want.size(), f.spec, p, m);
            const auto r = twin::to_chars(got.data(), got.data() + got.size(), x, f.fmt, p);
            ASSERT_EQ(r.ec, std::errc());
            ASSERT_EQ(std::string(got.data(), r.ptr), std::string(want.data(), size_t(n)))
                << f.spec << " " << p << " " << show(x.data);
        }
    }
    mpfr_clear(m);
}

}  // namespace
