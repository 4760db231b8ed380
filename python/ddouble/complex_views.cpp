// complex_views.cpp: the parts of cddouble arrays as ddouble views, the
// attributes ndarray.real / ndarray.imag for cddouble arrays, the ufunc
// behind tandem_extra.angle, and the registration of the complex dtype in
// tandem_extra._dtype.
//
// NumPy's ndarray.real and .imag know only its built-in complex types: for
// any other dtype .real is the array itself and .imag an array of zeros, so
// for a cddouble array both would be silently wrong (and np.real, np.imag,
// np.var ... use them). The two attributes of ndarray are replaced by ones
// that give the ddouble views of the parts for a cddouble array and call
// NumPy's own attribute for every other array, unchanged.
#include "complex_common.h"

namespace py = pybind11;

namespace ddouble {

PyUFuncGenericFunction angle_loop();  // complex_ufuncs.cpp

namespace {

bool is_carray(PyObject* obj) {
    return PyArray_Check(obj) &&
           PyArray_DESCR(reinterpret_cast<PyArrayObject*>(obj))->type_num == ctype_num;
}

// The ddouble array on the part at byte `offset` (0 real, 16 imaginary) of
// each element of the cddouble array `base`, which it keeps alive; writeable
// when base is.
PyObject* part_view(PyObject* base_obj, int offset) {
    auto* base = reinterpret_cast<PyArrayObject*>(base_obj);
    // The parts of a byte-swapped cddouble array are byte-swapped ddoubles.
    PyArray_Descr* part = PyArray_ISNBO(PyArray_DESCR(base)->byteorder)
                              ? (Py_INCREF(descr), descr)
                              : PyArray_DescrNewByteorder(descr, NPY_SWAP);
    if (!part) return nullptr;
    const int flags = PyArray_FLAGS(base) & NPY_ARRAY_WRITEABLE;
    PyObject* r = PyArray_NewFromDescr(&PyArray_Type, part, PyArray_NDIM(base), PyArray_DIMS(base),
                                       PyArray_STRIDES(base), PyArray_BYTES(base) + offset, flags,
                                       nullptr);
    if (!r) return nullptr;
    Py_INCREF(base_obj);
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(r), base_obj) < 0) {
        Py_DECREF(r);
        return nullptr;
    }
    return r;
}

// ---- ndarray.real / ndarray.imag ------------------------------------------------

PyObject* numpy_attr[2] = {nullptr, nullptr};  // NumPy's own descriptors: real, imag

PyObject* part_get(PyObject* self, void* closure) {
    const int which = static_cast<int>(reinterpret_cast<intptr_t>(closure));
    if (is_carray(self)) return part_view(self, 16 * which);
    PyObject* orig = numpy_attr[which];
    return Py_TYPE(orig)->tp_descr_get(orig, self, reinterpret_cast<PyObject*>(Py_TYPE(self)));
}

int part_set(PyObject* self, PyObject* value, void* closure) {
    const int which = static_cast<int>(reinterpret_cast<intptr_t>(closure));
    if (value && is_carray(self)) {
        PyObject* view = part_view(self, 16 * which);
        if (!view) return -1;
        int r = PyArray_CopyObject(reinterpret_cast<PyArrayObject*>(view), value);
        Py_DECREF(view);
        return r;
    }
    PyObject* orig = numpy_attr[which];
    return Py_TYPE(orig)->tp_descr_set(orig, self, value);
}

PyGetSetDef part_defs[2] = {
    {"real", part_get, part_set, nullptr, reinterpret_cast<void*>(intptr_t(0))},
    {"imag", part_get, part_set, nullptr, reinterpret_cast<void*>(intptr_t(1))},
};
std::string part_docs[2];

int install_part_attributes() {
    PyObject* dict = PyArray_Type.tp_dict;
    for (int which = 0; which < 2; ++which) {
        PyObject* orig = PyDict_GetItemString(dict, part_defs[which].name);
        if (!orig || !Py_TYPE(orig)->tp_descr_get || !Py_TYPE(orig)->tp_descr_set) {
            PyErr_Format(PyExc_ImportError, "numpy.ndarray.%s is not a data descriptor",
                         part_defs[which].name);
            return -1;
        }
        if (numpy_attr[which]) continue;  // installed already
        Py_INCREF(orig);
        numpy_attr[which] = orig;
        PyObject* doc = PyObject_GetAttrString(orig, "__doc__");
        if (doc && PyUnicode_Check(doc)) part_docs[which] = PyUnicode_AsUTF8(doc);
        Py_XDECREF(doc);
        PyErr_Clear();
        part_docs[which] += which == 0
                                ? "\n\nFor a cddouble array: the real parts, a ddouble view."
                                : "\n\nFor a cddouble array: the imaginary parts, a ddouble view.";
        part_defs[which].doc = part_docs[which].c_str();
        PyObject* mine = PyDescr_NewGetSet(&PyArray_Type, &part_defs[which]);
        if (!mine) return -1;
        int r = PyDict_SetItemString(dict, part_defs[which].name, mine);
        Py_DECREF(mine);
        if (r < 0) return -1;
    }
    PyType_Modified(&PyArray_Type);
    return 0;
}

