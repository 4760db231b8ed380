// tandem_io.cpp: the exported decimal and byte conversions.
//
// Decimal digits are produced by repeated multiplication by ten in
// double-double arithmetic and truncated (the last digit is never rounded);
// decimal text is read as 18-digit integer chunks and fraction digits weighted
// by repeated division by ten, with the decimal exponent applied last from the
// binary64 powers-of-ten tables. The steps are fixed, so the texts and values
// are fixed bit for bit.
#include "tandem/tandem_io.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The floor of hi + lo for a normalised pair: floor(hi), one less when hi is
// itself an integer and a negative low part pulls the value below it.
double pair_floor(double hi, double lo) {
    double f = std::floor(hi);
    if (f == hi && lo < 0) f -= 1.0;
    return f;
}

// The digit loop: m (at most 59) decimal digits of frac, which is in [0, 1)
// for a normalised input, written to out followed by a NUL. Each digit is the
// floor of the whole double-double 10*frac (a high part that is an integer
// over a negative low part belongs to the digit below) and is clamped to
// 0..9 before it is subtracted, so that an unnormalised or non-finite frac
// still yields digits; a NaN digit counts as 0, so no NaN ever reaches the
// conversion to a character.
void extract_digits(tandem frac, int m, char* out) {
    const tandem ten = tandem_from_double(10.0);
    for (int i = 0; i < m; ++i) {
        frac = tandem_mul(frac, ten);
        double f_hi, f_lo;
        _tandem_extract_internal(frac, &f_hi, &f_lo);
        double digit = pair_floor(f_hi, f_lo);
        if (digit < 0 || std::isnan(digit))
            digit = 0;
        else if (digit > 9)
            digit = 9;
        out[i] = static_cast<char>('0' + static_cast<int>(digit));
        frac = tandem_sub(frac, tandem_from_double(digit));
    }
    out[m] = '\0';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text of an integral binary64 as "%.0f" writes it, into out (room for
// 64 characters and the NUL); returns its length. The common case, a value
// in [0, 1e15) that is not -0.0, is converted by hand (exact: below 2^53);
// every other value goes through snprintf.
int format_integral(double v, char* out) {
    if (v >= 0.0 && v < 0x1.c6bf526340000p+49 && !std::signbit(v)) {  // 1e15
        uint64_t u = static_cast<uint64_t>(v);
        char rev[20];
        int n = 0;
        do {
            rev[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        for (int i = 0; i < n; ++i) out[i] = rev[n - 1 - i];
        out[n] = '\0';
        return n;
    }
    int n = std::snprintf(out, 64, "%.0f", v);
    return n < 63 ? n : 63;
}

// Appends the NUL-terminated text s at text[len]; returns the new length.
int append(char* text, int len, const char* s) {
    while (*s != '\0') text[len++] = *s++;
    return len;
}

// Copies text (len characters) into buf as snprintf(buf, buf_size, "%s")
// would: at most buf_size - 1 characters, then the NUL.
void copy_out(char* buf, size_t buf_size, const char* text, int len) {
    size_t n = static_cast<size_t>(len) < buf_size - 1 ? static_cast<size_t>(len) : buf_size - 1;
    std::memcpy(buf, text, n);
    buf[n] = '\0';
}

// The weights 10^-k of the first fraction digits, each the one before
// divided by ten in double-double: exactly the values the parser's digit
// loop forms one division at a time, computed once.
constexpr int kFracWeights = 80;
const tandem* frac_weights() {
    static const struct Weights {
        tandem w[kFracWeights + 1];
        Weights() {
            w[0] = tandem_from_double(1.0);
            for (int k = 1; k <= kFracWeights; ++k)
                w[k] = tandem_div(w[k - 1], tandem_from_double(10.0));
        }
    } table;
    return table.w;
}

// The scaling constants by bit pattern, checked against the compiler's own
// correctly rounded reading of the decimal text.
static_assert(0x1.658e3ab795204p+830 == 1e250, "1e250");
static_assert(0x1.6e93f5da2824cp-831 == 1e-250, "1e-250");
static_assert(0x1.7e43c8800759cp+996 == 1e300, "1e300");
static_assert(0x1.bc16d674ec8p+59 == 1e18, "1e18");
static_assert(0x1.c6bf526340000p+49 == 1e15, "1e15");
static_assert(0x1.a36e2eb1c432dp-14 == 1e-4, "1e-4");

}  // namespace

extern "C" {

void tandem_to_string_prec(char* buf, size_t buf_size, tandem x, int digits) {
    if (buf == nullptr || buf_size == 0) return;
    const int n = digits < 1 ? 1 : (digits > 60 ? 60 : digits);

    double hi, lo;
    _tandem_extract_internal(x, &hi, &lo);
    if (std::isnan(hi)) {
        std::snprintf(buf, buf_size, "nan");
        return;
    }
    if (_tandem_is_inf(hi)) {
        std::snprintf(buf, buf_size, hi < 0 ? "-inf" : "inf");
        return;
    }
    // A non-finite low part under a finite high part makes the value itself
    // non-finite; its text is that of the binary64 sum ("nan" for a NaN low
    // part, the infinity of the low part otherwise).
    if (!std::isfinite(lo)) {
        double sum = hi + lo;
        std::snprintf(buf, buf_size, std::isnan(sum) ? "nan" : (sum < 0 ? "-inf" : "inf"));
        return;
    }

    // The digits are those of |x|. A zero high part of either sign is not
    // negative by itself; (-0.0, +0.0) keeps its sign through the "%.0f" of
    // floor(-0.0) below.
    const bool is_neg = hi < 0 || (hi == 0 && lo < 0);
    if (is_neg) {
        x = tandem_sub(tandem_from_double(0.0), x);
        _tandem_extract_internal(x, &hi, &lo);
        // Only an unnormalised pair whose parts add up beyond DBL_MAX gets here.
        if (_tandem_is_inf(hi)) {
            std::snprintf(buf, buf_size, "-inf");
            return;
        }
    }
    const char* sign = is_neg ? "-" : "";
    const double int_part = pair_floor(hi, lo);
    const double hi_abs = std::fabs(hi);

    // frac_buf holds at most 59 digits and its NUL; text is the whole result
    // before it is cut to buf_size.
    char frac_buf[128];
    char text[256];
    int len = 0;

    // The high part alone chooses the form: scientific from 1e15 on and below
    // 1e-4, plain in between and for zero.
    const double sci_above = 0x1.c6bf526340000p+49;  // 1e15, exact
    const double sci_below = 0x1.a36e2eb1c432dp-14;  // 1e-4, nearest binary64
    if (hi_abs > 0 && (hi_abs >= sci_above || hi_abs < sci_below)) {
        // Scientific form. log10 of a finite nonzero binary64 lies within
        // [-324, 309], so the conversion to int is exact and in range.
        int exp_val = static_cast<int>(std::floor(std::log10(hi_abs)));
        int shift_exp = -exp_val;
        tandem scaled_x = x;
        // Bring the remaining power inside the tables (subnormal and huge
        // inputs need up to 10^324 and 10^-308).
        if (shift_exp > 250) {
            scaled_x = tandem_mul(scaled_x, tandem_from_double(0x1.658e3ab795204p+830));  // 1e250
            shift_exp -= 250;
        } else if (shift_exp < -250) {
            scaled_x = tandem_mul(scaled_x, tandem_from_double(0x1.6e93f5da2824cp-831));  // 1e-250
            shift_exp += 250;
        }
        scaled_x = tandem_mul(scaled_x, _tandem_pow10_int(shift_exp));
        // log10 may be one off near a power of ten; one correction step on the
        // high part puts the leading digit in 1..9.
        double s_hi, s_lo;
        _tandem_extract_internal(scaled_x, &s_hi, &s_lo);
        if (std::fabs(s_hi) >= 10.0) {
            scaled_x = tandem_div(scaled_x, tandem_from_double(10.0));
            exp_val += 1;
        } else if (std::fabs(s_hi) < 1.0) {
            scaled_x = tandem_mul(scaled_x, tandem_from_double(10.0));
            exp_val -= 1;
        }
        _tandem_extract_internal(scaled_x, &s_hi, &s_lo);
        const double s_int_part = pair_floor(s_hi, s_lo);
        // One digit for a normalised value; an unnormalised pair can leave a
        // long integer here, which the bounded write cuts at 63 characters.
        char s_int_buf[64];
        format_integral(s_int_part, s_int_buf);
        const tandem frac = tandem_sub(scaled_x, tandem_from_double(s_int_part));
        extract_digits(frac, n - 1, frac_buf);
        // "%s%s.%se%+d": |exp_val| <= 330.
        len = append(text, len, sign);
        len = append(text, len, s_int_buf);
        text[len++] = '.';
        len = append(text, len, frac_buf);
        text[len++] = 'e';
        text[len++] = exp_val < 0 ? '-' : '+';
        char exp_buf[16];
        format_integral(static_cast<double>(exp_val < 0 ? -exp_val : exp_val), exp_buf);
        len = append(text, len, exp_buf);
        copy_out(buf, buf_size, text, len);
        return;
    }

    // Plain form: |hi| < 1e15, so the integer part has at most 15 digits.
    char int_buf[128];
    const int int_len = format_integral(int_part, int_buf);
    const int int_digits = int_part == 0 ? 1 : int_len;
    const tandem frac = tandem_sub(x, tandem_from_double(int_part));
    const int frac_digits = n - int_digits < 0 ? 0 : n - int_digits;
    extract_digits(frac, frac_digits, frac_buf);
    // "%s%s" or "%s%s.%s".
    len = append(text, len, sign);
    len = append(text, len, int_buf);
    if (n - int_digits >= 1) {
        text[len++] = '.';
        len = append(text, len, frac_buf);
    }
    copy_out(buf, buf_size, text, len);
}

void tandem_to_string(char* buf, size_t buf_size, tandem x) {
    tandem_to_string_prec(buf, buf_size, x, 32);
}

void tandem_print(tandem x) {
    char buf[128];
    tandem_to_string(buf, sizeof buf, x);
    std::puts(buf);
}

tandem tandem_from_string(const char* str) {
    tandem res = tandem_from_hi_lo(0.0, 0.0);
    if (str == nullptr) return res;
    const char* p = str;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;

    bool is_neg = false;
    if (*p == '-') {
        is_neg = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    if (_tandem_strncasecmp3(p, "nan") == 0) return tandem_from_hi_lo(_tandem_qnan(), 0.0);
    if (_tandem_strncasecmp3(p, "inf") == 0)
        return tandem_from_hi_lo(is_neg ? -__builtin_inf() : __builtin_inf(), 0.0);

    // Integer digits in chunks of 18: below 10^18 < 2^64 the chunk is exact in
    // the 64-bit accumulator; it is rounded to binary64 when converted.
    const tandem chunk_scale = tandem_from_double(0x1.bc16d674ec8p+59);  // 1e18, exact
    uint64_t accum = 0;
    int digits = 0;
    for (; is_digit(*p); ++p) {
        accum = accum * 10 + static_cast<uint64_t>(*p - '0');
        if (++digits == 18) {
            res = tandem_add(tandem_mul(res, chunk_scale),
                             tandem_from_double(static_cast<double>(accum)));
            accum = 0;
            digits = 0;
        }
    }
    if (digits > 0)
        res = tandem_add(tandem_mul(res, _tandem_pow10_int(digits)),
                         tandem_from_double(static_cast<double>(accum)));

    // Fraction digits, the k-th weighted by 10^-k in double-double.
    if (*p == '.') {
        ++p;
        const tandem ten = tandem_from_double(10.0);
        const tandem* weights = frac_weights();
        tandem frac_mult = tandem_from_double(1.0);
        for (int k = 1; is_digit(*p); ++p, ++k) {
            frac_mult = k <= kFracWeights ? weights[k] : tandem_div(frac_mult, ten);
            res = tandem_add(res, tandem_mul(frac_mult, tandem_from_double(*p - '0')));
        }
    }

    // Exponent: the magnitude stops growing at six digits (anything beyond
    // 10^308 overflows or underflows anyway), so it stays within an int; the
    // power is applied in steps of 10^300 and then one row of the tables.
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool exp_neg = false;
        if (*p == '-') {
            exp_neg = true;
            ++p;
        } else if (*p == '+') {
            ++p;
        }
        int exp_val = 0;
        for (; is_digit(*p); ++p)
            if (exp_val < 100000) exp_val = exp_val * 10 + (*p - '0');
        const tandem big = tandem_from_double(0x1.7e43c8800759cp+996);  // 1e300
        int e = exp_val;
        if (exp_neg) {
            for (; e > 300; e -= 300) res = tandem_div(res, big);
            res = tandem_div(res, _tandem_pow10_int(e));
        } else {
            for (; e > 300; e -= 300) res = tandem_mul(res, big);
            res = tandem_mul(res, _tandem_pow10_int(e));
        }
    }

    if (is_neg) res = tandem_sub(tandem_from_double(0.0), res);
    return res;
}

void tandem_to_bytes(uint8_t* out, tandem x) {
    if (out == nullptr) return;
    // Lane 0 (high) at the lower address, both little-endian: the in-memory
    // layout of the vector itself.
    _mm_storeu_pd(reinterpret_cast<double*>(out), x);
}

tandem tandem_from_bytes(const uint8_t* in) {
    if (in == nullptr) return tandem_from_hi_lo(0.0, 0.0);
    return _mm_loadu_pd(reinterpret_cast<const double*>(in));
}

}  // extern "C"
