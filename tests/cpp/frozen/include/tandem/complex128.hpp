// Frozen copy of the earlier library (namespace tandem_frozen). This line keeps
// its text apart from the live header: GCC's #pragma once treats two files of
// equal content and time stamp as one and would skip the second.
// complex128.hpp: the class layer of complex double-double numbers.
//
// twin::complex128 wraps one tandem_complex and forwards to its function
// layer; the text form is "<real> + <|imag|>i" or "<real> - <|imag|>i".
#pragma once

#include <complex>
#include <string>

#include "float128.hpp"
#include "tandem_complex.h"

namespace twin {

class complex128 {
public:
    tandem_complex data;

    complex128() : data{tandem_from_hi_lo(0.0, 0.0), tandem_from_hi_lo(0.0, 0.0)} {}
    // Each binary64 part is exact, with a low part of 0.0.
    complex128(double r, double i) : data{tandem_from_double(r), tandem_from_double(i)} {}
    // The parts are copied unchanged, low parts included.
    complex128(float128 r, float128 i) : data{r.data, i.data} {}
    complex128(tandem_complex d) : data(d) {}
    // From a complex of two binary64 values: both parts exact, low parts 0.0.
    explicit complex128(const std::complex<double>& z)
        : data{tandem_from_double(z.real()), tandem_from_double(z.imag())} {}

    // To a complex of two binary64 values: the high parts of both parts (the
    // low parts, below half an ulp of the high parts when normalised, are
    // dropped; this is the binary64 value nearest each part).
    explicit operator std::complex<double>() const {
        return {_tandem_hi(data.real), _tandem_hi(data.imag)};
    }

    float128 real() const { return data.real; }
    float128 imag() const { return data.imag; }

    complex128 operator+(const complex128& b) const { return tandem_complex_add(data, b.data); }
    complex128 operator-(const complex128& b) const { return tandem_complex_sub(data, b.data); }
    complex128 operator*(const complex128& b) const { return tandem_complex_mul(data, b.data); }
    complex128 operator/(const complex128& b) const { return tandem_complex_div(data, b.data); }

    complex128& operator+=(const complex128& b) {
        data = tandem_complex_add(data, b.data);
        return *this;
    }
    complex128& operator-=(const complex128& b) {
        data = tandem_complex_sub(data, b.data);
        return *this;
    }
    complex128& operator*=(const complex128& b) {
        data = tandem_complex_mul(data, b.data);
        return *this;
    }
    complex128& operator/=(const complex128& b) {
        data = tandem_complex_div(data, b.data);
        return *this;
    }

    // The real part's text, " - " when the imaginary part is negative (a NaN
    // or a -0.0 high part is not), the text of |imag|, then "i".
    std::string to_string() const {
        const char* sign = imag() < float128(0.0) ? " - " : " + ";
        return real().to_string() + sign + twin::abs(imag()).to_string() + "i";
    }
};

// real^2 + imag^2.
inline float128 abs_sqr(const complex128& a) { return tandem_complex_abs_sqr(a.data); }

// The modulus, sqrt(real^2 + imag^2), unscaled.
inline float128 abs(const complex128& a) { return tandem_complex_abs(a.data); }

// The complex elementary functions, out of line in the compiled library: the
// textbook formulas in the real and imaginary parts over the real class-layer
// functions, with no range reduction or overflow guard of their own. tan and
// tanh divide the full complex sine (sinh) by the full cosine (cosh).
complex128 sin(const complex128& z);
complex128 cos(const complex128& z);
complex128 tan(const complex128& z);
complex128 sinh(const complex128& z);
complex128 cosh(const complex128& z);
complex128 tanh(const complex128& z);

}  // namespace twin
