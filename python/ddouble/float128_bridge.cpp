// float128_bridge.cpp: tandem.Float128 objects seen from the dtype. The
// module tandem and this one are compiled against the same pybind11, so they
// share its type registry: the class holds a twin::float128, read and made
// here through pybind11's own casts.
#include <pybind11/pybind11.h>

#include "common.h"
#include "tandem/float128.hpp"

namespace py = pybind11;

namespace ddouble {

namespace {
PyTypeObject* float128_type = nullptr;
}

int init_float128_bridge() {
    PyObject* tandem_module = PyImport_ImportModule("tandem");
    if (!tandem_module) return -1;
    PyObject* type = PyObject_GetAttrString(tandem_module, "Float128");
    Py_DECREF(tandem_module);
    if (!type) return -1;
    if (!PyType_Check(type)) {
        Py_DECREF(type);
        PyErr_SetString(PyExc_ImportError, "tandem.Float128 is not a type");
        return -1;
    }
    float128_type = reinterpret_cast<PyTypeObject*>(type);
    // The class must come from the same pybind11 registry as ours.
    if (!py::detail::get_type_info(typeid(twin::float128))) {
        PyErr_SetString(PyExc_ImportError,
                        "tandem_extra and tandem were built against different pybind11 builds");
        return -1;
    }
    return 0;
}

int is_float128(PyObject* obj) { return float128_type && PyObject_TypeCheck(obj, float128_type); }

tandem float128_value(PyObject* obj) { return py::handle(obj).cast<const twin::float128&>().data; }

PyObject* float128_new(tandem v) {
    try {
        return py::cast(twin::float128(v)).release().ptr();
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    }
}

}  // namespace ddouble
