// fast_slots.h: direct C-level entry points for the hot Float128 operations.
//
// Installed once, after the module body has registered everything. The
// pybind11 binding stays in place as it is: every call that is not the one
// certain case (exact Float128 operands holding a value) goes through it.
#pragma once

#include <pybind11/pybind11.h>

namespace tandem_python {

// Gives Float128 C-level number slots, comparison and deallocation, and the
// module functions' Float128 overloads direct entry points, when the instance
// layout of the pybind11 in use is the one fast_slots.cpp was written for.
// Otherwise it changes nothing. Returns whether the fast paths are in place.
bool install_fast_paths(pybind11::module_& m);

}  // namespace tandem_python
