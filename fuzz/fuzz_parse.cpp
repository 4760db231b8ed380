// Fuzz target of tandem_from_string: any bytes, up to the first NUL, in a
// heap block of exactly that many bytes plus the NUL, so that reading one
// byte past the terminator is an AddressSanitizer error.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tandem/tandem_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const void* nul = std::memchr(data, 0, size);
    const size_t len = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : size;
    char* text = static_cast<char*>(std::malloc(len + 1));
    std::memcpy(text, data, len);
    text[len] = '\0';

    const tandem x = tandem_from_string(text);
    double hi, lo;
    tandem_extract(x, &hi, &lo);
    uint64_t hi_bits, lo_bits;
    std::memcpy(&hi_bits, &hi, 8);
    std::memcpy(&lo_bits, &lo, 8);
    // The parser's only NaN is the word "nan": the fixed quiet NaN over +0.0.
    if (hi != hi && (hi_bits != 0x7ff8000000000000ull || lo_bits != 0)) std::abort();
    // Infinities come with a low part of +0.0.
    if (_tandem_is_inf(hi) && lo_bits != 0) std::abort();

    // Whatever was read formats within the longest text of a finite value.
    char buf[128];
    tandem_to_string(buf, sizeof buf, x);
    if (std::strlen(buf) > 67) std::abort();
    std::free(text);
    return 0;
}
