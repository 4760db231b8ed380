from decimal import Decimal
from fractions import Fraction
from typing import Any, Protocol

import numpy as np
from tandem import Complex128, Float128

from ._core import exp as exp
from ._core import from_bytes as from_bytes
from ._core import from_parts as from_parts
from ._core import from_rows as from_rows
from ._core import key as key
from ._core import log as log
from ._core import parts as parts
from ._core import pow as pow
from ._core import sqrt as sqrt
from ._core import to_bytes as to_bytes
from ._core import to_rows as to_rows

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
]

class _MpfLike(Protocol):  # mpmath.mpf
    @property
    def _mpf_(self) -> tuple[int, int, int, int]: ...

class _MpcLike(Protocol):  # mpmath.mpc
    @property
    def _mpc_(self) -> Any: ...

_RealLike = int | float | Fraction | Decimal | str | np.integer[Any] | np.floating[Any] | Float128 | _MpfLike

def to_float128(obj: _RealLike, /) -> Float128: ...
def to_complex128(obj: _RealLike | complex | np.complexfloating[Any, Any] | Complex128 | _MpcLike, /) -> Complex128: ...
