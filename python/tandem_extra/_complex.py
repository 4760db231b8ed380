"""The Python-level parts of the complex dtype cddouble: pickling of its
descriptor without a state, array printing, and the NumPy functions that
would otherwise give wrong results for it (np.vdot, np.angle).

The compiled parts (tandem_extra._dtype, python/ddouble/complex_*.cpp) give
the dtype, the scalar type, the casts, the ufunc loops, the matrix product
and the ndarray.real / .imag attributes of cddouble arrays (ddouble views).
``install()`` runs once, at import of tandem_extra.
"""
from __future__ import annotations

import copyreg
from typing import Any

import numpy as np

from ._dtype import _angle, cddouble, ddouble

_CDESCR = np.dtype(cddouble)


# ---- pickling: the descriptor by what it is made of, never a layout -------------

def _cddouble_dtype(byteorder: str = "=", metadata: Any = None) -> np.dtype:
    """The cddouble descriptor with this byte order and metadata."""
    d = _CDESCR if byteorder in ("=", "|") else _CDESCR.newbyteorder(byteorder)
    if metadata is not None:
        d = np.dtype(d, metadata=dict(metadata))
    return d


def _reduce_cddouble_dtype(d: np.dtype) -> tuple[Any, ...]:
    if d is _CDESCR:
        return np.dtype, (cddouble,)
    byteorder = "=" if d.isnative else d.byteorder
    if d.metadata is None:
        return _cddouble_dtype, (byteorder,)
    return _cddouble_dtype, (byteorder, dict(d.metadata))


# ---- functions ---------------------------------------------------------------------

def angle(z, deg=False):
    """The argument of each element in [-pi, pi] (degrees when deg), as
    np.angle: for cddouble or ddouble input a ddouble result with the bits
    of tandem_extra.arg (twin::arg: the sign of a zero imaginary part picks
    +pi or -pi on the negative real axis); other input goes to NumPy's
    np.angle."""
    a = np.asanyarray(z)
    if a.dtype == ddouble:
        a = a.astype(cddouble)
    elif a.dtype != _CDESCR:
        return _numpy_angle(z, deg)
    r = _angle(a)
    if deg:
        r = r * ddouble(180) / np.arctan2(ddouble(0), ddouble(-1))
    return r


def vdot(a, b, /):
    """np.vdot: the dot product of the flattened operands with the first one
    conjugated; for cddouble operands (or a cddouble with a ddouble, a
    complex or a real array) the element of the complex matrix product,
    conj(a) . b; other operands go to NumPy's np.vdot."""
    a_arr, b_arr = np.asanyarray(a), np.asanyarray(b)
    if _CDESCR not in (a_arr.dtype, b_arr.dtype):
        return _numpy_vdot(a, b)
    a_arr = np.conjugate(a_arr.astype(cddouble, copy=False)).ravel()
    b_arr = b_arr.astype(cddouble, copy=False).ravel()
    if a_arr.size != b_arr.size:
        raise ValueError("vectors have different lengths")
    return np.dot(a_arr, b_arr)


_numpy_angle = np.angle
_numpy_vdot = np.vdot


# ---- printing ---------------------------------------------------------------------

class _CDDoubleFormat:
    """NumPy's ComplexFloatingFormat for cddouble arrays: ddouble's
    formatter (the digits of the exact values) on the real parts and, with a
    forced sign, on the imaginary parts, joined with a 'j'."""

    def __init__(self, data, precision, floatmode, suppress_small, sign=False, *,
                 legacy=None, nanstr="nan", infstr="inf"):
        from ._text import _DDoubleFormat

        if isinstance(sign, bool):
            sign = "+" if sign else "-"
        kwargs = dict(legacy=legacy, nanstr=nanstr, infstr=infstr)
        self.real_format = _DDoubleFormat(np.asarray(data).real, precision, floatmode,
                                          suppress_small, sign=sign, **kwargs)
        self.imag_format = _DDoubleFormat(np.asarray(data).imag, precision, floatmode,
                                          suppress_small, sign="+", **kwargs)

    def __call__(self, x):
        r = self.real_format(x.real)
        i = self.imag_format(x.imag)
        sp = len(i.rstrip())
        return r + i[:sp] + "j" + i[sp:]


def _install_printing():
    try:
        from numpy._core import arrayprint as ap
    except ImportError:  # pragma: no cover - NumPy 1.x
        from numpy.core import arrayprint as ap
    if getattr(ap, "_tandem_cddouble_installed", False):
        return
    orig_get = ap._get_format_function

    def _get_format_function(data, **options):
        if data.dtype != _CDESCR:
            return orig_get(data, **options)
        formatter = options.get("formatter")
        if formatter:
            for key in ("complexfloat", "complex_kind", "all"):
                if formatter.get(key) is not None:
                    return formatter[key]
        return _CDDoubleFormat(data, options["precision"], options["floatmode"],
                               options["suppress"], options["sign"], legacy=options.get("legacy"),
                               nanstr=options.get("nanstr", "nan"),
                               infstr=options.get("infstr", "inf"))

    ap._get_format_function = _get_format_function
    ap._tandem_cddouble_installed = True


def _wrap_numpy(name, ours):
    theirs = getattr(np, name)
    if getattr(theirs, "_tandem_cddouble", False):
        return
    ours._tandem_cddouble = True
    ours.__module__ = "numpy"
    ours.__wrapped__ = theirs
    setattr(np, name, ours)


def _np_vdot(a, b, /):
    return vdot(a, b)


def _np_angle(z, deg=False):
    return angle(z, deg)


_np_vdot.__doc__ = (_numpy_vdot.__doc__ or "") + "\n\ntandem_extra: cddouble operands conjugate a.\n"
_np_angle.__doc__ = (_numpy_angle.__doc__ or "") + "\n\ntandem_extra: cddouble input gives ddouble.\n"
_np_vdot.__name__, _np_angle.__name__ = "vdot", "angle"


def install():
    copyreg.pickle(type(_CDESCR), _reduce_cddouble_dtype)
    _install_printing()
    _wrap_numpy("vdot", _np_vdot)
    _wrap_numpy("angle", _np_angle)
