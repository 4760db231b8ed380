// text.cpp: TEMPORARY exact decimal text through Python integers (see
// text.h). Replace the bodies of text_shortest, text_general and text_parse
// with twin::to_chars / twin::from_chars once they exist; the Python code
// below then serves only ratio_to_ddouble.
#include "text.h"

#include <cmath>

namespace ddouble {
namespace {

const char* const kHelpers = R"PY(
import math, re, sys
from fractions import Fraction

def nearest(v):
    # (h, l): h = RN(v), l = RN(v - h). Python's int / int is correctly
    # rounded, so both roundings are exact ones; overflow of h gives (+-inf, +0).
    n, d = v.numerator, v.denominator
    try:
        h = n / d
    except OverflowError:
        return (math.inf if n > 0 else -math.inf, 0.0)
    r = v - Fraction(h)
    return (h, r.numerator / r.denominator)

def _int(digits):
    # int() of a long digit string without the interpreter's length limit.
    m = 0
    for k in range(0, len(digits), 4000):
        chunk = digits[k:k + 4000]
        m = m * 10 ** len(chunk) + int(chunk)
    return m

def _exp10(n, d):
    # floor(log10(n/d)) for n, d > 0.
    e = (n.bit_length() - d.bit_length()) * 30103 // 100000
    while (n * 10 ** -e < d) if e < 0 else (n < d * 10 ** e):
        e -= 1
    while (n * 10 ** (-e - 1) >= d) if e + 1 < 0 else (n >= d * 10 ** (e + 1)):
        e += 1
    return e

def _scaled(n, d, e, p):
    # (num, den) of n/d * 10^(p-1-e).
    s = p - 1 - e
    return (n * 10 ** s, d) if s >= 0 else (n, d * 10 ** -s)

def _layout(neg, digits, e, style):
    # digits: significant digits without trailing zeros, value d.ddd * 10^e.
    sign = '-' if neg else ''
    sci = digits[0] + ('.' + digits[1:] if len(digits) > 1 else '') + \
        ('e-%02d' % -e if e < 0 else 'e+%02d' % e)
    if e >= 0:
        fix = digits + '0' * (e + 1 - len(digits)) if len(digits) <= e + 1 \
            else digits[:e + 1] + '.' + digits[e + 1:]
    else:
        fix = '0.' + '0' * (-e - 1) + digits
    if style == 'shortest':
        return sign + (fix if len(fix) <= len(sci) else sci)
    return sign + (sci if style == 'e' else fix)

def _operand(hi, lo):
    # (text, None) for NaN, infinities and zeros; else (None, (v, |v| as
    # n/d, its decimal exponent)).
    if math.isnan(hi):
        return 'nan', None
    if math.isinf(hi):
        return ('inf' if hi > 0 else '-inf'), None
    v = Fraction(hi) + Fraction(lo)
    if v == 0:
        return ('-0' if math.copysign(1.0, hi) < 0 else '0'), None
    av = abs(v)
    n, d = av.numerator, av.denominator
    return None, (v, n, d, _exp10(n, d))

def shortest(hi, lo):
    text, parts = _operand(hi, lo)
    if text is not None:
        return text
    v, n, d, e = parts
    target = nearest(v)
    neg = v < 0
    av = -v if neg else v

    def attempt(p):
        # The candidates of p significant digits on either side of the value;
        # the nearer one that reads back, or None.
        num, den = _scaled(n, d, e, p)
        qf, r = divmod(num, den)
        best = None
        for q in ((qf,) if r == 0 else (qf, qf + 1)):
            k = e - p + 1
            c = Fraction(q * 10 ** k) if k >= 0 else Fraction(q, 10 ** -k)
            if nearest(-c if neg else c) != target:
                continue
            dist = abs(c - av)
            if best is None or dist < best[1]:
                best = (q, dist)
        return None if best is None else (best[0], p)

