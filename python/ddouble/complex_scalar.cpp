// complex_scalar.cpp: the scalar type tandem_extra.cddouble, a subclass of
// numpy.complexfloating holding one element (four binary64 parts) right
// after the object header, where NumPy's scalar machinery expects a user
// type's value. Being a complexfloating, np.iscomplexobj, np.issubdtype and
// np.angle see it as complex; its own real / imag attributes replace the
// inherited ones (NumPy's only know its built-in complex types).
#include <cmath>
#include <cstddef>
#include <cstring>

#include "complex_common.h"
#include "extra.h"
#include "format.h"
#include "tandem/complex128.hpp"
#include "text.h"

namespace py = pybind11;

namespace ddouble {

PyTypeObject* cscalar_type = nullptr;

namespace {

struct CScalar {
    PyObject_HEAD
    double value[4];  // re.hi, re.lo, im.hi, im.lo
};

tandem_complex cvalue_of(PyObject* self) { return cload(reinterpret_cast<CScalar*>(self)->value); }

bool is_cscalar(PyObject* obj) { return PyObject_TypeCheck(obj, cscalar_type); }

PyTypeObject* complex128_type = nullptr;

// The text "(re+imj)" of two part texts, Python's complex repr: the
// imaginary part's sign (a NaN is "+nan") joins the two.
PyObject* join_parts(PyObject* re, PyObject* im, bool parens) {
    if (!re || !im) {
        Py_XDECREF(re);
        Py_XDECREF(im);
        return nullptr;
    }
    const char* r = PyUnicode_AsUTF8(re);
    const char* i = PyUnicode_AsUTF8(im);
    PyObject* out = nullptr;
    if (r && i)
        out = PyUnicode_FromFormat(parens ? "(%s%s%sj)" : "%s%s%sj", r, i[0] == '-' ? "" : "+", i);
    Py_DECREF(re);
    Py_DECREF(im);
    return out;
}

// ---- construction -----------------------------------------------------------

PyObject* cscalar_new(PyTypeObject*, PyObject* args, PyObject* kwds) {
    if (kwds && PyDict_Size(kwds)) {
        PyErr_SetString(PyExc_TypeError, "cddouble() takes no keyword arguments");
        return nullptr;
    }
    const Py_ssize_t n = PyTuple_Size(args);
    if (n == 0) return cscalar_from({tandem_from_hi_lo(0.0, 0.0), tandem_from_hi_lo(0.0, 0.0)});
    if (n > 2) {
        PyErr_SetString(PyExc_TypeError, "cddouble() takes at most two arguments (real, imag)");
        return nullptr;
    }
    PyObject* arg = PyTuple_GET_ITEM(args, 0);
    if (n == 1) {
        if (PyArray_Check(arg) && PyArray_NDIM(reinterpret_cast<PyArrayObject*>(arg)) > 0) {
            Py_INCREF(cdescr);
            return PyArray_CastToType(reinterpret_cast<PyArrayObject*>(arg), cdescr, 0);
        }
        tandem_complex z;
        if (cfrom_object(arg, &z) < 0) return nullptr;
        return cscalar_from(z);
    }
    // cddouble(real, imag): two real numbers, each as ddouble() takes it.
    tandem re, im;
    if (from_object(arg, &re) < 0 || from_object(PyTuple_GET_ITEM(args, 1), &im) < 0) return nullptr;
    return cscalar_from({re, im});
}

// ---- text -------------------------------------------------------------------

PyObject* cscalar_repr(PyObject* self) {
    const tandem_complex z = cvalue_of(self);
    return join_parts(text_readable(z.real), text_readable(z.imag), true);
}

PyObject* cscalar_str(PyObject* self) {
    const tandem_complex z = cvalue_of(self);
    return join_parts(text_general(z.real, 32), text_general(z.imag, 32), true);
}

// format(z, format_spec): each part formatted as a ddouble with that format, joined as
// "re+imj" (Python's complex format without parentheses).
PyObject* cscalar_format(PyObject* self, PyObject* spec) {
    if (!PyUnicode_Check(spec)) {
        PyErr_SetString(PyExc_TypeError, "format spec must be str");
        return nullptr;
    }
    if (PyUnicode_GET_LENGTH(spec) == 0) return cscalar_str(self);
    const tandem_complex z = cvalue_of(self);
    PyObject* re = scalar_from(z.real);
    PyObject* im = scalar_from(z.imag);
    PyObject* rt = re ? PyObject_Format(re, spec) : nullptr;
    PyObject* it = im ? PyObject_Format(im, spec) : nullptr;
    Py_XDECREF(re);
    Py_XDECREF(im);
    return join_parts(rt, it, false);
}

// ---- hashing, comparison ----------------------------------------------------

// Python's rule for complex numbers, hash(re) + 1000003 hash(im), over the
// ddouble hashes of the parts (which hash like the exact rationals): a
// cddouble with a zero imaginary part hashes like its real part, and like
// an equal complex, float or int.
Py_hash_t cscalar_hash(PyObject* self) {
    const tandem_complex z = cvalue_of(self);
    PyObject* re = scalar_from(z.real);
    if (!re) return -1;
    Py_hash_t hr = PyObject_Hash(re);
    Py_DECREF(re);
    if (hr == -1) return -1;
    PyObject* im = scalar_from(z.imag);
    if (!im) return -1;
    Py_hash_t hi = PyObject_Hash(im);
    Py_DECREF(im);
    if (hi == -1) return -1;
    Py_uhash_t h = static_cast<Py_uhash_t>(hr) + _PyHASH_IMAG * static_cast<Py_uhash_t>(hi);
    Py_hash_t r = static_cast<Py_hash_t>(h);
    return r == -1 ? -2 : r;
}

// Equality part by part (tandem_eq: NaN unequal, +0 == -0). Ordering and
// everything else goes to NumPy's scalar path, whose ufuncs refuse to order
// complex values.
PyObject* cscalar_richcompare(PyObject* a, PyObject* b, int op) {
    if (is_cscalar(a) && is_cscalar(b) && (op == Py_EQ || op == Py_NE)) {
        const tandem_complex x = cvalue_of(a), y = cvalue_of(b);
        const bool eq = tandem_eq(x.real, y.real) && tandem_eq(x.imag, y.imag);
        PyArrayScalar_RETURN_BOOL_FROM_LONG(op == Py_EQ ? eq : !eq);
    }
    return PyGenericArrType_Type.tp_richcompare(a, b, op);
}

// ---- arithmetic ---------------------------------------------------------------

// An operand the scalar operators compute with directly: a cddouble, a
// ddouble, a Python or NumPy complex128 / float64 (subclasses of complex and
// float), an int (bool included): 1 with *out set,
// 0 for anything else (NumPy's scalar path with its promotion), -1 with an
// error. Each converts exactly, as the ufunc's casts do.
int fast_coperand(PyObject* obj, tandem_complex* out) {
    if (is_cscalar(obj)) {
        *out = cvalue_of(obj);
        return 1;
    }
    if (PyComplex_Check(obj) || PyFloat_Check(obj) || PyLong_Check(obj) ||
        PyObject_TypeCheck(obj, scalar_type))
        return cfrom_object(obj, out) < 0 ? -1 : 1;
    return 0;
}

template <tandem_complex (*Op)(tandem_complex, tandem_complex), binaryfunc PyNumberMethods::*Slot>
PyObject* cscalar_binary(PyObject* a, PyObject* b) {
    tandem_complex in[2];
    int ok = fast_coperand(a, &in[0]);
    if (ok > 0) ok = fast_coperand(b, &in[1]);
    if (ok < 0) return nullptr;
    if (ok > 0) {
        tandem_complex r;
        {
            QuietFlags quiet;
            r = Op(in[0], in[1]);
        }
        // A result with a NaN or infinite part takes NumPy's path (the same
        // loop, the same bits) for the warnings of np.errstate.
        if (std::isfinite(_tandem_hi(r.real)) && std::isfinite(_tandem_hi(r.imag)))
            return cscalar_from(r);
    }
    return (PyGenericArrType_Type.tp_as_number->*Slot)(a, b);
}

PyObject* cscalar_negative(PyObject* self) { return cscalar_from((-twin::complex128(cvalue_of(self))).data); }
PyObject* cscalar_positive(PyObject* self) { return cscalar_from(cvalue_of(self)); }
// A non-finite modulus takes NumPy's path (the same loop) for np.errstate.
PyObject* cscalar_absolute(PyObject* self) {
    tandem r;
    {
        QuietFlags quiet;
        r = tandem_complex_abs(cvalue_of(self));
    }
    if (std::isfinite(_tandem_hi(r))) return scalar_from(r);
    return PyGenericArrType_Type.tp_as_number->nb_absolute(self);
}

int cscalar_bool(PyObject* self) {
    const tandem_complex z = cvalue_of(self);
    return _tandem_hi(z.real) != 0.0 || _tandem_lo(z.real) != 0.0 || _tandem_hi(z.imag) != 0.0 ||
           _tandem_lo(z.imag) != 0.0;
}

// float(z) and int(z) would drop the imaginary part: refused, as for
// Python's complex.
PyObject* cscalar_float(PyObject*) {
    PyErr_SetString(PyExc_TypeError,
                    "cannot convert cddouble to float (the imaginary part would be dropped); "
                    "use z.real");
    return nullptr;
}
PyObject* cscalar_int(PyObject*) {
    PyErr_SetString(PyExc_TypeError,
                    "cannot convert cddouble to int (the imaginary part would be dropped); "
                    "use z.real");
    return nullptr;
}

// complex(z): each part rounded once to binary64, RN(hi + lo).
PyObject* cscalar_complex(PyObject* self, PyObject*) {
    const tandem_complex z = cvalue_of(self);
    return PyComplex_FromDoubles(_tandem_hi(z.real) + _tandem_lo(z.real),
                                 _tandem_hi(z.imag) + _tandem_lo(z.imag));
}

PyObject* cscalar_to_complex128(PyObject* self, PyObject*) { return complex128_new(cvalue_of(self)); }

// Rebuilt from the four parts bit for bit by the class method _from_parts.
PyObject* cscalar_reduce(PyObject* self, PyObject*) {
    const tandem_complex z = cvalue_of(self);
    PyObject* ctor = PyObject_GetAttrString(reinterpret_cast<PyObject*>(cscalar_type), "_from_parts");
    if (!ctor) return nullptr;
    return Py_BuildValue("N(dddd)", ctor, _tandem_hi(z.real), _tandem_lo(z.real), _tandem_hi(z.imag),
                         _tandem_lo(z.imag));
}

PyObject* cscalar_from_parts(PyObject*, PyObject* args) {
    double rh, rl, ih, il;
    if (!PyArg_ParseTuple(args, "dddd:_from_parts", &rh, &rl, &ih, &il)) return nullptr;
    return cscalar_from({tandem_from_hi_lo(rh, rl), tandem_from_hi_lo(ih, il)});
}

PyObject* get_real(PyObject* self, void*) { return scalar_from(cvalue_of(self).real); }
PyObject* get_imag(PyObject* self, void*) { return scalar_from(cvalue_of(self).imag); }

PyMethodDef methods[] = {
    {"to_complex128", cscalar_to_complex128, METH_NOARGS,
     "The value as a tandem.Complex128, exactly."},
    {"__complex__", cscalar_complex, METH_NOARGS,
     "complex(z): each part rounded once to binary64."},
    {"__reduce__", cscalar_reduce, METH_NOARGS, nullptr},
    {"_from_parts", cscalar_from_parts, METH_VARARGS | METH_CLASS,
     "cddouble from its four parts (re.hi, re.lo, im.hi, im.lo), bit for bit."},
    {"__format__", cscalar_format, METH_O,
     "An empty spec gives str(z); any other spec formats each part as a ddouble\n"
     "with that spec, joined as 're+imj'."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef getset[] = {
    {"real", get_real, nullptr, "the real part, a ddouble", nullptr},
    {"imag", get_imag, nullptr, "the imaginary part, a ddouble", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char kDoc[] =
    "cddouble(z=0) or cddouble(real, imag): a complex number whose parts are double-double\n"
    "numbers, laid out as (re.hi, re.lo, im.hi, im.lo).\n\n"
    "z may be a cddouble, tandem.Complex128 (exact), a Python or NumPy complex (each part\n"
    "exact), text as complex() reads it ('1+2j', each part the nearest double-double of its\n"
    "decimal value), or any real number ddouble() takes (as z + 0i); real and imag each any\n"
    "real number ddouble() takes.";

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(cscalar_new)},
    {Py_tp_repr, reinterpret_cast<void*>(cscalar_repr)},
    {Py_tp_str, reinterpret_cast<void*>(cscalar_str)},
    {Py_tp_hash, reinterpret_cast<void*>(cscalar_hash)},
    {Py_tp_richcompare, reinterpret_cast<void*>(cscalar_richcompare)},
    {Py_tp_doc, const_cast<char*>(kDoc)},
    {Py_tp_methods, methods},
    {Py_tp_getset, getset},
    {Py_nb_add, reinterpret_cast<void*>(cscalar_binary<tandem_complex_add, &PyNumberMethods::nb_add>)},
    {Py_nb_subtract,
     reinterpret_cast<void*>(cscalar_binary<tandem_complex_sub, &PyNumberMethods::nb_subtract>)},
    {Py_nb_multiply,
     reinterpret_cast<void*>(cscalar_binary<tandem_complex_mul, &PyNumberMethods::nb_multiply>)},
    {Py_nb_true_divide,
     reinterpret_cast<void*>(cscalar_binary<tandem_complex_div, &PyNumberMethods::nb_true_divide>)},
    {Py_nb_negative, reinterpret_cast<void*>(cscalar_negative)},
    {Py_nb_positive, reinterpret_cast<void*>(cscalar_positive)},
    {Py_nb_absolute, reinterpret_cast<void*>(cscalar_absolute)},
    {Py_nb_float, reinterpret_cast<void*>(cscalar_float)},
    {Py_nb_int, reinterpret_cast<void*>(cscalar_int)},
    {Py_nb_bool, reinterpret_cast<void*>(cscalar_bool)},
    {0, nullptr},
};

PyType_Spec spec = {
    "tandem_extra.cddouble",
    static_cast<int>(sizeof(CScalar)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    slots,
};

// Text as Python's complex() reads it, each part as ddouble reads decimal
// text (the nearest double-double): "re", "imj", "re+imj", "re-imj", in
// optional parentheses, "j" alone being 1j; whitespace around the whole.
// ValueError for anything else.
int parse_complex_text(PyObject* obj, tandem_complex* out) {
    PyObject* text = PyBytes_Check(obj) ? PyUnicode_DecodeASCII(PyBytes_AS_STRING(obj),
                                                                PyBytes_GET_SIZE(obj), "strict")
                                        : (Py_INCREF(obj), obj);
    if (!text) return -1;
    PyObject* stripped = PyObject_CallMethod(text, "strip", nullptr);
    Py_DECREF(text);
    if (!stripped) return -1;
    Py_ssize_t n = PyUnicode_GET_LENGTH(stripped);
    Py_ssize_t begin = 0, end = n;
    if (n >= 2 && PyUnicode_READ_CHAR(stripped, 0) == '(' && PyUnicode_READ_CHAR(stripped, n - 1) == ')')
        begin = 1, end = n - 1;
    const tandem zero = tandem_from_hi_lo(0.0, 0.0);
    int r = -1;
    auto part = [&](Py_ssize_t a, Py_ssize_t b, tandem* v) {
        PyObject* sub = PyUnicode_Substring(stripped, a, b);
        if (!sub) return -1;
        // A bare sign before 'j' stands for 1.
        const Py_ssize_t len = PyUnicode_GET_LENGTH(sub);
        const Py_UCS4 c0 = len ? PyUnicode_READ_CHAR(sub, 0) : 0;
        if (len == 0 || (len == 1 && (c0 == '+' || c0 == '-'))) {
            Py_DECREF(sub);
            *v = tandem_from_double(c0 == '-' ? -1.0 : 1.0);
            return 0;
        }
        const int k = text_parse(sub, v);
        Py_DECREF(sub);
        return k;
    };
    const Py_UCS4 last = end > begin ? PyUnicode_READ_CHAR(stripped, end - 1) : 0;
    if (last == 'j' || last == 'J') {
        // The imaginary part starts at the last sign that is not an exponent's.
        Py_ssize_t split = begin;
        for (Py_ssize_t i = end - 2; i > begin; --i) {
            const Py_UCS4 c = PyUnicode_READ_CHAR(stripped, i);
            const Py_UCS4 before = PyUnicode_READ_CHAR(stripped, i - 1);
            if ((c == '+' || c == '-') && before != 'e' && before != 'E') {
                split = i;
                break;
            }
        }
        out->real = zero;
        r = split > begin ? part(begin, split, &out->real) : 0;
        if (r == 0) r = part(split, end - 1, &out->imag);
    } else if (end > begin) {
        out->imag = zero;
        r = part(begin, end, &out->real);
    } else {
        PyErr_SetString(PyExc_ValueError, "cddouble: empty text");
    }
    Py_DECREF(stripped);
    return r;
}

// A real part read as ddouble's from_object reads it (exact).
int real_part(PyObject* obj, const char* name, tandem* out) {
    PyObject* part = PyObject_GetAttrString(obj, name);
    if (!part) return -1;
    int r = from_object(part, out);
    Py_DECREF(part);
    return r;
}

}  // namespace

int create_complex_scalar_type() {
    static_assert(offsetof(CScalar, value) == sizeof(PyObject), "value right after the header");
    PyObject* bases = PyTuple_Pack(1, reinterpret_cast<PyObject*>(&PyComplexFloatingArrType_Type));
    if (!bases) return -1;
    PyObject* type = PyType_FromSpecWithBases(&spec, bases);
    Py_DECREF(bases);
    if (!type) return -1;
    cscalar_type = reinterpret_cast<PyTypeObject*>(type);
    const py::detail::type_info* info = py::detail::get_type_info(typeid(twin::complex128));
    if (!info) {
        PyErr_SetString(PyExc_ImportError, "tandem.Complex128 is not registered with pybind11");
        return -1;
    }
    complex128_type = info->type;
    return 0;
}

PyObject* cscalar_from(tandem_complex z) {
    PyObject* obj = cscalar_type->tp_alloc(cscalar_type, 0);
    if (obj) cstore(reinterpret_cast<CScalar*>(obj)->value, z);
    return obj;
}

PyObject* ctext_shortest(tandem_complex z) {
    return join_parts(text_shortest(z.real), text_shortest(z.imag), true);
}

int is_complex128(PyObject* obj) { return complex128_type && PyObject_TypeCheck(obj, complex128_type); }

PyObject* complex128_new(tandem_complex z) {
    try {
        return py::cast(twin::complex128(z)).release().ptr();
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
    }
}

int cfrom_object(PyObject* obj, tandem_complex* out) {
    if (is_cscalar(obj)) {
        *out = cvalue_of(obj);
        return 0;
    }
    if (is_complex128(obj)) {
        *out = py::handle(obj).cast<const twin::complex128&>().data;
        return 0;
    }
    // complex and numpy.complex128 (a subclass of complex): both parts exact.
    if (PyComplex_Check(obj)) {
        const Py_complex c = PyComplex_AsCComplex(obj);
        *out = {tandem_from_double(c.real), tandem_from_double(c.imag)};
        return 0;
    }
    // complex64, clongdouble: each part as ddouble reads a real scalar.
    if (PyArray_IsScalar(obj, ComplexFloating)) {
        if (real_part(obj, "real", &out->real) < 0 || real_part(obj, "imag", &out->imag) < 0)
            return -1;
        return 0;
    }
    if (PyArray_Check(obj) && PyArray_NDIM(reinterpret_cast<PyArrayObject*>(obj)) == 0) {
        Py_INCREF(cdescr);
        PyObject* a = PyArray_CastToType(reinterpret_cast<PyArrayObject*>(obj), cdescr, 0);
        if (!a) return -1;
        *out = cload(PyArray_DATA(reinterpret_cast<PyArrayObject*>(a)));
        Py_DECREF(a);
        return 0;
    }
    if (PyUnicode_Check(obj) || PyBytes_Check(obj)) return parse_complex_text(obj, out);
    if (PyObject_TypeCheck(obj, &PyGenericArrType_Type) || PyFloat_Check(obj) || PyLong_Check(obj) ||
        is_float128(obj) ||
        PyObject_HasAttrString(obj, "as_integer_ratio")) {
        if (from_object(obj, &out->real) < 0) return -1;
        out->imag = tandem_from_hi_lo(0.0, 0.0);
        return 0;
    }
    PyErr_Format(PyExc_TypeError, "cannot convert %.200s to cddouble", Py_TYPE(obj)->tp_name);
    return -1;
}

}  // namespace ddouble
