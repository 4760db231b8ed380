// tandem_frozen.h: a frozen copy of the library's headers and sources, kept
// in the test tree as the reference that every faster version must match bit
// for bit (test_frozen_crosscheck.cpp).
//
// include/ and src/ below are the library as it stood before the speed work,
// with two mechanical edits: the exported C names carry the prefix
// tandem_frozen_ (tandem_frozen_to_string, tandem_frozen_rows_apply, ...) and
// the sources include the frozen headers by relative path. Everything is
// wrapped in namespace tandem_frozen by this header and by the frozen_*.cpp
// units, so both versions link into one test binary. The system headers are
// included here first, at global scope; their include guards make the
// copies' own #include lines no-ops inside the namespace.
//
// Do not edit the copies: they are the reference.
#pragma once

#include <emmintrin.h>
#include <immintrin.h>
#include <stddef.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace tandem_frozen {
#include "include/tandem/complex128.hpp"
#include "include/tandem/float128.hpp"
#include "include/tandem/tandem.h"
#include "include/tandem/tandem_complex.h"
#include "include/tandem/tandem_consts.h"
#include "include/tandem/tandem_io.h"
#include "include/tandem/tandem_math.h"
#include "include/tandem/tandem_rows.h"
#include "include/tandem/tandem_utils.h"
}  // namespace tandem_frozen
