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


def einsum(subscripts, *operands, out=None, optimize="greedy", **kwargs):
    """tandem_extra.einsum with cddouble operands as well: the product of
    the operands' (real + i imag) expanded into 2^k real einsums over their
    ddouble parts (k operands; each the ddouble einsum), taken in the fixed
    order of the choices (real before imaginary, first operand slowest) and
    added into the real or imaginary part of the result with the sign of
    i^m (m the imaginary factors). Without a cddouble operand it is the
    ddouble einsum."""
    from ._einsum import einsum as real_einsum

    if not any(_is_complex(op) for op in operands):
        return real_einsum(subscripts, *operands, out=out, optimize=optimize, **kwargs)
    ops = [np.asarray(op).astype(cddouble, copy=False) for op in operands]
    parts = [(op.real, op.imag) for op in ops]
    re = im = None
    for choice in range(2 ** len(ops)):
        picks = [(choice >> (len(ops) - 1 - j)) & 1 for j in range(len(ops))]
        term = real_einsum(subscripts, *[parts[j][p] for j, p in enumerate(picks)], optimize=optimize,
                           **kwargs)
        m = sum(picks) % 4
        sign = 1 if m < 2 else -1
        if m % 2 == 0:
            re = _accumulate(re, term, sign)
        else:
            im = _accumulate(im, term, sign)
    res = np.asarray(re, dtype=ddouble).astype(cddouble)
    if im is not None:
        res.imag = im
    if out is not None:
        out[...] = res
        return out
    return res[()] if res.ndim == 0 else res


def _accumulate(acc, term, sign):
    if acc is None:
        return term if sign > 0 else -term
    return acc + term if sign > 0 else acc - term


def _is_complex(op):
    return getattr(op, "dtype", None) == _CDESCR or isinstance(op, cddouble)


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
        data = np.asarray(data).astype(_CDESCR, copy=False)  # native byte order
        self.real_format = _DDoubleFormat(data.real, precision, floatmode, suppress_small,
                                          sign=sign, **kwargs)
        self.imag_format = _DDoubleFormat(data.imag, precision, floatmode, suppress_small,
                                          sign="+", **kwargs)

    def __call__(self, x):
        r = self.real_format(x.real)
        i = self.imag_format(x.imag)
        sp = len(i.rstrip())
        return r + i[:sp] + "j" + i[sp:]


def _cddouble_format(data, options):
    return _CDDoubleFormat(data, options["precision"], options["floatmode"], options["suppress"],
                           options["sign"], legacy=options.get("legacy"),
                           nanstr=options.get("nanstr", "nan"), infstr=options.get("infstr", "inf"))


def _install_printing():
    from ._text import register_array_format

    register_array_format(_CDESCR, ("complexfloat", "complex_kind", "all"), _cddouble_format)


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


def _install_einsum():
    theirs = np.einsum
    if getattr(theirs, "_tandem_cddouble", False):
        return

    def einsum_wrapper(*operands, **kwargs):
        if operands and isinstance(operands[0], str) and any(map(_is_complex, operands[1:])):
            return einsum(*operands, **kwargs)
        return theirs(*operands, **kwargs)

    einsum_wrapper.__doc__ = theirs.__doc__
    einsum_wrapper.__name__ = "einsum"
    einsum_wrapper.__module__ = "numpy"
    einsum_wrapper.__wrapped__ = theirs
    einsum_wrapper._tandem_ddouble = getattr(theirs, "_tandem_ddouble", False)
    einsum_wrapper._tandem_cddouble = True
    np.einsum = einsum_wrapper


def install():
    copyreg.pickle(type(_CDESCR), _reduce_cddouble_dtype)
    # np.finfo of a complex type is that of its parts, as NumPy's own.
    np.finfo._finfo_cache[_CDESCR] = np.finfo._finfo_cache[cddouble] = np.finfo(ddouble)
    _install_einsum()
    _install_printing()
    _wrap_numpy("vdot", _np_vdot)
    _wrap_numpy("angle", _np_angle)
