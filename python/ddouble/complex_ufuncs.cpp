// complex_ufuncs.cpp: the cddouble loops of NumPy's ufuncs. Every loop
// applies one scalar function of the C++ layer per element (tandem_complex.h
// and the twin::complex128 functions behind tandem.Complex128 and the
// complex overloads of tandem_extra), so each output has exactly that
// function's bits. Elements are loaded before their result is stored and
// taken in index order, so in-place operations and NumPy's reductions
// (sum, prod: one element after the other) give the sequential result.
//
// Promotion. NumPy's legacy type resolver searches the loops registered
// under the user types among the operands. The binary loops on cddouble are
// registered under ddouble's type number as well, after ddouble's own: an
// operation of a ddouble array with a complex128 / complex64 array or a
// Python complex (weak: taken as complex128) finds no ddouble loop its
// operands cast to safely and then the cddouble one. Under cddouble's number
// the loops with a ddouble exponent come first (power of a real exponent).
//
// The loops run under QuietFlags: np.errstate warnings are not given for
// cddouble (the intermediate steps of the complex functions overflow and
// make NaNs in branches they discard).
#include <vector>

#include "complex_common.h"
#include "tandem/complex128.hpp"
#include "tandem/tandem_dense.h"
#include "tandem/tandem_math.h"
#include "tandem/tandem_utils.h"

namespace ddouble {
namespace {

using twin::complex128;
using CUnary = tandem_complex (*)(tandem_complex);
using CBinary = tandem_complex (*)(tandem_complex, tandem_complex);

template <CUnary F>
void cunary_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    char* in = args[0];
    char* out = args[1];
    for (npy_intp i = 0; i < dims[0]; ++i, in += steps[0], out += steps[1]) cstore(out, F(cload(in)));
}

template <CBinary F>
void cbinary_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    char* a = args[0];
    char* b = args[1];
    char* out = args[2];
    for (npy_intp i = 0; i < dims[0]; ++i, a += steps[0], b += steps[1], out += steps[2])
        cstore(out, F(cload(a), cload(b)));
}

template <int (*P)(tandem_complex)>
void cpredicate_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    char* in = args[0];
    char* out = args[1];
    for (npy_intp i = 0; i < dims[0]; ++i, in += steps[0], out += steps[1])
        *reinterpret_cast<npy_bool*>(out) = P(cload(in)) != 0;
}

template <int (*P)(tandem_complex, tandem_complex)>
void ccompare_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    char* a = args[0];
    char* b = args[1];
    char* out = args[2];
    for (npy_intp i = 0; i < dims[0]; ++i, a += steps[0], b += steps[1], out += steps[2])
        *reinterpret_cast<npy_bool*>(out) = P(cload(a), cload(b)) != 0;
}

// cddouble -> ddouble (absolute, angle).
template <tandem (*F)(tandem_complex)>
void to_real_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    char* in = args[0];
    char* out = args[1];
    for (npy_intp i = 0; i < dims[0]; ++i, in += steps[0], out += steps[1]) store(out, F(cload(in)));
}

// (cddouble, ddouble) -> cddouble (power with a real exponent).
template <tandem_complex (*F)(tandem_complex, tandem)>
void real_exponent_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    char* a = args[0];
    char* b = args[1];
    char* out = args[2];
    for (npy_intp i = 0; i < dims[0]; ++i, a += steps[0], b += steps[1], out += steps[2])
        cstore(out, F(cload(a), load(b)));
}

// ---- the element functions ----------------------------------------------------

complex128 cx(tandem_complex z) { return complex128(z); }

