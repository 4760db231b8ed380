// complex128.cpp: the complex elementary functions, out of line.
//
// Each is the textbook formula in the real and imaginary parts, built from
// the real class-layer functions; there is no special-casing: once a
// hyperbolic factor overflows, its products are infinite, or NaN against a
// zero factor.
#include "../include/tandem/complex128.hpp"

namespace twin {

// sin(a + bi) = sin a cosh b + i cos a sinh b.
complex128 sin(const complex128& z) {
    float128 a = z.real(), b = z.imag();
    return complex128(sin(a) * cosh(b), cos(a) * sinh(b));
}

// cos(a + bi) = cos a cosh b - i sin a sinh b, the sign taken on sin a.
complex128 cos(const complex128& z) {
    float128 a = z.real(), b = z.imag();
    return complex128(cos(a) * cosh(b), (-sin(a)) * sinh(b));
}

// tan z = sin z / cos z, both formed in full, by Smith's division.
complex128 tan(const complex128& z) { return sin(z) / cos(z); }

// sinh(a + bi) = sinh a cos b + i cosh a sin b.
complex128 sinh(const complex128& z) {
    float128 a = z.real(), b = z.imag();
    return complex128(sinh(a) * cos(b), cosh(a) * sin(b));
}

// cosh(a + bi) = cosh a cos b + i sinh a sin b.
complex128 cosh(const complex128& z) {
    float128 a = z.real(), b = z.imag();
    return complex128(cosh(a) * cos(b), sinh(a) * sin(b));
}

// tanh z = sinh z / cosh z, both formed in full, by Smith's division.
complex128 tanh(const complex128& z) { return sinh(z) / cosh(z); }

}  // namespace twin
