// charconv_ref.h: an independent reference for exact text conversion. A text
// is turned into an exact GMP rational by a parser of its own, and the
// nearest double-double is rounded from that rational by MPFR in the binary64
// format (53 bits, exponent range and subnormals of binary64). Shared by the
// C++ tests and the fuzz targets.
#pragma once

#include <gmp.h>
#include <mpfr.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace tt {

// An exact rational that frees itself.
struct Q {
    mpq_t v;
    Q() { mpq_init(v); }
    ~Q() { mpq_clear(v); }
    Q(const Q&) = delete;
    Q& operator=(const Q&) = delete;
};

// RN(q) in binary64, ties to even, subnormals and overflow to infinity
// included: MPFR rounds once to 53 bits within binary64's exponent range,
// then re-rounds the subnormal ones correctly (mpfr_subnormalize).
inline double rn_double(const mpq_t q) {
    const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t x;
    mpfr_init2(x, 53);
    const int t = mpfr_set_q(x, q, MPFR_RNDN);
    mpfr_subnormalize(x, t, MPFR_RNDN);
    const double d = mpfr_get_d(x, MPFR_RNDN);
    mpfr_clear(x);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return d;
}

// The nearest double-double of q: h = RN(q), l = RN(q - h); (+-inf, +0.0)
// when h overflows. A difference that is exactly zero gives l = +0.0; one
// that rounds to zero keeps its sign.
inline void nearest_pair_ref(const mpq_t q, double& h, double& l) {
    h = rn_double(q);
    l = 0.0;
    if (h - h != 0.0) return;  // infinite
    Q hq, r;
    mpq_set_d(hq.v, h);
    mpq_sub(r.v, q, hq.v);
    l = rn_double(r.v);
}

// The exact value of a number text of the std::from_chars grammar (no
// words; the caller has checked the syntax): decimal digits with an optional
// point and "e<int>", or with hex = true hexadecimal digits and "p<int>".
// Returns false (q untouched) when |exponent| > limit, where exact
// arithmetic would be pointless.
inline bool exact_value_of_text(const std::string& text, bool hex, mpq_t q, long limit = 4000) {
    size_t i = 0;
    bool neg = false;
    if (i < text.size() && text[i] == '-') {
        neg = true;
        ++i;
    }
    std::string digits;
    long scale = 0;  // digits after the point
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            point = true;
        } else if (hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
            if (point) ++scale;
        } else {
            break;
        }
    }
    long exp = 0;
    if (i < text.size()) {
        const std::string e = text.substr(i + 1);
        if (e.size() > 12) return false;
        exp = std::strtol(e.c_str(), nullptr, 10);
    }
    const int base = hex ? 16 : 10;
    // value = digits * base^-scale * (10 or 2)^exp
    long p10 = hex ? 0 : exp - scale;
    long p2 = hex ? exp - 4 * scale : 0;
    if (p10 > limit || p10 < -limit || p2 > 4 * limit || p2 < -4 * limit) return false;
    mpz_t num, den, t;
    mpz_inits(num, den, t, nullptr);
    mpz_set_str(num, digits.empty() ? "0" : digits.c_str(), base);
    mpz_set_ui(den, 1);
    if (p10 > 0) {
        mpz_ui_pow_ui(t, 10, (unsigned long)p10);
        mpz_mul(num, num, t);
    } else if (p10 < 0) {
        mpz_ui_pow_ui(den, 10, (unsigned long)-p10);
    }
    if (p2 > 0)
        mpz_mul_2exp(num, num, (mp_bitcnt_t)p2);
    else if (p2 < 0)
        mpz_mul_2exp(den, den, (mp_bitcnt_t)-p2);
    if (neg) mpz_neg(num, num);
    mpq_set_num(q, num);
    mpq_set_den(q, den);
    mpq_canonicalize(q);
    mpz_clears(num, den, t, nullptr);
    return true;
}

// The exact value hi + lo.
inline void exact_value_of_pair(double hi, double lo, mpq_t q) {
    Q l;
    mpq_set_d(q, hi);
    mpq_set_d(l.v, lo);
    mpq_add(q, q, l.v);
}

}  // namespace tt