    found = None
    for p in range(1, 41):
        found = attempt(p)
        if found:
            break
    if not found:
        # Reading back is monotone in p (a finer grid has a candidate on the
        # side of any longer one, nearer the value): bisect.
        lo_p, hi_p = 40, 1600
        while not attempt(hi_p):
            hi_p *= 2
        while hi_p - lo_p > 1:
            mid = (lo_p + hi_p) // 2
            if attempt(mid):
                hi_p = mid
            else:
                lo_p = mid
        found = attempt(hi_p)
    q, p = found
    ee = e
    if q == 10 ** p:
        ee += 1
    digits = str(q).rstrip('0') or '0'
    return _layout(neg, digits, ee, 'shortest')

def general(hi, lo, prec):
    text, parts = _operand(hi, lo)
    if text is not None:
        return text
    v, n, d, e = parts
    neg = v < 0
    num, den = _scaled(n, d, e, prec)
    q, r = divmod(num, den)
    if 2 * r > den or (2 * r == den and q & 1):
        q += 1
    if q == 10 ** prec:
        q //= 10
        e += 1
    digits = str(q).rstrip('0') or '0'
    return _layout(neg, digits, e, 'f' if -4 <= e < prec else 'e')

_NUMBER = re.compile(r'\s*([+-]?)(?:(inf|infinity|nan)|(?=\.?\d)(\d(?:_?\d)*)?'
                     r'(?:\.(\d(?:_?\d)*)?)?(?:[eE]([+-]?\d(?:_?\d)*))?)\s*\Z',
                     re.IGNORECASE)

def parse(text):
    if isinstance(text, (bytes, bytearray)):
        text = text.decode('ascii', 'strict')
    m = _NUMBER.match(text)
    if m is None:
        raise ValueError('could not convert string to ddouble: %r' % (text,))
    sign, word, ip, fp, ex = m.groups()
    neg = sign == '-'
    if word:
        if word.lower() == 'nan':
            return (math.nan, 0.0)
        return (-math.inf if neg else math.inf, 0.0)
    ip = (ip or '').replace('_', '')
    fp = (fp or '').replace('_', '')
    digits = (ip + fp).lstrip('0')
    if not digits:
        return (-0.0 if neg else 0.0, 0.0)
    mant = _int(digits)
    e = int((ex or '0').replace('_', '')) - len(fp)
    mag = len(digits) + e  # 10^(mag-1) <= value < 10^mag
    if mag > 400:
        return (-math.inf if neg else math.inf, 0.0)
    if mag < -400:
        z = -0.0 if neg else 0.0
        return (z, z)
    v = Fraction(mant * 10 ** e) if e >= 0 else Fraction(mant, 10 ** -e)
    return nearest(-v if neg else v)

def formatted(hi, lo, spec):
    # format() of the exact value: Decimal holds hi + lo exactly (at a
    # precision wide enough for any pair) and formats it with ties to even.
    if not (math.isfinite(hi) and math.isfinite(lo)):
        return format(hi + lo, spec)
    from decimal import Decimal, Context
    v = Context(prec=1200).add(Decimal(hi), Decimal(lo))
    return format(v, spec)

def from_ratio(x):
    try:
        n, d = x.as_integer_ratio()
    except (OverflowError, ValueError):
        f = float(x)
        if math.isnan(f):
            return (math.nan, 0.0)
        if math.isinf(f):
            return (f, 0.0)
        raise
    if n == 0:
        return (math.copysign(0.0, float(x)), 0.0)
    return nearest(Fraction(n, d))
)PY";

PyObject* g_shortest = nullptr;
PyObject* g_general = nullptr;
PyObject* g_parse = nullptr;
PyObject* g_from_ratio = nullptr;
PyObject* g_formatted = nullptr;

// A (hi, lo) tuple of floats returned by a helper, as a pair.
int pair_from_tuple(PyObject* t, tandem* out) {
    if (t == nullptr) return -1;
    double hi = PyFloat_AsDouble(PyTuple_GET_ITEM(t, 0));
    double lo = PyFloat_AsDouble(PyTuple_GET_ITEM(t, 1));
    Py_DECREF(t);
    if (PyErr_Occurred()) return -1;
    // The helpers' NaN is float('nan'); the special value of the library is
    // exactly 0x7ff8000000000000 with a +0.0 low part.
    if (std::isnan(hi)) hi = _tandem_qnan();
    *out = tandem_from_hi_lo(hi, lo);
    return 0;
}

PyObject* call_pair(PyObject* fn, tandem x, PyObject* extra = nullptr) {
    return extra ? PyObject_CallFunction(fn, "ddO", _tandem_hi(x), _tandem_lo(x), extra)
                 : PyObject_CallFunction(fn, "dd", _tandem_hi(x), _tandem_lo(x));
}

}  // namespace

int init_text() {
    PyObject* globals = PyDict_New();
    if (!globals) return -1;
    if (PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) < 0) {
        Py_DECREF(globals);
        return -1;
    }
    PyObject* r = PyRun_String(kHelpers, Py_file_input, globals, globals);
    if (!r) {
        Py_DECREF(globals);
        return -1;
    }
    Py_DECREF(r);
    g_shortest = PyDict_GetItemString(globals, "shortest");
    g_general = PyDict_GetItemString(globals, "general");
    g_parse = PyDict_GetItemString(globals, "parse");
    g_from_ratio = PyDict_GetItemString(globals, "from_ratio");
    g_formatted = PyDict_GetItemString(globals, "formatted");
    Py_XINCREF(g_formatted);
    Py_XINCREF(g_shortest);
    Py_XINCREF(g_general);
    Py_XINCREF(g_parse);
    Py_XINCREF(g_from_ratio);
    Py_DECREF(globals);
    return 0;
}

PyObject* text_shortest(tandem x) { return call_pair(g_shortest, x); }

PyObject* text_general(tandem x, int digits) {
    PyObject* p = PyLong_FromLong(digits);
    if (!p) return nullptr;
    PyObject* r = call_pair(g_general, x, p);
    Py_DECREF(p);
    return r;
}

PyObject* text_format(tandem x, PyObject* spec) { return call_pair(g_formatted, x, spec); }

int text_parse(PyObject* text, tandem* out) {
    return pair_from_tuple(PyObject_CallOneArg(g_parse, text), out);
}

int ratio_to_ddouble(PyObject* obj, tandem* out) {
    return pair_from_tuple(PyObject_CallOneArg(g_from_ratio, obj), out);
}

}  // namespace ddouble
