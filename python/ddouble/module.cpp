// module.cpp: the extension module tandem_extra._dtype. It imports NumPy's C
// API, creates the scalar type, registers the dtype with NumPy's legacy
// user-dtype interface (type number, per-dtype functions, the name
// 'ddouble'), then the casts and the ufunc loops, and binds the two zero-copy
// views as_ddouble and as_rows.
#define TANDEM_DDOUBLE_IMPORT_NUMPY
#include "tandem/tandem_dense.h"
#include "common.h"

#include <pybind11/pybind11.h>

#include "complex_common.h"
#include "extra.h"
#include "format.h"
#include "text.h"

namespace py = pybind11;

namespace ddouble {

int type_num = NPY_NOTYPE;
PyArray_Descr* descr = nullptr;

namespace {

PyArray_ArrFuncs arrfuncs;

int import_numpy() {
    import_array1(-1);
    import_umath1(-1);
    return 0;
}

// Kind 'V' as ml_dtypes registers its floats: with kind 'f' NumPy's legacy
// promotion takes a 16-byte float for one of its own and np.result_type(ddouble,
// 0.5) becomes object.
int register_dtype(PyObject* numpy) {
    init_arrfuncs(&arrfuncs);
    PyArray_DescrProto proto = {
        PyObject_HEAD_INIT(&PyArrayDescr_Type) scalar_type,
        /*kind=*/'V',
        /*type=*/'y',
        /*byteorder=*/'=',
        /*flags=*/NPY_USE_SETITEM,
        /*type_num=*/0,
        /*elsize=*/16,
        /*alignment=*/8,
        /*subarray=*/nullptr,
        /*fields=*/nullptr,
        /*names=*/nullptr,
        /*f=*/&arrfuncs,
        /*metadata=*/nullptr,
        /*c_metadata=*/nullptr,
        /*hash=*/-1,
    };
    type_num = PyArray_RegisterDataType(&proto);
    if (type_num < 0) return -1;
    descr = PyArray_DescrFromType(type_num);
    if (!descr) return -1;
    PyObject* sctypes = PyObject_GetAttrString(numpy, "sctypeDict");
    if (!sctypes) return -1;
    int r = PyDict_SetItemString(sctypes, "ddouble", reinterpret_cast<PyObject*>(scalar_type));
    Py_DECREF(sctypes);
    if (r < 0) return -1;
    return PyObject_SetAttrString(reinterpret_cast<PyObject*>(scalar_type), "dtype",
                                  reinterpret_cast<PyObject*>(descr));
}

// A new array on the same memory as `base`, which it keeps alive.
py::object view_of(PyArrayObject* base, PyArray_Descr* d, int nd, npy_intp* dims,
                   npy_intp* strides) {
    Py_INCREF(d);
    Py_INCREF(base);
    int flags = PyArray_FLAGS(base) & NPY_ARRAY_WRITEABLE;
    PyObject* r = PyArray_NewFromDescr(&PyArray_Type, d, nd, dims, strides, PyArray_DATA(base),
                                       flags, nullptr);
    if (!r) {
        Py_DECREF(base);
        throw py::error_already_set();
    }
    // Steals the reference to base, even on failure.
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(r),
                              reinterpret_cast<PyObject*>(base)) < 0) {
        Py_DECREF(r);
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(r);
}

// (..., 2) float64 -> (...) ddouble on the same memory.
py::object as_ddouble(py::handle rows) {
    PyObject* a = PyArray_FROMANY(rows.ptr(), NPY_DOUBLE, 1, 0, 0);
    if (!a) throw py::error_already_set();
    py::object keep = py::reinterpret_steal<py::object>(a);
    auto* arr = reinterpret_cast<PyArrayObject*>(a);
    const int nd = PyArray_NDIM(arr);
    if (PyArray_DIM(arr, nd - 1) != 2)
        throw py::value_error("as_ddouble: the last axis must have length 2 (high, low)");
    if (PyArray_STRIDE(arr, nd - 1) != 8)
        throw py::value_error(
            "as_ddouble: the two parts must be adjacent (last-axis stride 8); "
            "use numpy.ascontiguousarray first");
    return view_of(arr, descr, nd - 1, PyArray_DIMS(arr), PyArray_STRIDES(arr));
}

// (...) ddouble -> (..., 2) float64 on the same memory.
py::object as_rows(py::handle a) {
    Py_INCREF(descr);
    PyObject* obj = PyArray_FromAny(a.ptr(), descr, 0, 0, 0, nullptr);
    if (!obj) throw py::error_already_set();
    py::object keep = py::reinterpret_steal<py::object>(obj);
    auto* arr = reinterpret_cast<PyArrayObject*>(obj);
    const int nd = PyArray_NDIM(arr);
    if (nd + 1 > NPY_MAXDIMS) throw py::value_error("as_rows: too many dimensions");
    npy_intp dims[NPY_MAXDIMS], strides[NPY_MAXDIMS];
    for (int k = 0; k < nd; ++k) {
        dims[k] = PyArray_DIM(arr, k);
        strides[k] = PyArray_STRIDE(arr, k);
    }
    dims[nd] = 2;
    strides[nd] = 8;
    return view_of(arr, PyArray_DescrFromType(NPY_DOUBLE), nd + 1, dims, strides);
}

}  // namespace
}  // namespace ddouble

namespace ddouble {
void register_linalg(py::module_& m);  // linalg.cpp
}

PYBIND11_MODULE(_dtype, m) {
    using namespace ddouble;
    m.doc() = "The NumPy dtype ddouble: double-double elements of 16 bytes (hi, lo).";
    if (import_numpy() < 0 || init_float128_bridge() < 0 || init_text() < 0 ||
        create_scalar_type(m.ptr()) < 0)
        throw py::error_already_set();
    py::module_ numpy = py::module_::import("numpy");
    if (register_dtype(numpy.ptr()) < 0 || guard_descr_state() < 0 || register_casts() < 0 ||
        register_ufuncs(numpy.ptr()) < 0 || register_ufuncs_extra(numpy.ptr()) < 0 ||
        register_fpe_checks(numpy.ptr()) < 0)
        throw py::error_already_set();
    m.attr("ddouble") = py::handle(reinterpret_cast<PyObject*>(scalar_type));
    // The complex dtype cddouble (complex_*.cpp), after every ddouble loop and
    // its floating-point checks are in place.
    register_complex(m, numpy.ptr());
    m.def("as_ddouble", &as_ddouble, py::arg("rows"),
          "View an (..., 2) float64 array of (high, low) rows as a ddouble array of shape (...),\n"
          "without copying. The last axis must have stride 8 (each pair adjacent).");
    m.def("as_rows", &as_rows, py::arg("a"),
          "View a ddouble array of shape (...) as an (..., 2) float64 array of (high, low)\n"
          "rows, without copying.");
    bind_format(m);
    bind_peer_casts(m);
    m.def("set_num_threads",
          [](int n) {
              if (n < 1) throw py::value_error("set_num_threads: n must be at least 1");
              tandem_dense_set_num_threads(n);
          },
          py::arg("n"),
          "Threads of the dense kernels behind @, np.matmul and their relatives (the default\n"
          "is TANDEM_NUM_THREADS or the usable processors). Never changes a result bit.");
    m.def("get_num_threads", [] { return tandem_dense_get_num_threads(); },
          "The number of threads the dense kernels use.");
    register_linalg(m);
}
