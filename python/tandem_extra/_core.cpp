// _core.cpp: the compiled half of the companion package tandem_extra.
//
// Exact ways in and out of tandem's Float128 and Complex128: the binary64
// parts, (N, 2) and (N, 4) float64 rows, the 16-byte form and the key. The
// classes are the ones tandem registers; this module imports tandem first so
// that the binding library shares them and takes and returns tandem's objects.
// Nothing here rounds: every value leaves and enters as the binary64 pair it
// is, with no normalisation.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../binary64_arg.h"
#include "tandem/complex128.hpp"
#include "tandem/float128.hpp"
#include "tandem/tandem_io.h"

namespace py = pybind11;
using twin::complex128;
using twin::float128;

namespace {

// One part of a pair as given by the caller: a float, an int that is a
// binary64 value, or a NumPy float16/float32 (widened exactly). Anything else
// would have to be rounded, so it is refused.
struct part {
    double value;
};

// A real argument of the functions: a Float128 as it is, or a Python float or
// int converted exactly (an int to its nearest double-double).
struct real_arg {
    float128 value;
};

double hi(const float128& x) { return _tandem_hi(x.data); }
double lo(const float128& x) { return _tandem_lo(x.data); }

// Nearest double-double of a Python int: h = RN(v) by the interpreter's
// correctly rounded conversion (OverflowError past the binary64 range), then
// l = RN(v - h), where v - h is an exact integer.
float128 nearest_of_int(py::handle v) {
    double h = PyLong_AsDouble(v.ptr());
    if (h == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    py::object h_int = py::reinterpret_steal<py::object>(PyLong_FromDouble(h));
    if (!h_int) throw py::error_already_set();
    py::object rest = py::reinterpret_steal<py::object>(PyNumber_Subtract(v.ptr(), h_int.ptr()));
    if (!rest) throw py::error_already_set();
    double l = PyLong_AsDouble(rest.ptr());
    if (l == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return float128(tandem_from_hi_lo(h, l));
}

}  // namespace

namespace pybind11 {
namespace detail {

template <>
struct type_caster<part> {
    PYBIND11_TYPE_CASTER(part, io_name("float", "float"));

    bool load(handle src, bool convert) {
        if (!src) return false;
        if (PyFloat_Check(src.ptr())) {
            value.value = PyFloat_AS_DOUBLE(src.ptr());
            return true;
        }
        if (PyLong_Check(src.ptr())) {
            double d = PyLong_AsDouble(src.ptr());
            bool exact = !(d == -1.0 && PyErr_Occurred());
            if (exact) {
                object back = reinterpret_steal<object>(PyLong_FromDouble(d));
                exact = back && PyObject_RichCompareBool(back.ptr(), src.ptr(), Py_EQ) == 1;
            }
            if (!exact) {
                PyErr_Clear();
                throw value_error("from_parts(): " + str(src).cast<std::string>() +
                                  " is not a binary64 value");
            }
            value.value = d;
            return true;
        }
        if (convert) {
            // NumPy float16 and float32 widen to binary64 exactly.
            module_ np = module_::import("numpy");
            if (isinstance(src, np.attr("float32")) || isinstance(src, np.attr("float16"))) {
                value.value = src.attr("__float__")().cast<double>();
                return true;
            }
        }
        return false;
    }

    static handle cast(part p, return_value_policy, handle) { return PyFloat_FromDouble(p.value); }
};

template <>
struct type_caster<real_arg> {
    PYBIND11_TYPE_CASTER(real_arg, io_name("tandem.Float128 | float | int", "tandem.Float128"));

    bool load(handle src, bool convert) {
        if (!src) return false;
        make_caster<float128> f;
        if (f.load(src, false)) {
            value.value = cast_op<const float128&>(f);
            return true;
        }
        if (PyFloat_Check(src.ptr())) {
            value.value = float128(PyFloat_AS_DOUBLE(src.ptr()));
            return true;
        }
        if (PyLong_Check(src.ptr())) {
            value.value = nearest_of_int(src);
            return true;
        }
        (void)convert;
        return false;
    }

    static handle cast(const real_arg& a, return_value_policy p, handle parent) {
        return make_caster<float128>::cast(a.value, p, parent);
    }
};

}  // namespace detail
}  // namespace pybind11

namespace {

py::tuple parts_of(const float128& x) { return py::make_tuple(hi(x), lo(x)); }

py::tuple parts_of(const complex128& z) {
    float128 r = z.real(), i = z.imag();
    return py::make_tuple(hi(r), lo(r), hi(i), lo(i));
}

// The key drops the sign of zero parts (x + 0.0 turns -0.0 into +0.0 and
// changes nothing else), so equal normalised pairs give equal keys.
py::tuple key_of(const float128& x) { return py::make_tuple(hi(x) + 0.0, lo(x) + 0.0); }

py::tuple key_of(const complex128& z) {
    float128 r = z.real(), i = z.imag();
    return py::make_tuple(hi(r) + 0.0, lo(r) + 0.0, hi(i) + 0.0, lo(i) + 0.0);
}

py::bytes bytes_of(const float128& x) {
    uint8_t out[16];
    tandem_to_bytes(out, x.data);
    return py::bytes(reinterpret_cast<const char*>(out), sizeof out);
}

py::bytes bytes_of(const complex128& z) {
    uint8_t out[32];
    tandem_to_bytes(out, z.data.real);
    tandem_to_bytes(out + 16, z.data.imag);
    return py::bytes(reinterpret_cast<const char*>(out), sizeof out);
}

// 16 bytes make a Float128, 32 bytes a Complex128; any bytes-like object.
py::object from_bytes(py::handle b) {
    if (PyUnicode_Check(b.ptr()) || !PyObject_CheckBuffer(b.ptr()))
        throw py::type_error("from_bytes() takes a bytes-like object, not '" +
                             std::string(Py_TYPE(b.ptr())->tp_name) + "'");
    Py_buffer view;
    if (PyObject_GetBuffer(b.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    const auto* in = static_cast<const uint8_t*>(view.buf);
    Py_ssize_t n = view.len;
    py::object result;
    if (n == 16) {
        result = py::cast(float128(tandem_from_bytes(in)));
    } else if (n == 32) {
        result = py::cast(complex128(tandem_complex{tandem_from_bytes(in), tandem_from_bytes(in + 16)}));
    }
    PyBuffer_Release(&view);
    if (!result)
        throw py::value_error("from_bytes() needs 16 bytes (Float128) or 32 bytes (Complex128), got " +
                              std::to_string(n));
    return result;
}

// Items of an iterable of Float128 (columns hi, lo) or of Complex128 (columns
// re_hi, re_lo, im_hi, im_lo) written into a new C-contiguous float64 array.
py::array_t<double> to_rows(py::handle iterable) {
    py::object seq = py::reinterpret_steal<py::object>(
        PySequence_Fast(iterable.ptr(), "to_rows() takes an iterable of Float128 or Complex128"));
    if (!seq) throw py::error_already_set();
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
    PyObject** items = PySequence_Fast_ITEMS(seq.ptr());
    PyTypeObject* f_type = reinterpret_cast<PyTypeObject*>(py::type::of<float128>().ptr());
    PyTypeObject* c_type = reinterpret_cast<PyTypeObject*>(py::type::of<complex128>().ptr());
    bool complex_rows = n > 0 && PyObject_TypeCheck(items[0], c_type);
    PyTypeObject* want = complex_rows ? c_type : f_type;
    py::ssize_t width = complex_rows ? 4 : 2;
    py::array_t<double> out({py::ssize_t(n), width});
    double* row = out.mutable_data();
    for (Py_ssize_t i = 0; i < n; ++i, row += width) {
        if (!PyObject_TypeCheck(items[i], want))
            throw py::type_error("to_rows(): item " + std::to_string(i) + " is a '" +
                                 std::string(Py_TYPE(items[i])->tp_name) + "', expected " +
                                 (complex_rows ? "Complex128 like item 0" : "Float128") +
                                 " (convert numbers with to_float128 or to_complex128)");
        if (complex_rows) {
            const complex128& z = py::handle(items[i]).cast<const complex128&>();
            row[0] = _tandem_hi(z.data.real);
            row[1] = _tandem_lo(z.data.real);
            row[2] = _tandem_hi(z.data.imag);
            row[3] = _tandem_lo(z.data.imag);
        } else {
            const float128& x = py::handle(items[i]).cast<const float128&>();
            row[0] = _tandem_hi(x.data);
            row[1] = _tandem_lo(x.data);
        }
    }
    return out;
}

// Rows back to a list of Float128 (width 2) or Complex128 (width 4). The data
// must already be binary64 values: float64 passes as it is (any strides);
// float16 and float32 widen exactly; other dtypes are refused, as casting them
// could round (int64, longdouble) or drop an imaginary part (complex).
py::list from_rows(py::handle obj) {
    py::array found = py::array::ensure(obj);
    if (!found) throw py::type_error("from_rows() takes an (N, 2) or (N, 4) array of float64");
    py::dtype dt = found.dtype();
    char kind = dt.kind();
    bool exact_ints = false;
    if (kind == 'i' || kind == 'u' || kind == 'b') {
        // Small integers are binary64 values; larger ones are checked below.
        exact_ints = true;
    } else if (kind != 'f' || dt.itemsize() > 8) {
        throw py::type_error("from_rows() takes float64 rows (float16 and float32 widen exactly), not dtype " +
                             py::str(dt).cast<std::string>());
    }
    py::array_t<double> rows = py::array_t<double, py::array::forcecast>::ensure(found);
    if (!rows) throw py::error_already_set();
    if (exact_ints && !found.attr("__eq__")(rows).attr("all")().cast<bool>())
        throw py::value_error("from_rows(): an integer in the rows is not a binary64 value");
    if (rows.ndim() != 2 || (rows.shape(1) != 2 && rows.shape(1) != 4))
        throw py::value_error("from_rows() takes an array of shape (N, 2) or (N, 4)");
    py::ssize_t n = rows.shape(0), width = rows.shape(1);
    py::ssize_t s0 = rows.strides(0), s1 = rows.strides(1);
    const char* base = reinterpret_cast<const char*>(rows.data());
    py::list out(n);
    for (py::ssize_t i = 0; i < n; ++i) {
        const char* r = base + i * s0;
        auto at = [&](py::ssize_t j) { return *reinterpret_cast<const double*>(r + j * s1); };
        py::object item;
        if (width == 2)
            item = py::cast(float128(tandem_from_hi_lo(at(0), at(1))));
        else
            item = py::cast(complex128(tandem_complex{tandem_from_hi_lo(at(0), at(1)),
                                                      tandem_from_hi_lo(at(2), at(3))}));
        PyList_SET_ITEM(out.ptr(), i, item.release().ptr());
    }
    return out;
}

void bind_exact_io(py::module_& m) {
    m.def("parts", [](const float128& x) { return parts_of(x); },
          "parts(x) -> (hi, lo): the two binary64 parts of a Float128, bit for bit");
    m.def("parts", [](const complex128& z) { return parts_of(z); },
          "parts(z) -> (re_hi, re_lo, im_hi, im_lo): the four binary64 parts of a Complex128");
    m.def("from_parts", [](part h, part l) { return float128(tandem_from_hi_lo(h.value, l.value)); },
          "from_parts(hi, lo) -> Float128 holding exactly this pair, not normalised");
    m.def("from_parts",
          [](part rh, part rl, part ih, part il) {
              return complex128(tandem_complex{tandem_from_hi_lo(rh.value, rl.value),
                                               tandem_from_hi_lo(ih.value, il.value)});
          },
          "from_parts(re_hi, re_lo, im_hi, im_lo) -> Complex128 holding exactly these pairs");
    m.def("to_rows", &to_rows,
          "to_rows(iterable) -> float64 array of shape (N, 2) for Float128 items, (N, 4) for "
          "Complex128 items; each row holds the parts bit for bit");
    m.def("from_rows", &from_rows,
          "from_rows(array) -> list of Float128 for shape (N, 2), of Complex128 for shape (N, 4)");
    m.def("to_bytes", [](const float128& x) { return bytes_of(x); },
          "to_bytes(x) -> 16 bytes: hi then lo, each a little-endian binary64");
    m.def("to_bytes", [](const complex128& z) { return bytes_of(z); },
          "to_bytes(z) -> 32 bytes: the real part's 16 bytes, then the imaginary part's");
    m.def("from_bytes", &from_bytes,
          "from_bytes(b) -> Float128 from 16 bytes or Complex128 from 32 bytes, bit for bit");
    m.def("key", [](const float128& x) { return key_of(x); },
          "key(x) -> hashable (hi, lo) with -0.0 read as +0.0; equal normalised values give "
          "equal keys");
    m.def("key", [](const complex128& z) { return key_of(z); },
          "key(z) -> hashable (re_hi, re_lo, im_hi, im_lo) with -0.0 read as +0.0");
}

// The functions, each under its class-layer name; where a name also has a
// Complex128 overload, the Float128 one is registered first.
void bind_functions(py::module_& m) {
    m.def("exp", [](real_arg x) { return twin::exp(x.value); });
    m.def("log", [](real_arg x) { return twin::log(x.value); });
    m.def("sqrt", [](real_arg x) { return twin::sqrt(x.value); });
    m.def("pow", [](real_arg base, real_arg e) { return twin::pow(base.value, e.value); });
}

}  // namespace


PYBIND11_MODULE(_core, m) {
    // Float128 and Complex128 are the classes tandem registered.
    py::module_::import("tandem");
    m.doc() = "tandem_extra._core: exact parts, rows, bytes and keys of tandem's values";
    bind_exact_io(m);
    bind_functions(m);
}
