// binary64_arg.h: binary64 parameters that refuse values with an imaginary part.
//
// A binary64 parameter of the binding converts its argument through the
// interpreter's float protocol. NumPy's complex scalars and complex arrays
// answer that protocol with their real part and a mere ComplexWarning, so the
// imaginary part would be lost without an error. The types below load exactly
// like `double` and `py::array_t<double, forcecast>` (same conversions, same
// rendered signatures) but do not load such a value: the call then ends in the
// binding library's TypeError for incompatible arguments.
#pragma once

#include <cstring>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace tandem_binding {

namespace detail {

// The NumPy types the test needs, looked up once NumPy is loaded. NumPy is
// never imported from here: no NumPy object exists before NumPy is loaded.
struct numpy_types {
    PyObject* complexfloating = nullptr;
    PyObject* ndarray = nullptr;
};

inline const numpy_types& numpy_types_if_loaded() {
    static numpy_types types;
    if (types.ndarray == nullptr) {
        static PyObject* name = PyUnicode_InternFromString("numpy");
        PyObject* np = name != nullptr ? PyImport_GetModule(name) : nullptr;
        if (np == nullptr) {
            PyErr_Clear();
            return types;
        }
        PyObject* cf = PyObject_GetAttrString(np, "complexfloating");
        PyObject* nd = PyObject_GetAttrString(np, "ndarray");
        Py_DECREF(np);
        if (cf == nullptr || nd == nullptr || !PyType_Check(cf) || !PyType_Check(nd)) {
            Py_XDECREF(cf);
            Py_XDECREF(nd);
            PyErr_Clear();
            return types;
        }
        types.complexfloating = cf;  // kept for the life of the process
        types.ndarray = nd;
    }
    return types;
}

// The one-character kind of an ndarray's dtype ('c' for complex, 'O' for
// object), read from the array's descriptor.
inline char dtype_kind(PyObject* array) {
    return pybind11::reinterpret_borrow<pybind11::array>(array).dtype().kind();
}

}  // namespace detail

// True for every value that a binary64 parameter refuses because its float
// conversion would drop part of it: the values with an imaginary part
// (Python's complex and its subclasses, numpy.complex128 among them, every
// numpy.complexfloating scalar, NumPy arrays of complex dtype) and the
// double-double scalars of tandem_extra.ddouble. Any other such type is one
// more check here.
inline bool refused_as_binary64(PyObject* obj) {
    if (PyFloat_CheckExact(obj) || PyLong_CheckExact(obj)) return false;  // the common case
    if (PyComplex_Check(obj)) return true;
    // A ddouble scalar has __float__, which would drop its low part.
    if (std::strcmp(Py_TYPE(obj)->tp_name, "tandem_extra.ddouble") == 0) return true;
    const detail::numpy_types& np = detail::numpy_types_if_loaded();
    if (np.ndarray == nullptr) return false;
    if (PyObject_TypeCheck(obj, reinterpret_cast<PyTypeObject*>(np.complexfloating))) return true;
    if (PyObject_TypeCheck(obj, reinterpret_cast<PyTypeObject*>(np.ndarray)))
        return detail::dtype_kind(obj) == 'c';
    return false;
}

// A binary64 parameter; converts to double where the class layer takes one.
struct binary64 {
    double value;
    operator double() const { return value; }
};

// A float64 (N, k) array-like parameter, cast by NumPy as array_t<double,
// forcecast> does, that refuses complex data: complex arrays, and array-likes
// (nested lists) that NumPy reads as complex or as objects holding complex values.
struct real_rows : pybind11::array_t<double, pybind11::array::forcecast> {
    using base = pybind11::array_t<double, pybind11::array::forcecast>;
    real_rows() = default;
    explicit real_rows(base&& a) : base(std::move(a)) {}
};

namespace detail {

// An array-like whose cast to float64 would drop imaginary parts: complex
// data, or objects among which one is refused as a binary64.
inline bool holds_refused_values(pybind11::handle src) {
    pybind11::array found;
    if (pybind11::isinstance<pybind11::array>(src)) {
        found = pybind11::reinterpret_borrow<pybind11::array>(src);
    } else {
        // What NumPy reads the array-like as, with no dtype imposed.
        found = pybind11::array::ensure(src);
        if (!found) return false;  // the float64 cast below fails the same way
    }
    char kind = dtype_kind(found.ptr());
    if (kind == 'c') return true;
    if (kind == 'O') {
        for (pybind11::handle item : found.attr("flat"))
            if (refused_as_binary64(item.ptr())) return true;
    }
    return false;
}

}  // namespace detail

}  // namespace tandem_binding

namespace pybind11 {
namespace detail {

template <>
struct type_caster<tandem_binding::binary64> {
    PYBIND11_TYPE_CASTER(tandem_binding::binary64, make_caster<double>::name);

    bool load(handle src, bool convert) {
        if (!src || tandem_binding::refused_as_binary64(src.ptr())) return false;
        make_caster<double> inner;
        if (!inner.load(src, convert)) return false;
        value.value = static_cast<double>(inner);
        return true;
    }

    static handle cast(tandem_binding::binary64 v, return_value_policy, handle) {
        return PyFloat_FromDouble(v.value);
    }
};

template <>
struct type_caster<tandem_binding::real_rows> {
    using base = tandem_binding::real_rows::base;
    PYBIND11_TYPE_CASTER(tandem_binding::real_rows, make_caster<base>::name);

    bool load(handle src, bool convert) {
        if (!src) return false;
        // NumPy is loaded by the time an array argument is cast.
        npy_api::get();
        if (tandem_binding::detail::holds_refused_values(src)) return false;
        make_caster<base> inner;
        if (!inner.load(src, convert)) return false;
        value = tandem_binding::real_rows(cast_op<base&&>(std::move(inner)));
        return true;
    }

    static handle cast(const tandem_binding::real_rows& v, return_value_policy, handle) {
        return v.inc_ref();
    }
};

}  // namespace detail
}  // namespace pybind11
