// tandem_io.h: decimal text and the 16-byte binary form of a tandem.
//
// The six conversion functions are compiled once into the library and
// exported with C linkage under these plain names, so any language that can
// pass an SSE2 vector can link them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tandem.h"

#if defined(_WIN32)
#define TANDEM_EXPORT
#else
#define TANDEM_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Writes x with `digits` significant digits (clamped to 1..60, the last one
// truncated, not rounded) into buf, never more than buf_size bytes, NUL
// included. Nothing is written when buf is null or buf_size is 0.
TANDEM_EXPORT void tandem_to_string_prec(char* buf, size_t buf_size, tandem x, int digits);

// tandem_to_string_prec with 32 digits.
TANDEM_EXPORT void tandem_to_string(char* buf, size_t buf_size, tandem x);

// Writes the 32-digit text of x and a newline to standard output.
TANDEM_EXPORT void tandem_print(tandem x);

// The value of the longest prefix of str that reads as a decimal number,
// "nan" or "inf"; (0.0, 0.0) when there is none or str is null. Never reads
// past the terminating NUL.
TANDEM_EXPORT tandem tandem_from_string(const char* str);

// Writes the high then the low part, each as little-endian binary64, into
// out[0..15]. Does nothing when out is null.
TANDEM_EXPORT void tandem_to_bytes(uint8_t* out, tandem x);

// The pair stored by tandem_to_bytes, bit for bit; (0.0, 0.0) for null.
TANDEM_EXPORT tandem tandem_from_bytes(const uint8_t* in);

}  // extern "C"
