# Each line marked "error" is a classic mistake the stubs must catch.
import tandem
from tandem import Complex128, Float128

x = Float128(2.0)
z = Complex128(1.0, 2.0)
a = x + 1.0  # error: Float128 has no mixed arithmetic
b = tandem.sqrt(2.0)  # error: sqrt takes a Float128 only
c = z.real + x  # error: real is a method
d = float(x)  # error: no conversion to float
e: float = tandem.exp(x)  # error: the result is a Float128
print(a, b, c, d, e)
