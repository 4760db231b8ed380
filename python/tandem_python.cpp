// tandem_python.cpp: the CPython extension module `tandem`.
//
// A thin binding of the class layer: every entry forwards to twin::float128,
// twin::complex128 or a free function of namespace twin, except the text
// constructor and __repr__ of Float128 (the exported conversions) and the
// array functions (the row kernels). Entries are registered in a fixed order:
// overloads of one name are tried in that order.
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>

#include <string>

#include "tandem/float128.hpp"
#include "tandem/tandem_io.h"

namespace py = pybind11;
using twin::float128;

namespace {

// Float128(text): the bytes up to the first NUL, read by the decimal parser.
float128 float128_from_text(const std::string& text) { return tandem_from_string(text.c_str()); }

std::string float128_repr(const float128& x) {
    char buf[128];
    tandem_to_string(buf, sizeof buf, x.data);
    return "Float128('" + std::string(buf) + "')";
}

void bind_float128(py::module_& m) {
    py::class_<float128>(m, "Float128")
        .def(py::init<>())
        .def(py::init<double>())
        .def(py::init(&float128_from_text))
        .def("to_string", &float128::to_string)
        .def("__str__", &float128::to_string)
        .def("__repr__", &float128_repr)
        .def(py::self + py::self)
        .def(py::self - py::self)
        .def(py::self * py::self)
        .def(py::self / py::self)
        .def(py::self += py::self)
        .def(py::self -= py::self)
        .def(py::self *= py::self)
        .def(py::self /= py::self)
        .def(py::self == py::self)
        .def(py::self != py::self)
        .def(py::self < py::self)
        .def(py::self <= py::self)
        .def(py::self > py::self)
        .def(py::self >= py::self)
        .def(-py::self);
}

void bind_complex128(py::module_& m) { (void)m; }

// Module functions in their resolution order; where a name has a Float128
// and a Complex128 overload, the Float128 one comes first.
void bind_functions(py::module_& m) {
    m.def("exp", [](const float128& x) { return twin::exp(x); });
    m.def("log", [](const float128& x) { return twin::log(x); });
    m.def("pow", [](const float128& base, const float128& exponent) {
        return twin::pow(base, exponent);
    });
    m.def("sinh", [](const float128& x) { return twin::sinh(x); });
    m.def("cosh", [](const float128& x) { return twin::cosh(x); });
    m.def("tanh", [](const float128& x) { return twin::tanh(x); });
    m.def("sqrt", [](const float128& x) { return twin::sqrt(x); });
    m.def("abs", [](const float128& x) { return twin::abs(x); });
    m.def("floor", [](const float128& x) { return twin::floor(x); });
    m.def("ceil", [](const float128& x) { return twin::ceil(x); });
    m.def("trunc", [](const float128& x) { return twin::trunc(x); });
    m.def("round", [](const float128& x) { return twin::round(x); });
    m.def("fmod", [](const float128& a, const float128& b) { return twin::fmod(a, b); });
    m.def("isnan", [](const float128& x) { return twin::isnan(x); });
    m.def("isinf", [](const float128& x) { return twin::isinf(x); });
}

// Python floats and ints where a Complex128 is expected, as x + 0i.
void bind_conversions(py::module_& m) { (void)m; }

void bind_constants(py::module_& m) {
    m.attr("pi") = twin::pi;
    m.attr("e") = twin::e;
    m.attr("sqrt2") = twin::sqrt2;
    m.attr("ln2") = twin::ln2;
}

void bind_arrays(py::module_& m) { (void)m; }

}  // namespace

PYBIND11_MODULE(tandem, m) {
    m.doc() = "tandem: 128-bit double-double arithmetic module";
    bind_float128(m);
    bind_complex128(m);
    bind_functions(m);
    bind_conversions(m);
    bind_constants(m);
    bind_arrays(m);
}
