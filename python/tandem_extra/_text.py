"""Text of ddouble values: format(x, spec), array printing, format_float_*.

Every digit comes from the compiled primitive ``_to_chars``, which computes
the digits of the exact value hi + lo and rounds once, ties to even; this
module only lays them out. Three layouts live here:

- ``_format_spec``: Python's float format mini-language (fill, align, sign,
  ``z``, ``#``, ``0``, width, grouping, precision, types e E f F g G n % and
  none), with double-double digits.
- ``format_float_positional`` / ``format_float_scientific``: NumPy's
  functions of the same names (Dragon4's options: unique, precision,
  min_digits, trim, sign, padding), for ddouble.
- ``_DDoubleFormat``: NumPy's float array formatter for ddouble arrays, which
  makes print(a), str(a), repr(a) and np.array2string follow
  np.set_printoptions (precision, floatmode, suppress, sign, nanstr, infstr).

"Unique" digits of a ddouble are those of repr(x): the shortest text that
reads back exactly when it has at most 34 significant digits, else the value
to 34 digits (reads back within 2^-106 |x|).
"""
import re
from fractions import Fraction

import numpy as np

from ._dtype import _to_chars, ddouble

_DTYPE = np.dtype(ddouble)

# ---------------------------------------------------------------------------
# Digits
# ---------------------------------------------------------------------------


def _split_sci(text):
    """'-1.2300e+05' -> (negative, digits '12300', exponent 5)."""
    mant, _, exp = text.partition("e")
    neg = mant.startswith("-")
    return neg, mant.lstrip("-").replace(".", ""), int(exp)


def _fixed_from_digits(digits, exp):
    """Digits d1 d2 ... of d1.d2... x 10^exp as (integer part, fraction)."""
    if exp >= 0:
        if len(digits) <= exp + 1:
            return digits + "0" * (exp + 1 - len(digits)), ""
        return digits[: exp + 1], digits[exp + 1:]
    return "0", "0" * (-exp - 1) + digits


def _split_fixed(text):
    neg = text.startswith("-")
    ip, _, fp = text.lstrip("-").partition(".")
    return neg, ip, fp


def _nonfinite(x):
    t = _to_chars(x, "shortest")
    return t if t in ("nan", "inf", "-inf") else None


# ---------------------------------------------------------------------------
# format(x, spec)
# ---------------------------------------------------------------------------

_SPEC = re.compile(
    r"(?:(?P<fill>.)?(?P<align>[<>=^]))?(?P<sign>[-+ ])?(?P<z>z)?(?P<alt>\#)?"
    r"(?P<zero>0)?(?P<width>\d+)?(?P<grouping>[,_])?(?:\.(?P<prec>\d+))?(?P<type>[eEfFgGn%])?\Z",
    re.DOTALL,
)


def _group(intpart, sep, min_width=0):
    """Integer digits with `sep` every three digits; zero-padded first (with
    separators among the zeros) until the text is at least min_width long."""
    digits = intpart
    while True:
        head = len(digits) % 3 or 3
        parts = [digits[:head]] + [digits[i:i + 3] for i in range(head, len(digits), 3)]
        text = sep.join(parts)
        if len(text) >= min_width:
            return text
        digits = "0" + digits


def _general(x, p, alt, none_type):
    """The 'g' layout (none_type: the layout of no type with a precision)."""
    p = max(p, 1)
    neg, digits, exp = _split_sci(_to_chars(x, "e", p - 1))
    limit = p - 1 if none_type else p
    if -4 <= exp < limit:
        body = _to_chars(x, "f", p - 1 - exp)
        if not alt:
            if "." in body:
                body = body.rstrip("0")
            if body.endswith("."):
                body = body + "0" if none_type else body[:-1]
        elif "." not in body:
            body += "."
        return body
    body = _to_chars(x, "e", p - 1)
    mant, _, e = body.partition("e")
    if not alt and "." in mant:
        mant = mant.rstrip("0").rstrip(".")
    elif alt and "." not in mant:
        mant += "."
    return mant + "e" + e


