# A user file that type-checks cleanly against the stubs.
from fractions import Fraction

import numpy as np

import tandem
import tandem_extra
from tandem import Complex128, Float128

x = Float128(2.0) + Float128("0.1")
y: Float128 = tandem.sqrt(x) / tandem.pi
z = Complex128(1.0, 2.0) + 3.0
w: Complex128 = tandem.sin(z)
s: str = (z.real() + x).to_string()
same: bool = x == 1.0
hi, lo = tandem_extra.parts(x)
parts4: tuple[float, float, float, float] = tandem_extra.parts(w)
rows = tandem_extra.to_rows([x, y])
total = tandem.add_arrays(rows, rows)
back = tandem_extra.from_rows(total)
third: Float128 = tandem_extra.to_float128(Fraction(1, 3))
root: Float128 = tandem_extra.sqrt(2.0)
data: bytes = tandem_extra.to_bytes(third)
k: dict[tuple[float, float], str] = {tandem_extra.key(third): "third"}
sn, cs = tandem_extra.sincos(x)
text: str = tandem_extra.format(tandem_extra.parse("0.1"), 40, "e") + tandem_extra.repr_exact(w)
root3: Float128 = tandem_extra.cbrt(3) + tandem_extra.pown(x, -2)
zexp: Complex128 = tandem_extra.exp(w)
print(sn + cs, text, root3, zexp)
print(hi + lo, s, same, total.dtype == np.float64, back, root, data, k)
