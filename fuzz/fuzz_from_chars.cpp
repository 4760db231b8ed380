// Fuzz target of twin::from_chars: byte 0 picks the format (general,
// scientific, fixed, hex), the other bytes are the text, in a heap block of
// exactly that size so that reading past it is an AddressSanitizer error.
//
// Checks: an invalid text leaves the value untouched and reports the first
// position; a stored pair is the canonical NaN, an infinity over +0.0, or a
// pair with |lo| <= ulp(hi)/2; the prefix read reads the same again; the value of a
// number equals the nearest double-double of the exact value of the text as
// GMP and MPFR compute it (charconv_ref.h); the string constructor and the
// stream operator (general format) agree with from_chars.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "charconv_ref.h"
#include "tandem/float128.hpp"

namespace {

uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

bool same(twin::float128 a, twin::float128 b) {
    double ah, al, bh, bl;
    a.extract(ah, al);
    b.extract(bh, bl);
    return bits(ah) == bits(bh) && bits(al) == bits(bl);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::chars_format fmts[] = {std::chars_format::general, std::chars_format::scientific,
                                      std::chars_format::fixed, std::chars_format::hex};
    const std::chars_format fmt = fmts[data[0] & 3];
    const size_t len = size - 1;
    char* text = static_cast<char*>(std::malloc(len ? len : 1));
    std::memcpy(text, data + 1, len);
    const char* last = text + len;

    const twin::float128 sentinel(tandem_from_hi_lo(7.0, 0x1p-60));
    twin::float128 v = sentinel;
    const auto r = twin::from_chars(text, last, v, fmt);
    if (r.ptr < text || r.ptr > last) std::abort();
    if (r.ec == std::errc::invalid_argument) {
        if (r.ptr != text || !same(v, sentinel)) std::abort();
    } else {
        if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) std::abort();
        double h, l;
        v.extract(h, l);
        if (h != h) {
            if (bits(h) != 0x7ff8000000000000ull || bits(l) != 0) std::abort();
        } else if (h - h != 0.0) {
            if (bits(l) != 0 || r.ec != std::errc::result_out_of_range) {
                // Only the words give an infinity without a range error.
                const char* p = text + (text[0] == '-');
                if (!(p < last && (*p | 0x20) == 'i') || bits(l) != 0) std::abort();
            }
        } else {
            // |l| <= ulp(h)/2 (equal only on a tie, which may leave h odd
            // when l is rounded on the subnormal grid).
            const double a = std::fabs(h);
            const double ulp = a == DBL_MAX ? 0x1p971 : std::nextafter(a, INFINITY) - a;
            if (std::fabs(l) > ulp / 2) std::abort();
        }
        // The prefix read reads the same again.
        twin::float128 again;
        const auto r2 = twin::from_chars(text, r.ptr, again, fmt);
        if (r2.ptr != r.ptr || r2.ec != r.ec || !same(again, v)) std::abort();

        // Differential check of numbers against the exact reference.
        const std::string s(text, size_t(r.ptr - text));
        const char c = s[s[0] == '-' ? 1 : 0];
        tt::Q q;
        if ((c == '.' || std::isxdigit(static_cast<unsigned char>(c))) &&
            tt::exact_value_of_text(s, fmt == std::chars_format::hex, q.v, 1500)) {
            double rh, rl;
            tt::nearest_pair_ref(q.v, rh, rl);
            const bool range = (rh == 0.0 && mpq_sgn(q.v) != 0) || rh - rh != 0.0;
            if (rh == 0.0 && s[0] == '-') rh = -0.0;
            if (rh == 0.0) rl = 0.0;  // a zero or an underflow is stored as (+-0, +0)
            if (bits(rh) != bits(h) || bits(rl) != bits(l)) std::abort();
            if (range != (r.ec == std::errc::result_out_of_range)) std::abort();
        }
    }

    // The constructor takes the value only when the whole text is read.
    const twin::float128 c{std::string_view(text, len)};
    const bool whole = fmt == std::chars_format::general && r.ec != std::errc::invalid_argument && r.ptr == last;
    if (fmt == std::chars_format::general) {
        double ch, cl;
        c.extract(ch, cl);
        if (whole ? !same(c, v) : (bits(ch) != 0x7ff8000000000000ull || bits(cl) != 0)) std::abort();
    }

    // The stream reads what from_chars reads after the white space.
    if (fmt == std::chars_format::general) {
        const char* p = text;
        while (p < last && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
        twin::float128 want = sentinel, got = sentinel;
        const auto rs = twin::from_chars(p, last, want);
        std::istringstream is(std::string(text, len));
        is >> got;
        if (!same(got, want)) std::abort();
        if (rs.ec == std::errc::invalid_argument) {
            if (!is.fail()) std::abort();
        } else {
            is.clear();
            if (is.tellg() != std::streamoff(rs.ptr - text)) std::abort();
        }
    }
    std::free(text);
    return 0;
}
