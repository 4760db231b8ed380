// complex_common.h: what the parts of the complex dtype cddouble share: the
// 32-byte element, its registered type number, descriptor and scalar type.
//
// An element is one tandem_complex: (re.hi, re.lo, im.hi, im.lo), four
// binary64 numbers at increasing addresses, the layout of twin::complex128
// and of one row of a (N, 4) float64 array. The real part is one ddouble at
// offset 0, the imaginary part one at offset 16, so either part of a
// cddouble array is a ddouble array with the same strides. Elements are read
// and written with unaligned loads: any 8-byte aligned buffer qualifies.
#pragma once

#include <pybind11/pybind11.h>

#include "common.h"
#include "tandem/tandem_complex.h"

namespace ddouble {

inline tandem_complex cload(const void* p) {
    const double* d = static_cast<const double*>(p);
    return {_mm_loadu_pd(d), _mm_loadu_pd(d + 2)};
}
inline void cstore(void* p, tandem_complex z) {
    double* d = static_cast<double*>(p);
    _mm_storeu_pd(d, z.real);
    _mm_storeu_pd(d + 2, z.imag);
}

// The type number, descriptor and scalar type of cddouble; set once by
// register_complex() under the GIL.
extern int ctype_num;
extern PyArray_Descr* cdescr;
extern PyTypeObject* cscalar_type;

// ---- complex_scalar.cpp ---------------------------------------------------
// Creates the scalar type tandem_extra.cddouble (a subclass of
// numpy.complexfloating). 0 or -1 with an error.
int create_complex_scalar_type();
// A new scalar holding z bit for bit.
PyObject* cscalar_from(tandem_complex z);
// Converts an accepted Python object (cddouble, ddouble, tandem.Complex128,
// tandem.Float128, complex, float, int, bool, NumPy numeric scalars, 0-d
// arrays, text as complex() reads it, anything ddouble() takes as a real
// number) to a cddouble element: every binary64 or binary32 part exactly,
// each decimal part to the nearest double-double, a real number as (x, +0).
// 0, or -1 with an error.
int cfrom_object(PyObject* obj, tandem_complex* out);
// "(re+imj)" with each part's shortest text that reads back to it (text.h's
// text_shortest): cddouble(text) gives z back bit for bit.
PyObject* ctext_shortest(tandem_complex z);
// tandem.Complex128: a check and a new object.
int is_complex128(PyObject* obj);
PyObject* complex128_new(tandem_complex z);

// ---- complex_dtype.cpp ----------------------------------------------------
// The dtype: registration with NumPy, the per-dtype functions, the casts,
// the fixed-layout guard of the descriptor. 0, or -1 with an error.
int register_complex_dtype(PyObject* numpy);

// ---- complex_ufuncs.cpp ---------------------------------------------------
// The ufunc loops of cddouble, and the loops of mixed operands (ddouble with
// NumPy's complex types) that promote to it. 0, or -1 with an error.
int register_complex_ufuncs(PyObject* numpy);

// ---- complex_views.cpp ----------------------------------------------------
// real / imag / angle functions, the ndarray.real and .imag attributes for
// cddouble arrays, the module's bindings of the complex dtype.
void bind_complex(pybind11::module_& m);

// All of the above, in order, from module.cpp. Throws on error.
void register_complex(pybind11::module_& m, PyObject* numpy);

}  // namespace ddouble
