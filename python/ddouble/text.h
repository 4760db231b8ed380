// text.h: decimal text of ddouble values, and the exact conversion of
// rationals.
//
// Every text conversion of the dtype (str, repr, array printing, the string
// casts, parsing) goes through these functions and nowhere else.
//
// TEMPORARY: until the library's exact conversions twin::to_chars and
// twin::from_chars are available, the bodies in text.cpp compute the same
// results with exact integer and Fraction arithmetic in Python. They are
// correct but slow (tens of microseconds per value); switching to the C++
// conversions touches text.cpp only.
#pragma once

#include "common.h"

namespace ddouble {

// Loads the Python helpers. 0, or -1 with an error.
int init_text();

// The shortest text that reads back to the nearest double-double of the
// exact value hi + lo; among texts of equal length the one nearest the exact
// value. Fixed or scientific notation, whichever is shorter (fixed on a tie),
// as std::to_chars without a format: "0.1", "1e+22", "-0", "inf", "nan".
PyObject* text_shortest(tandem x);

// The exact value rounded to `digits` significant digits, ties to even,
// in printf's "%.*g" form (trailing zeros removed).
PyObject* text_general(tandem x, int digits);

// format(v, spec) of the exact value v = hi + lo, with the format language of
// Python's Decimal (fill, align, sign, width, grouping, precision; types e, f,
// g, %), rounded ties to even. Non-finite values format as float does.
PyObject* text_format(tandem x, PyObject* spec);

// Reads what Python's float() reads (surrounding whitespace, a sign,
// underscores between digits, inf, infinity, nan in any case) as the nearest
// double-double of the decimal value. The whole text must be consumed;
// ValueError otherwise. str or bytes. 0, or -1 with an error.
int text_parse(PyObject* text, tandem* out);

// The nearest double-double of a number with as_integer_ratio() (Fraction,
// Decimal, numpy.longdouble, ...); infinities and NaN of objects that have
// them map to (+-inf, +0) and (NaN, +0). 0, or -1 with an error.
int ratio_to_ddouble(PyObject* obj, tandem* out);

}  // namespace ddouble
