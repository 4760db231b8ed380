// Fuzz target of twin::to_chars. Input layout (missing bytes are zero):
// bytes 0-7 hi, 8-15 lo (any bit patterns), byte 16 the form (low 3 bits:
// plain, general, scientific, fixed, hex; bit 3: with a precision), bytes
// 17-18 the precision (int16, negative ones included), bytes 19-20 the
// buffer size (0 to 2047), written into a heap block of exactly that size.
//
// Checks: the text is the same in any buffer that holds it, a shorter buffer
// gives value_too_large; shortest and hex texts of a finite pair read back
// to the pair itself when normalised, else to the nearest double-double of
// hi + lo; precision forms equal MPFR's printf of the
// exact value hi + lo.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "charconv_ref.h"
#include "tandem/float128.hpp"

namespace {

uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

std::to_chars_result write(char* first, char* last, twin::float128 x, int form, bool with_prec, int prec) {
    const std::chars_format fmts[] = {std::chars_format::general, std::chars_format::general,
                                      std::chars_format::scientific, std::chars_format::fixed,
                                      std::chars_format::hex};
    if (form == 0) return twin::to_chars(first, last, x);
    if (!with_prec) return twin::to_chars(first, last, x, fmts[form]);
    return twin::to_chars(first, last, x, fmts[form], prec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t in[21] = {0};
    std::memcpy(in, data, size < sizeof in ? size : sizeof in);
    double hi, lo;
    int16_t prec;
    uint16_t raw_size;
    std::memcpy(&hi, in, 8);
    std::memcpy(&lo, in + 8, 8);
    std::memcpy(&prec, in + 17, 2);
    std::memcpy(&raw_size, in + 19, 2);
    const int form = (in[16] & 7) % 5;
    const bool with_prec = form != 0 && (in[16] & 8) != 0;
    const size_t buf_size = raw_size % 2048;
    const twin::float128 x(tandem_from_hi_lo(hi, lo));

    // The whole text: "%.32767f" of a value near DBL_MAX is the longest.
    static std::vector<char> full(40000);
    const auto rf = write(full.data(), full.data() + full.size(), x, form, with_prec, prec);
    if (rf.ec != std::errc()) std::abort();
    const std::string text(full.data(), rf.ptr);

    char* buf = static_cast<char*>(std::malloc(buf_size ? buf_size : 1));
    const auto rb = write(buf, buf + buf_size, x, form, with_prec, prec);
    if (buf_size < text.size()) {
        if (rb.ec != std::errc::value_too_large || rb.ptr != buf + buf_size) std::abort();
    } else if (rb.ec != std::errc() || std::string(buf, rb.ptr) != text) {
        std::abort();
    }
    std::free(buf);

    const bool finite = hi - hi == 0.0 && lo - lo == 0.0;
    if (!finite) {
        if (text.find("nan") == std::string::npos && text.find("inf") == std::string::npos) std::abort();
        return 0;
    }
    tt::Q q;
    tt::exact_value_of_pair(hi, lo, q.v);
    if (!with_prec || form == 4) {
        // Shortest and hex texts read back to the nearest double-double of
        // hi + lo (the pair itself when normalised), unless that overflows.
        double rh, rl;
        tt::nearest_pair_ref(q.v, rh, rl);
        if (rh - rh != 0.0) return 0;
        if (with_prec && prec >= 0) return 0;  // a rounded hex text
        twin::float128 back;
        const std::chars_format f = form == 4 ? std::chars_format::hex : std::chars_format::general;
        const auto r = twin::from_chars(text.data(), text.data() + text.size(), back, f);
        double bh, bl;
        back.extract(bh, bl);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size()) std::abort();
        if (rh == 0.0) rh = text[0] == '-' ? -0.0 : 0.0;
        // The pair itself when some text reads as it (normalised pairs and
        // what from_chars produces), else the nearest double-double.
        // Text does not carry the sign of a zero low part.
        if (bl == 0.0) bl = 0.0;
        if (rl == 0.0) rl = 0.0;
        const bool itself = bits(bh) == bits(hi) && bits(bl) == bits(lo == 0.0 ? 0.0 : lo);
        if (!itself && (bits(bh) != bits(rh) || bits(bl) != bits(rl))) std::abort();
        if (!itself && hi + lo == hi && std::fabs(lo) < std::fabs(hi) * 0x1p-53) std::abort();
    } else if (prec <= 400) {
        // printf of the exact value, which 2200 bits hold.
        static const char* spec[] = {"", "%.*Rg", "%.*Re", "%.*Rf", ""};
        mpfr_t m;
        mpfr_init2(m, 2200);
        mpfr_set_q(m, q.v, MPFR_RNDN);
        if (mpfr_zero_p(m) && std::signbit(hi) && hi == 0.0) mpfr_neg(m, m, MPFR_RNDN);
        static std::vector<char> want(40000);
        const int n = mpfr_snprintf(want.data(), want.size(), spec[form], prec < 0 ? 6 : int(prec), m);
        mpfr_clear(m);
        if (std::string(want.data(), size_t(n)) != text) std::abort();
    }
    return 0;
}