// ---- bindings -------------------------------------------------------------------

py::object part_of(py::handle a, int which) {
    if (PyObject_TypeCheck(a.ptr(), cscalar_type))
        return py::reinterpret_steal<py::object>(PyObject_GetAttrString(a.ptr(), which ? "imag" : "real"));
    Py_INCREF(cdescr);
    PyObject* arr = PyArray_FromAny(a.ptr(), cdescr, 0, 0, 0, nullptr);
    if (!arr) throw py::error_already_set();
    py::object keep = py::reinterpret_steal<py::object>(arr);
    PyObject* v = part_view(arr, 16 * which);
    if (!v) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(v);
}

// (..., 4) float64 -> (...) cddouble on the same memory.
py::object as_cddouble(py::handle rows) {
    PyObject* a = PyArray_FROMANY(rows.ptr(), NPY_DOUBLE, 1, 0, 0);
    if (!a) throw py::error_already_set();
    py::object keep = py::reinterpret_steal<py::object>(a);
    auto* arr = reinterpret_cast<PyArrayObject*>(a);
    const int nd = PyArray_NDIM(arr);
    if (PyArray_DIM(arr, nd - 1) != 4)
        throw py::value_error(
            "as_cddouble: the last axis must have length 4 (re.hi, re.lo, im.hi, im.lo)");
    if (PyArray_STRIDE(arr, nd - 1) != 8)
        throw py::value_error(
            "as_cddouble: the four parts must be adjacent (last-axis stride 8); "
            "use numpy.ascontiguousarray first");
    Py_INCREF(cdescr);
    const int flags = PyArray_FLAGS(arr) & NPY_ARRAY_WRITEABLE;
    PyObject* r = PyArray_NewFromDescr(&PyArray_Type, cdescr, nd - 1, PyArray_DIMS(arr),
                                       PyArray_STRIDES(arr), PyArray_DATA(arr), flags, nullptr);
    if (!r) throw py::error_already_set();
    Py_INCREF(a);
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(r), a) < 0) {
        Py_DECREF(r);
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(r);
}

PyObject* make_angle_ufunc() {
    PyObject* u = PyUFunc_FromFuncAndData(nullptr, nullptr, nullptr, 0, 1, 1, PyUFunc_None,
                                          "_angle",
                                          "The argument of each cddouble element in [-pi, pi], a "
                                          "ddouble: twin::arg, the bits of tandem_extra.arg.",
                                          0);
    if (!u) return nullptr;
    int types[2] = {ctype_num, type_num};
    if (PyUFunc_RegisterLoopForType(reinterpret_cast<PyUFuncObject*>(u), ctype_num, angle_loop(),
                                    types, nullptr) < 0) {
        Py_DECREF(u);
        return nullptr;
    }
    return u;
}

}  // namespace

void bind_complex(py::module_& m) {
    m.attr("cddouble") = py::handle(reinterpret_cast<PyObject*>(cscalar_type));
    m.def("real", [](py::handle a) { return part_of(a, 0); }, py::arg("a"),
          "The real parts of a cddouble array as a ddouble view (writeable when the array is);\n"
          "of a cddouble scalar, a ddouble. Other input is converted to cddouble first.");
    m.def("imag", [](py::handle a) { return part_of(a, 1); }, py::arg("a"),
          "The imaginary parts of a cddouble array as a ddouble view (writeable when the array\n"
          "is); of a cddouble scalar, a ddouble. Other input is converted to cddouble first.");
    m.def("as_cddouble", &as_cddouble, py::arg("rows"),
          "View an (..., 4) float64 array of (re.hi, re.lo, im.hi, im.lo) rows as a cddouble\n"
          "array of shape (...), without copying. The last axis must have stride 8.");
    PyObject* angle = make_angle_ufunc();
    if (!angle) throw py::error_already_set();
    m.attr("_angle") = py::reinterpret_steal<py::object>(angle);
}

void register_complex(py::module_& m, PyObject* numpy) {
    if (create_complex_scalar_type() < 0 || register_complex_dtype(numpy) < 0 ||
        register_complex_ufuncs(numpy) < 0 || install_part_attributes() < 0)
        throw py::error_already_set();
    bind_complex(m);
}

}  // namespace ddouble
