// Frozen copy of the earlier library (namespace tandem_frozen). This line keeps
// its text apart from the live header: GCC's #pragma once treats two files of
// equal content and time stamp as one and would skip the second.
// tandem_complex.h: complex numbers whose parts are double-double values.
//
// Each operation is a fixed composition of the double-double operations of
// tandem.h; there is no scaling against overflow and no recovery of
// infinities: what the part operations give is the result.
#pragma once

#include "tandem.h"
#include "tandem_utils.h"

// real + imag * i, passed and returned by value (two vector registers).
struct tandem_complex {
    tandem real;
    tandem imag;
};

// a + b, part by part.
inline tandem_complex tandem_complex_add(tandem_complex a, tandem_complex b) {
    return {tandem_add(a.real, b.real), tandem_add(a.imag, b.imag)};
}

// a - b, part by part.
inline tandem_complex tandem_complex_sub(tandem_complex a, tandem_complex b) {
    return {tandem_sub(a.real, b.real), tandem_sub(a.imag, b.imag)};
}

// a * b by the schoolbook formula: four products, one difference, one sum.
inline tandem_complex tandem_complex_mul(tandem_complex a, tandem_complex b) {
    tandem r1r2 = tandem_mul(a.real, b.real);
    tandem i1i2 = tandem_mul(a.imag, b.imag);
    tandem r1i2 = tandem_mul(a.real, b.imag);
    tandem r2i1 = tandem_mul(b.real, a.imag);
    return {tandem_sub(r1r2, i1i2), tandem_add(r1i2, r2i1)};
}

// a / b by Smith's method: the ratio of the divisor's smaller part to its
// larger one keeps the intermediate products near the size of the operands.
// The branch compares whole double-double magnitudes; ties and NaNs take the
// second branch, so 0 + 0i divides 0 by 0 there and gives NaN parts.
inline tandem_complex tandem_complex_div(tandem_complex a, tandem_complex b) {
    if (tandem_gt(tandem_abs(b.real), tandem_abs(b.imag))) {
        tandem r = tandem_div(b.imag, b.real);
        tandem den = tandem_add(b.real, tandem_mul(r, b.imag));
        return {tandem_div(tandem_add(a.real, tandem_mul(r, a.imag)), den),
                tandem_div(tandem_sub(a.imag, tandem_mul(r, a.real)), den)};
    }
    tandem r = tandem_div(b.real, b.imag);
    tandem den = tandem_add(b.imag, tandem_mul(r, b.real));
    return {tandem_div(tandem_add(tandem_mul(a.real, r), a.imag), den),
            tandem_div(tandem_sub(tandem_mul(a.imag, r), a.real), den)};
}

// real^2 + imag^2, unscaled: overflows to +inf once a part exceeds about
// 1.34e154 and loses precision once both parts are below about 1.5e-154.
inline tandem tandem_complex_abs_sqr(tandem_complex a) {
    return tandem_add(tandem_mul(a.real, a.real), tandem_mul(a.imag, a.imag));
}

// The modulus: the square root of the unscaled squared modulus.
inline tandem tandem_complex_abs(tandem_complex a) {
    return tandem_sqrt(tandem_complex_abs_sqr(a));
}
