// tandem_math.h: elementary functions of a tandem, built from the arithmetic of
// tandem.h and the stored tables of tandem_consts.h.
#pragma once

#include <cmath>
#include <cstdint>

#include "tandem.h"
#include "tandem_consts.h"
#include "tandem_utils.h"

// ---------------------------------------------------------------------------
// Exponential family: exp, log, pow, sinh, cosh, tanh
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Rounding and remainder: floor, ceil, trunc, round, fmod
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Trigonometric family: sincos, sin, cos, tan, atan, atan2, asin, acos
// ---------------------------------------------------------------------------
