// text.h: decimal text of ddouble values, and the exact conversion of
// rationals.
//
// Every text conversion of the dtype (str, repr, array printing, the string
// casts, parsing) goes through these functions and nowhere else. Shortest
// text, "%g" text and parsing are the library's exact conversions
// twin::to_chars and twin::from_chars.
#pragma once

#include "common.h"

namespace ddouble {

// Loads the Python helpers of text_format and ratio_to_ddouble. 0, or -1
// with an error.
int init_text();

// The shortest text that reads back to the nearest double-double of the
// exact value hi + lo; among texts of equal length the one nearest the exact
// value, the one with the even last digit when two are equally near. Fixed or scientific notation, whichever is shorter (fixed on a tie),
// as std::to_chars without a format: "0.1", "1e+22", "-0", "inf", "nan".
// Every NaN is "nan"; a zero exact value is "-0" when hi has its sign bit
// set, also for hi != 0 with lo == -hi.
PyObject* text_shortest(tandem x);

// The exact value rounded to `digits` significant digits, ties to even,
// in printf's "%.*g" form (trailing zeros removed).
PyObject* text_general(tandem x, int digits);

// format(v, spec) of the exact value v = hi + lo, with the format language of
// Python's Decimal (fill, align, sign, width, grouping, precision; types e, f,
// g, %), rounded ties to even. Non-finite values format as float does.
// This one goes through Decimal on purpose: hi + lo is exact in a Decimal of
// 1200 digits, and Decimal's own __format__ is the reference for this
// language (fill, alignment, grouping, '%', its default precision rules);
// to_chars gives only the digits, and redoing the layout in C++
// would be a second implementation of that language to keep in step.
// Formatting is not on any array path, so its speed matters little.
PyObject* text_format(tandem x, PyObject* spec);

// Reads what Python's float() reads (surrounding whitespace, a sign,
// underscores between digits, inf, infinity, nan in any case) as the nearest
// double-double of the decimal value. The whole text must be consumed;
// ValueError otherwise. str or bytes (ASCII). A value beyond the range gives
// (+-inf, +0.0); a nonzero value whose high part underflows gives both parts
// zeros of its sign. 0, or -1 with an error.
int text_parse(PyObject* text, tandem* out);

// The nearest double-double of a number with as_integer_ratio() (Fraction,
// Decimal, numpy.longdouble, ...); infinities and NaN of objects that have
// them map to (+-inf, +0) and (NaN, +0). 0, or -1 with an error.
int ratio_to_ddouble(PyObject* obj, tandem* out);

}  // namespace ddouble
