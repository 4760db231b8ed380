// charconv.hpp: exact decimal and hexadecimal text of twin::float128, in the
// manner of C++17 <charconv>, and the stream operators of float128 and
// complex128 built on it. Compiled code (src/float128_charconv.cpp): the
// exact big-integer arithmetic behind these functions stays out of the
// inline headers. float128.hpp and complex128.hpp include this header.
//
// Terms. The exact value of a pair (hi, lo) is the real number hi + lo. The
// nearest double-double of a real v is (h, l) with h = RN(v) and
// l = RN(v - h), both rounded once from the exact real (RN: binary64 round to
// nearest, ties to even), subnormal parts included; an h beyond the binary64
// range gives (+-inf, +0.0). These functions are unrelated to
// tandem_to_string / tandem_from_string, which keep their own, inexact rules.
#pragma once

#include <charconv>
#include <iosfwd>
#include <system_error>

#include "float128.hpp"

namespace twin {

class complex128;

// ---------------------------------------------------------------------------
// Writing. Each overload writes into [first, last), appends no NUL, and
// returns {end of text, errc()}; when the text does not fit it returns
// {last, errc::value_too_large} and the contents of [first, last) are
// unspecified. A high part that is NaN gives "nan" ("-nan" with its sign bit
// set), infinite gives "inf" or "-inf"; a NaN or infinite low part under a
// finite high part also gives "nan". A zero exact value is "-0..." only when
// hi is -0.0.
// ---------------------------------------------------------------------------

// The shortest text that from_chars reads back to the pair, in the fixed or
// the scientific form, whichever is shorter (fixed on a tie). For a pair that
// is not normalised (hi != RN(hi + lo)) it is the shortest text of the
// nearest double-double of hi + lo, which is what reads back. Among the
// candidates of that length it takes the one nearest to hi + lo, the one with
// an even last digit on a tie. The sign of a zero low part and NaN payloads
// do not survive a round trip.
//
// Length: ordinary pairs need 31 to 34 significant digits, but the low part
// may lie far below the high part, and every digit down to it counts. The
// set of reals read as a pair is never narrower than 2^-1075 (half the low
// part's rounding interval at worst), which exceeds 10^-324, so no digit
// below 10^-324 is ever needed, but all above may be. (1, 2^-1074) takes 326 characters
// ("1.000...0005"), (-DBL_MAX, -2^-1074) 635. A pair whose low part is zero
// pins the value to within 2^-1075, so its text is the exact binary64 value
// (0.1 gives "0.1000000000000000055511151231257827021181583404541015625").
// Longest texts, sign included: 635 characters for this overload and for
// chars_format::fixed, 640 for ::scientific and ::general, 534 for ::hex.
std::to_chars_result to_chars(char* first, char* last, float128 x);

// The shortest text in one form: chars_format::fixed ("%f" style),
// ::scientific ("%e" style, at least two exponent digits), ::general (the
// "%g" rule with P = 6, as std::to_chars applies it: scientific when the
// decimal exponent is below -4 or at least 6), or ::hex: the exact value of
// hi + lo in hexadecimal, "1.<hex digits>p<exponent>" without "0x" and
// without trailing zeros ("0.<digits>p-1022" below 2^-1022, as for a
// subnormal double; "0p+0" for zero). With lo = 0 the hex text is that of
// std::to_chars(hi, chars_format::hex). Shortest fixed texts of huge or tiny
// values are long: up to 309 integer digits or 324 fraction digits.
std::to_chars_result to_chars(char* first, char* last, float128 x, std::chars_format fmt);

// Exactly what printf("%.*f" / "%.*e" / "%.*g", precision, v) prints for the
// exact value v = hi + lo, rounded once to nearest with ties to even (the
// digits of hi + lo are computed exactly, however many there are). With
// chars_format::hex: the exact hex value rounded to `precision` hex digits
// after the point, ties to even ("%.*a" without "0x"). A negative precision
// means 6, as an omitted precision does in printf; for hex it means the exact
// value. The text can be long: "%.*f" of a value near DBL_MAX has 309 integer
// digits before the `precision` fraction digits.
std::to_chars_result to_chars(char* first, char* last, float128 x, std::chars_format fmt,
                              int precision);

// ---------------------------------------------------------------------------
// Reading.
// ---------------------------------------------------------------------------

// Reads [first, last) with the grammar of std::from_chars: an optional '-'
// (no '+', no leading white space), then "inf", "infinity", "nan" or
// "nan(<letters, digits, _>)" in any letter case, or a number: decimal digits
// with an optional point and, by fmt, an exponent "e[+-]digits" (general:
// optional; scientific: required; fixed: not read), or with
// chars_format::hex, hexadecimal digits with an optional point and an
// optional binary exponent "p[+-]digits" (no "0x" prefix). Any number of
// digits is accepted; the value is exact however long the text is.
//
// On success stores the nearest double-double of the value read and returns
// {end of the text read, errc()}. NaN is stored as (0x7ff8000000000000, +0.0)
// whatever the sign written, infinity as (+-inf, +0.0), a zero as
// (+-0.0, +0.0).
//
// When nothing matches: {first, errc::invalid_argument}, value untouched.
//
// errc::result_out_of_range: h overflows, or the text is nonzero and h is
// zero. Then the value IS stored, as strtod does: (+-inf, +0.0) or
// (+-0.0, +0.0), and ptr is the end of the text read. This deliberately
// differs from std::from_chars, which leaves the value untouched.
std::from_chars_result from_chars(const char* first, const char* last, float128& value,
                                  std::chars_format fmt = std::chars_format::general);

// ---------------------------------------------------------------------------
// Streams (the "C" locale's characters: '.' as the point, no grouping).
// ---------------------------------------------------------------------------

// Writes x with the stream's precision through the exact formatter:
// std::fixed as "%.*f", std::scientific as "%.*e", the default notation as
// "%.*g" (precision 0 counts as 1), all exactly rounded; std::hexfloat as
// "0x" and the exact hex value. Honours width and fill with left, right and
// internal adjustment (internal pads after the sign and "0x"), showpos,
// showpoint ('#' of printf) and uppercase. The width is reset to 0.
std::ostream& operator<<(std::ostream& os, float128 x);

// Skips white space when skipws is set, then takes characters while they
// can still begin a text from_chars accepts (general format), and reads the
// longest prefix that from_chars accepts; the characters after that prefix
// are put back. On failure (no number there, or a character that cannot be
// put back) it sets failbit and leaves x unchanged. An out-of-range text is
// not a failure: x gets the +-inf or +-0 that from_chars stores. Reaching the
// end of the input sets eofbit.
std::istream& operator>>(std::istream& is, float128& x);

// "(re,im)", each part formatted as above with the stream's flags and
// precision; the width applies to the whole text, as for std::complex.
std::ostream& operator<<(std::ostream& os, const complex128& z);

// Reads "(re,im)", "(re)" or "re" as std::complex does; on failure sets
// failbit and leaves z unchanged.
std::istream& operator>>(std::istream& is, complex128& z);

}  // namespace twin
