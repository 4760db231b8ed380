from decimal import Decimal
from fractions import Fraction
from typing import Any, Protocol, overload

import numpy as np
import numpy.typing as npt
from tandem import Complex128, Float128

from . import linalg as linalg
from ._core import acosh as acosh
from ._core import arg as arg
from ._core import asinh as asinh
from ._core import atanh as atanh
from ._core import cbrt as cbrt
from ._core import conj as conj
from ._core import copysign as copysign
from ._core import exp as exp
from ._core import exp2 as exp2
from ._core import expm1 as expm1
from ._core import format as format
from ._core import frexp as frexp
from ._core import from_bytes as from_bytes
from ._core import from_parts as from_parts
from ._core import from_rows as from_rows
from ._core import hypot as hypot
from ._core import isfinite as isfinite
from ._core import key as key
from ._core import ldexp as ldexp
from ._core import ln10 as ln10
from ._core import log as log
from ._core import log1p as log1p
from ._core import log2 as log2
from ._core import log10 as log10
from ._core import log10e as log10e
from ._core import nearbyint as nearbyint
from ._core import nroot as nroot
from ._core import parts as parts
from ._core import polar as polar
from ._core import pow as pow
from ._core import pown as pown
from ._core import proj as proj
from ._core import remainder as remainder
from ._core import remquo as remquo
from ._core import scalbn as scalbn
from ._core import signbit as signbit
from ._core import sincos as sincos
from ._core import sinhcosh as sinhcosh
from ._core import sqr as sqr
from ._core import sqrt as sqrt
from ._core import to_bytes as to_bytes
from ._core import to_rows as to_rows
from ._dtype import as_ddouble as as_ddouble
from ._dtype import as_rows as as_rows
from ._dtype import as_cddouble as as_cddouble
from ._dtype import cddouble as cddouble
from ._dtype import imag as imag
from ._dtype import real as real
from ._dtype import ddouble as ddouble
from ._dtype import get_num_threads as get_num_threads
from ._dtype import set_num_threads as set_num_threads

__all__ = [
    "parts",
    "from_parts",
    "to_rows",
    "from_rows",
    "to_bytes",
    "from_bytes",
    "to_float128",
    "to_complex128",
    "key",
    "exp",
    "log",
    "sqrt",
    "pow",
    "format",
    "parse",
    "repr_exact",
    "sqr",
    "pown",
    "nroot",
    "cbrt",
    "hypot",
    "exp2",
    "expm1",
    "log2",
    "log10",
    "log1p",
    "asinh",
    "acosh",
    "atanh",
    "sincos",
    "sinhcosh",
    "remainder",
    "remquo",
    "nearbyint",
    "ldexp",
    "frexp",
    "scalbn",
    "isfinite",
    "signbit",
    "copysign",
    "conj",
    "arg",
    "polar",
    "proj",
    "ln10",
    "log10e",
    "ddouble",
    "as_ddouble",
    "as_rows",
    "cddouble",
    "as_cddouble",
    "real",
    "imag",
    "angle",
    "vdot",
    "format_float_positional",
    "format_float_scientific",
    "interp",
    "einsum",
    "roots",
    "as_integer_ratio",
    "install_xprec_casts",
    "pandas_dtype",
    "set_num_threads",
    "get_num_threads",
    "polyfit",
    "polyval",
]

class _MpfLike(Protocol):  # mpmath.mpf
    @property
    def _mpf_(self) -> tuple[int, int, int, int]: ...

class _MpcLike(Protocol):  # mpmath.mpc
    @property
    def _mpc_(self) -> Any: ...

_RealLike = int | float | Fraction | Decimal | str | np.integer[Any] | np.floating[Any] | Float128 | _MpfLike

def parse(text: str, /) -> Float128: ...
def to_float128(obj: _RealLike, /) -> Float128: ...
def to_complex128(obj: _RealLike | complex | np.complexfloating[Any, Any] | Complex128 | _MpcLike, /) -> Complex128: ...

@overload
def repr_exact(x: ddouble | Float128 | float | int, /) -> str: ...
@overload
def repr_exact(x: Complex128, /) -> str: ...
def format_float_positional(
    x: object,
    precision: int | None = None,
    unique: bool = True,
    fractional: bool = True,
    trim: str = "k",
    sign: bool = False,
    pad_left: int | None = None,
    pad_right: int | None = None,
    min_digits: int | None = None,
) -> str: ...
def format_float_scientific(
    x: object,
    precision: int | None = None,
    unique: bool = True,
    trim: str = "k",
    sign: bool = False,
    pad_left: int | None = None,
    exp_digits: int | None = None,
    min_digits: int | None = None,
) -> str: ...
def interp(
    x: npt.ArrayLike, xp: npt.ArrayLike, fp: npt.ArrayLike, left: object = None, right: object = None
) -> Any: ...
def einsum(subscripts: str, *operands: npt.ArrayLike, out: Any = None, optimize: Any = "greedy") -> Any: ...
def roots(p: npt.ArrayLike) -> npt.NDArray[Any]: ...
def as_integer_ratio(x: ddouble | Float128 | float | int, /) -> tuple[int, int]: ...
def install_xprec_casts() -> bool: ...
def pandas_dtype() -> Any: ...
def angle(z: npt.ArrayLike, deg: bool = False) -> Any: ...
def vdot(a: npt.ArrayLike, b: npt.ArrayLike, /) -> Any: ...
def polyval(p: npt.ArrayLike, x: npt.ArrayLike) -> Any: ...
def polyfit(
    x: npt.ArrayLike,
    y: npt.ArrayLike,
    deg: int,
    rcond: float | None = None,
    full: bool = False,
    w: npt.ArrayLike | None = None,
    cov: bool | str = False,
) -> Any: ...