def _format_spec(x, spec):
    """format(x, spec) for a ddouble x and a non-empty spec."""
    m = _SPEC.match(spec)
    if m is None:
        raise ValueError(f"Invalid format specifier '{spec}' for object of type 'ddouble'")
    fill, align, sign = m["fill"], m["align"], m["sign"] or "-"
    alt, ftype = bool(m["alt"]), m["type"]
    width = int(m["width"]) if m["width"] else 0
    prec = int(m["prec"]) if m["prec"] is not None else None
    grouping = m["grouping"]
    zero_flag = bool(m["zero"])
    if ftype == "n" and grouping:
        raise ValueError("Cannot specify ',' with 'n'.")
    if zero_flag and fill is None:
        fill = "0"
        if align is None:
            align = "="
    fill = fill or " "
    align = align or ">"

    special = _nonfinite(x)
    if special is not None:
        neg = special.startswith("-")
        body = special.lstrip("-")
        if ftype in ("E", "F", "G"):
            body = body.upper()
        if ftype == "%":
            body += "%"
    else:
        t = ftype
        if t in (None, "n"):
            t = "g" if t == "n" else None
        if t in ("e", "E"):
            p = 6 if prec is None else prec
            body = _to_chars(x, "e", p)
            if alt and p == 0:
                body = body.replace("e", ".e")
        elif t in ("f", "F"):
            p = 6 if prec is None else prec
            body = _to_chars(x, "f", p)
            if alt and p == 0:
                body += "."
        elif t == "%":
            # x * 100 exactly: the fixed text with two more digits, its point
            # moved two places right.
            p = 6 if prec is None else prec
            neg0, ip, fp = _split_fixed(_to_chars(x, "f", p + 2))
            ip = (ip + fp[:2]).lstrip("0") or "0"
            body = ("-" if neg0 else "") + ip + ("." + fp[2:] if p or alt else "") + "%"
        elif t in ("g", "G"):
            body = _general(x, 6 if prec is None else prec, alt, False)
        elif prec is None:
            body = str(x)
        else:
            body = _general(x, prec, alt, True)
        if t in ("E", "F", "G"):
            body = body.upper()
        neg = body.startswith("-")
        body = body.lstrip("-")
        if neg and m["z"] and not any(c in "123456789" for c in body.split("e")[0].split("E")[0]):
            neg = False
    sign_text = "-" if neg else ("+" if sign == "+" else (" " if sign == " " else ""))

    if grouping and special is None:
        ip = ""
        i = 0
        while i < len(body) and body[i].isdigit():
            i += 1
        ip, rest = body[:i], body[i:]
        min_width = 0
        if zero_flag and align == "=" and fill == "0":
            min_width = width - len(sign_text) - len(rest)
        body = _group(ip, grouping, min_width) + rest
    elif zero_flag and grouping and special is None:
        pass
    n = len(sign_text) + len(body)
    pad = max(width - n, 0)
    if align == "<":
        return sign_text + body + fill * pad
    if align == ">":
        return fill * pad + sign_text + body
    if align == "^":
        return fill * (pad // 2) + sign_text + body + fill * (pad - pad // 2)
    return sign_text + fill * pad + body


# ---------------------------------------------------------------------------
# NumPy's Dragon4 options, for ddouble
# ---------------------------------------------------------------------------


def _trim(ip, fp, trim):
    if trim == "k":
        return ip + "." + fp
    fp = fp.rstrip("0")
    if fp:
        return ip + "." + fp
    return {".": ip + ".", "0": ip + ".0", "-": ip}[trim]


def _rounded_up(text, x):
    """Whether the rounded text lies above |x|. Dragon4 cut at a precision
    keeps the digits it generated (trailing zeros included) when it rounds
    down, and drops the zeros a carry leaves when it rounds up (0.10001 to
    three places is '0.100', 0.19999 is '0.2'); so does this module."""
    v = Fraction(x.hi) + Fraction(x.lo)
    return Fraction(text.lstrip("-")) > abs(v)


def _check(precision, unique, trim):
    if trim not in ("k", ".", "0", "-"):
        raise ValueError("trim must be one of 'k', '.', '0', '-'")
    if precision is not None and precision < 0:
        raise ValueError("precision must be >= 0")
    if not unique and precision is None:
        raise ValueError("precision must be given if unique is False")


def format_float_positional(x, precision=None, unique=True, fractional=True, trim="k",
                            sign=False, pad_left=None, pad_right=None, min_digits=None):
    """numpy.format_float_positional for a ddouble value (anything ddouble()
    accepts), with the digits of the exact value. With unique=True the digits
    are those of repr(x), cut at `precision` (fraction digits, or
    significant digits if fractional=False) and rounded from the exact value;
    min_digits adds exactly rounded digits."""
    _check(precision, unique, trim)
    x = ddouble(x)
    special = _nonfinite(x)
    if special is not None:
        text = ("+" + special) if sign and special != "-inf" else special
        return text
    if unique:
        neg, digits, exp = _split_sci(_to_chars(x, "readable_e"))
        digits = digits.rstrip("0") or "0"
        ip, fp = _fixed_from_digits(digits, exp)
        if precision is not None:
            if fractional and len(fp) > precision:
                text = _to_chars(x, "f", precision)
                neg, ip, fp = _split_fixed(text)
                if _rounded_up(text, x):
                    fp = fp.rstrip("0")
            elif not fractional and len(digits) > max(precision, 1):
                text = _to_chars(x, "e", max(precision, 1) - 1)
                neg, d2, e2 = _split_sci(text)
                if _rounded_up(text, x):
                    d2 = d2.rstrip("0") or "0"
                ip, fp = _fixed_from_digits(d2, e2)
        if min_digits is not None:
            if fractional and len(fp) < min_digits:
                neg, ip, fp = _split_fixed(_to_chars(x, "f", min_digits))
            elif not fractional:
                sig = len((ip + fp).lstrip("0"))
                if sig < min_digits:
                    neg, d2, e2 = _split_sci(_to_chars(x, "e", min_digits - 1))
                    ip, fp = _fixed_from_digits(d2, e2)
    else:
        if fractional:
            neg, ip, fp = _split_fixed(_to_chars(x, "f", precision))
        else:
            neg, d2, e2 = _split_sci(_to_chars(x, "e", max(precision, 1) - 1))
            ip, fp = _fixed_from_digits(d2, e2)
        if min_digits is not None and len(fp) < min_digits:
            fp += "0" * (min_digits - len(fp))
    ip = ("-" if neg else ("+" if sign else "")) + ip
    text = _trim(ip, fp, trim)
    head, dot, tail = text.partition(".")
    if pad_left is not None:
        head = head.rjust(pad_left)
    if pad_right is not None:
        tail = tail.ljust(pad_right)
        if not dot and pad_right > 0:
            dot = " "
    return head + dot + tail


def format_float_scientific(x, precision=None, unique=True, trim="k", sign=False,
                            pad_left=None, exp_digits=None, min_digits=None):
    """numpy.format_float_scientific for a ddouble value, with the digits of
    the exact value (unique digits: those of repr(x)); the exponent has at
    least exp_digits digits (2 when omitted)."""
    _check(precision, unique, trim)
    x = ddouble(x)
    special = _nonfinite(x)
    if special is not None:
        return ("+" + special) if sign and special != "-inf" else special
    if unique:
        neg, digits, exp = _split_sci(_to_chars(x, "readable_e"))
        digits = digits.rstrip("0") or "0"
        if precision is not None and len(digits) - 1 > precision:
            text = _to_chars(x, "e", precision)
            neg, digits, exp = _split_sci(text)
            if _rounded_up(text, x):
                digits = digits.rstrip("0") or "0"
        if min_digits is not None and len(digits) - 1 < min_digits:
            neg, digits, exp = _split_sci(_to_chars(x, "e", min_digits))
    else:
        neg, digits, exp = _split_sci(_to_chars(x, "e", precision))
        if min_digits is not None and len(digits) - 1 < min_digits:
            digits += "0" * (min_digits - len(digits) + 1)
    head = ("-" if neg else ("+" if sign else "")) + digits[0]
    text = _trim(head, digits[1:], trim)
    if pad_left is not None:
        h, dot, t = text.partition(".")
        text = h.rjust(pad_left) + dot + t
    e = str(abs(exp)).rjust(2 if exp_digits is None or exp_digits < 0 else exp_digits, "0")
    return text + "e" + ("-" if exp < 0 else "+") + e


# ---------------------------------------------------------------------------
# Array printing
# ---------------------------------------------------------------------------


class _DDoubleFormat:
    """NumPy's FloatingFormat for ddouble arrays: the same choice of layout
    (scientific when the largest |x| >= 1e8, or unless suppress when the
    smallest is below 1e-4 or the ratio above 1000), the same padding, with
    the digits of the exact values."""

    def __init__(self, data, precision, floatmode, suppress_small, sign=False, *,
                 legacy=None, nanstr="nan", infstr="inf"):
        if isinstance(sign, bool):
            sign = "+" if sign else "-"
        self._legacy = legacy if legacy is not None else 2**63
        if self._legacy <= 113 and data.shape != () and sign == "-":
            sign = " "
        self.floatmode = floatmode
        self.precision = None if floatmode == "unique" else precision
        self.suppress_small = suppress_small
        self.sign = sign
        self.exp_format = False
        self.nanstr, self.infstr = nanstr, infstr
        self._fill(data)

    def _fill(self, data):
        finite_vals = data[np.isfinite(data)]
        abs_non_zero = np.absolute(finite_vals[finite_vals != 0])
        if len(abs_non_zero) != 0:
            max_val = np.max(abs_non_zero)
            min_val = np.min(abs_non_zero)
            if max_val >= ddouble(1e8) or (not self.suppress_small and (
                    min_val < ddouble(0.0001) or max_val / min_val > ddouble(1000.0))):
                self.exp_format = True
        plus = self.sign == "+"
        if len(finite_vals) == 0:
            self.pad_left = self.pad_right = 0
            self.trim, self.exp_size, self.unique, self.min_digits = ".", -1, True, None
        elif self.exp_format:
            trim, unique = ".", True
            if self.floatmode == "fixed" or self._legacy <= 113:
                trim, unique = "k", False
            strs = [format_float_scientific(x, precision=self.precision, unique=unique,
                                            trim=trim, sign=plus) for x in finite_vals]
            frac_strs, _, exp_strs = zip(*(s.partition("e") for s in strs))
            int_part, frac_part = zip(*(s.split(".") for s in frac_strs))
            self.exp_size = max(len(s) for s in exp_strs) - 1
            self.trim = "k"
            self.precision = max(len(s) for s in frac_part)
            self.min_digits = self.precision
            self.unique = unique
            self.pad_left = 3 if self._legacy <= 113 else max(len(s) for s in int_part)
            self.pad_right = self.exp_size + 2 + self.precision
        else:
            trim, unique = ".", True
            if self.floatmode == "fixed":
                trim, unique = "k", False
            strs = [format_float_positional(x, precision=self.precision, fractional=True,
                                            unique=unique, trim=trim, sign=plus)
                    for x in finite_vals]
            int_part, frac_part = zip(*(s.split(".") for s in strs))
            if self._legacy <= 113:
                self.pad_left = 1 + max(len(s.lstrip("-+")) for s in int_part)
            else:
                self.pad_left = max(len(s) for s in int_part)
            self.pad_right = max(len(s) for s in frac_part)
            self.exp_size = -1
            self.unique = unique
            if self.floatmode in ("fixed", "maxprec_equal"):
                self.precision = self.min_digits = self.pad_right
                self.trim = "k"
            else:
                self.trim = "."
                self.min_digits = 0
        if self._legacy > 113 and self.sign == " " and not any(np.signbit(finite_vals)):
            self.pad_left += 1
        if data.size != finite_vals.size:
            neginf = self.sign != "-" or any(data[np.isinf(data)] < ddouble(0))
            offset = self.pad_right + 1
            self.pad_left = max(self.pad_left, len(self.nanstr) - offset,
                                len(self.infstr) + neginf - offset)

    def __call__(self, x):
        if not np.isfinite(x):
            if np.isnan(x):
                ret = ("+" if self.sign == "+" else "") + self.nanstr
            else:
                ret = ("-" if x < ddouble(0) else "+" if self.sign == "+" else "") + self.infstr
            return " " * (self.pad_left + self.pad_right + 1 - len(ret)) + ret
        if self.exp_format:
            return format_float_scientific(x, precision=self.precision, min_digits=self.min_digits,
                                           unique=self.unique, trim=self.trim,
                                           sign=self.sign == "+", pad_left=self.pad_left,
                                           exp_digits=self.exp_size)
        return format_float_positional(x, precision=self.precision, min_digits=self.min_digits,
                                       unique=self.unique, fractional=True, trim=self.trim,
                                       sign=self.sign == "+", pad_left=self.pad_left,
                                       pad_right=self.pad_right)


class _QuotedFormat:
    """repr(array)'s elements: repr(x) as a quoted decimal string, so that
    eval(repr(a)) (np.array([...], dtype=ddouble or cddouble) of the texts)
    reads every element (every part) back within 2^-106 |x|. A bare number would be read as a
    binary64 float by eval before NumPy sees it. Not padded to a common
    width: the texts run from '0' to 41 characters."""

    def __init__(self, data):
        pass

    def __call__(self, x):
        return "'" + repr(x) + "'"


_REPR_KEY = "_tandem_repr"

# The dtypes whose arrays print through this module: dtype -> (the keys of
# np.set_printoptions(formatter=...) that take precedence, in order; the
# element format for the print options).
_ARRAY_FORMATS = {}


def register_array_format(dtype, formatter_keys, make_format):
    """Print arrays of `dtype` with make_format(data, options) (options: the
    print options); repr(array) quotes each element's repr (_QuotedFormat)."""
    _ARRAY_FORMATS[np.dtype(dtype)] = (tuple(formatter_keys), make_format)
    _install_array_printing()


def _install_array_printing():
    try:
        from numpy._core import arrayprint as ap
    except ImportError:  # pragma: no cover - NumPy 1.x
        from numpy.core import arrayprint as ap
    if getattr(ap, "_tandem_installed", False):
        return
    orig_get = ap._get_format_function
    orig_a2s = ap._array2string

    def _get_format_function(data, **options):
        entry = _ARRAY_FORMATS.get(data.dtype)
        if entry is None:
            return orig_get(data, **options)
        keys, make_format = entry
        formatter = options.get("formatter")
        if formatter:
            for key in keys:
                if formatter.get(key) is not None:
                    return formatter[key]
        if options.get(_REPR_KEY):
            return _QuotedFormat(data)
        return make_format(data, options)

    def _array2string(a, options, separator=" ", prefix=""):
        if (getattr(a, "dtype", None) in _ARRAY_FORMATS and separator == ", "
                and prefix.endswith("(")):
            options = dict(options)
            options[_REPR_KEY] = True
        return orig_a2s(a, options, separator, prefix)

    ap._get_format_function = _get_format_function
    ap._array2string = _array2string
    ap._tandem_installed = True


def _ddouble_format(data, options):
    return _DDoubleFormat(data, options["precision"], options["floatmode"], options["suppress"],
                          options["sign"], legacy=options.get("legacy"),
                          nanstr=options.get("nanstr", "nan"), infstr=options.get("infstr", "inf"))


def _install():
    """Teach numpy.ndarray printing the ddouble formatter.

    NumPy's array printing picks a formatter by the scalar type's place in
    its hierarchy (_get_format_function) and has no hook for a user dtype;
    left alone it prints each element's repr and ignores the print options.
    This wraps (once, for every dtype registered by register_array_format)
    the two private functions of numpy._core.arrayprint that choose the
    formatter: ddouble arrays get _DDoubleFormat (cddouble arrays, registered
    by _complex.py, _CDDoubleFormat), all other arrays take NumPy's own path
    unchanged. repr(array) (the array2string call with
    separator ', ' and prefix '<name>(') writes each element as repr(x) in
    quotes (_QuotedFormat), so that the text reads back within 2^-106 |x|; a
    user formatter for 'all', 'float_kind' or 'float' wins as for float64.
    """
    register_array_format(_DTYPE, ("float", "float_kind", "all"), _ddouble_format)

    # np.format_float_positional / _scientific of a ddouble scalar: NumPy's
    # Dragon4 would read it as a float64; other arguments go to NumPy.
    for name, ours in (("format_float_positional", format_float_positional),
                       ("format_float_scientific", format_float_scientific)):
        theirs = getattr(np, name)

        def wrapper(x, *args, _ours=ours, _theirs=theirs, **kwargs):
            if isinstance(x, ddouble):
                return _ours(x, *args, **kwargs)
            return _theirs(x, *args, **kwargs)

        wrapper.__name__ = name
        wrapper.__doc__ = theirs.__doc__
        wrapper.__module__ = "numpy"
        wrapper.__wrapped__ = theirs
        setattr(np, name, wrapper)