tandem_complex negative(tandem_complex z) { return (-cx(z)).data; }
tandem_complex positive(tandem_complex z) { return z; }
tandem_complex conjugate(tandem_complex z) { return twin::conj(cx(z)).data; }
tandem_complex square(tandem_complex z) { return tandem_complex_mul(z, z); }
tandem_complex reciprocal(tandem_complex z) { return (complex128(1.0, 0.0) / cx(z)).data; }
tandem_complex exp(tandem_complex z) { return twin::exp(cx(z)).data; }
tandem_complex log(tandem_complex z) { return twin::log(cx(z)).data; }
tandem_complex sqrt(tandem_complex z) { return twin::sqrt(cx(z)).data; }
tandem_complex sin(tandem_complex z) { return twin::sin(cx(z)).data; }
tandem_complex cos(tandem_complex z) { return twin::cos(cx(z)).data; }
tandem_complex tan(tandem_complex z) { return twin::tan(cx(z)).data; }
tandem_complex sinh(tandem_complex z) { return twin::sinh(cx(z)).data; }
tandem_complex cosh(tandem_complex z) { return twin::cosh(cx(z)).data; }
tandem_complex tanh(tandem_complex z) { return twin::tanh(cx(z)).data; }
tandem_complex power(tandem_complex z, tandem_complex w) { return twin::pow(cx(z), cx(w)).data; }
tandem_complex power_real(tandem_complex z, tandem x) {
    return twin::pow(cx(z), twin::float128(x)).data;
}

tandem absolute(tandem_complex z) { return tandem_complex_abs(z); }
tandem angle(tandem_complex z) { return twin::arg(cx(z)).data; }

// Special values are decided on the high parts, as for ddouble.
int isnan(tandem_complex z) { return tandem_isnan(z.real) || tandem_isnan(z.imag); }
int isinf(tandem_complex z) { return tandem_isinf(z.real) || tandem_isinf(z.imag); }
int isfinite(tandem_complex z) {
    return std::isfinite(_tandem_hi(z.real)) && std::isfinite(_tandem_hi(z.imag));
}
int equal(tandem_complex a, tandem_complex b) { return cx(a) == cx(b); }
int not_equal(tandem_complex a, tandem_complex b) { return cx(a) != cx(b); }

// The gufunc (m,n),(n,p)->(m,p): one tandem_dense_zgemm per stacked product
// with the operands' byte strides as they are, the GIL released while it
// runs when NumPy has not done so already.
void cmatmul_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    const npy_intp outer = dims[0], m = dims[1], n = dims[2], p = dims[3];
    PyThreadState* released = PyGILState_Check() ? PyEval_SaveThread() : nullptr;
    for (npy_intp k = 0; k < outer; ++k)
        tandem_dense_zgemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, 0, 0, size_t(m), size_t(p), size_t(n),
                           nullptr, args[0] + k * steps[0], steps[3], steps[4],
                           args[1] + k * steps[1], steps[5], steps[6], nullptr,
                           args[2] + k * steps[2], steps[7], steps[8]);
    if (released) PyEval_RestoreThread(released);
}

// ---- ordering comparisons: refused ------------------------------------------------
//
// A loop of NumPy's newer interface on (cddouble, cddouble) whose descriptor
// resolution raises TypeError, so that a < b says why rather than that no
// loop was found.

NPY_CASTING refuse_order(struct PyArrayMethodObject_tag*, PyArray_DTypeMeta* const*, PyArray_Descr* const*,
                         PyArray_Descr**, npy_intp*) {
    PyErr_SetString(PyExc_TypeError,
                    "cddouble values have no order: <, <=, >, >= (and maximum, minimum) are not "
                    "defined for complex numbers; compare abs(z), z.real or z.imag");
    return static_cast<NPY_CASTING>(-1);
}

int never_loop(PyArrayMethod_Context*, char* const*, const npy_intp*, const npy_intp*,
               NpyAuxData*) {
    return -1;
}

int register_refusal(PyObject* numpy, const char* name, bool bool_out) {
    PyObject* ufunc = PyObject_GetAttrString(numpy, name);
    if (!ufunc) return -1;
    PyArray_DTypeMeta* cdd = reinterpret_cast<PyArray_DTypeMeta*>(Py_TYPE(cdescr));
    PyArray_DTypeMeta* out = bool_out ? &PyArray_BoolDType : cdd;
    PyArray_DTypeMeta* dtypes[3] = {cdd, cdd, out};
    PyType_Slot slots[] = {
        {NPY_METH_resolve_descriptors, reinterpret_cast<void*>(refuse_order)},
        {NPY_METH_strided_loop, reinterpret_cast<void*>(never_loop)},
        {0, nullptr},
    };
    PyArrayMethod_Spec spec = {};
    spec.name = "cddouble_unordered";
    spec.nin = 2;
    spec.nout = 1;
    spec.casting = NPY_NO_CASTING;
    spec.flags = static_cast<NPY_ARRAYMETHOD_FLAGS>(0);
    spec.dtypes = dtypes;
    spec.slots = slots;
    int r = PyUFunc_AddLoopFromSpec(ufunc, &spec);
    Py_DECREF(ufunc);
    return r;
}

}  // namespace

int register_complex_ufuncs(PyObject* numpy) {
    const int Z = ctype_num, D = type_num, B = NPY_BOOL;
    struct Entry {
        const char* name;
        PyUFuncGenericFunction fn;
        std::vector<int> types;
        bool also_under_ddouble;  // found from ddouble operands (promotion)
    };
    const Entry entries[] = {
        {"add", cbinary_loop<tandem_complex_add>, {Z, Z, Z}, true},
        {"subtract", cbinary_loop<tandem_complex_sub>, {Z, Z, Z}, true},
        {"multiply", cbinary_loop<tandem_complex_mul>, {Z, Z, Z}, true},
        {"divide", cbinary_loop<tandem_complex_div>, {Z, Z, Z}, true},
        {"power", real_exponent_loop<power_real>, {Z, D, Z}, false},
        {"power", cbinary_loop<power>, {Z, Z, Z}, true},
        {"equal", ccompare_loop<equal>, {Z, Z, B}, true},
        {"not_equal", ccompare_loop<not_equal>, {Z, Z, B}, true},
        {"matmul", cmatmul_loop, {Z, Z, Z}, true},
        {"negative", cunary_loop<negative>, {Z, Z}, false},
        {"positive", cunary_loop<positive>, {Z, Z}, false},
        {"conjugate", cunary_loop<conjugate>, {Z, Z}, false},
        {"square", cunary_loop<square>, {Z, Z}, false},
        {"reciprocal", cunary_loop<reciprocal>, {Z, Z}, false},
        {"absolute", to_real_loop<absolute>, {Z, D}, false},
        {"exp", cunary_loop<exp>, {Z, Z}, false},
        {"log", cunary_loop<log>, {Z, Z}, false},
        {"sqrt", cunary_loop<sqrt>, {Z, Z}, false},
        {"sin", cunary_loop<sin>, {Z, Z}, false},
        {"cos", cunary_loop<cos>, {Z, Z}, false},
        {"tan", cunary_loop<tan>, {Z, Z}, false},
        {"sinh", cunary_loop<sinh>, {Z, Z}, false},
        {"cosh", cunary_loop<cosh>, {Z, Z}, false},
        {"tanh", cunary_loop<tanh>, {Z, Z}, false},
        {"isnan", cpredicate_loop<isnan>, {Z, B}, false},
        {"isinf", cpredicate_loop<isinf>, {Z, B}, false},
        {"isfinite", cpredicate_loop<isfinite>, {Z, B}, false},
    };
    for (const Entry& e : entries) {
        PyObject* ufunc = PyObject_GetAttrString(numpy, e.name);
        if (!ufunc) return -1;
        auto* u = reinterpret_cast<PyUFuncObject*>(ufunc);
        int r = static_cast<int>(e.types.size()) == u->nargs ? 0 : -1;
        if (r < 0) PyErr_Format(PyExc_RuntimeError, "ufunc %s takes %d arguments", e.name, u->nargs);
        if (r == 0) r = PyUFunc_RegisterLoopForType(u, Z, e.fn, e.types.data(), nullptr);
        if (r == 0 && e.also_under_ddouble)
            r = PyUFunc_RegisterLoopForType(u, D, e.fn, e.types.data(), nullptr);
        Py_DECREF(ufunc);
        if (r < 0) return -1;
    }
    for (const char* name : {"less", "less_equal", "greater", "greater_equal"})
        if (register_refusal(numpy, name, true) < 0) return -1;
    for (const char* name : {"maximum", "minimum", "fmax", "fmin"})
        if (register_refusal(numpy, name, false) < 0) return -1;
    return 0;
}

// The loop of tandem_extra.angle (a ufunc of its own, made in
// complex_views.cpp).
PyUFuncGenericFunction angle_loop() { return to_real_loop<angle>; }

}  // namespace ddouble
