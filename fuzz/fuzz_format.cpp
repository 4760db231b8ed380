// Fuzz target of tandem_to_string_prec: any bit pattern of (hi, lo), any int
// `digits` (INT_MIN and INT_MAX included) and any buf_size from 0 to 299,
// written into a heap block of exactly buf_size bytes. Input layout: bytes
// 0-7 hi, 8-15 lo, 16-19 digits, 20-21 buf_size; missing bytes are zero.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tandem/tandem_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t in[22] = {0};
    std::memcpy(in, data, size < sizeof in ? size : sizeof in);
    double hi, lo;
    int32_t digits;
    uint16_t raw_size;
    std::memcpy(&hi, in, 8);
    std::memcpy(&lo, in + 8, 8);
    std::memcpy(&digits, in + 16, 4);
    std::memcpy(&raw_size, in + 20, 2);
    const size_t buf_size = raw_size % 300;
    const tandem x = tandem_from_hi_lo(hi, lo);

    // The whole text, for comparison: the longest one (an unnormalised pair
    // with a 63-character leading part) is 129 characters.
    char full[256];
    tandem_to_string_prec(full, sizeof full, x, digits);
    const size_t full_len = std::strlen(full);
    if (full_len > 129) std::abort();
    // A normalised finite pair never needs more than 67 characters.
    if (hi == hi && !_tandem_is_inf(hi) && hi + lo == hi && full_len > 67) std::abort();

    // Exactly buf_size bytes: the text is its first buf_size - 1 characters
    // and a NUL; with buf_size 0 nothing at all is written.
    char* buf = static_cast<char*>(std::malloc(buf_size ? buf_size : 1));
    buf[0] = '#';
    tandem_to_string_prec(buf, buf_size, x, digits);
    if (buf_size == 0) {
        if (buf[0] != '#') std::abort();
    } else {
        const void* nul = std::memchr(buf, 0, buf_size);
        if (nul == nullptr) std::abort();
        const size_t len = size_t(static_cast<const char*>(nul) - buf);
        if (len != (full_len < buf_size - 1 ? full_len : buf_size - 1)) std::abort();
        if (std::memcmp(buf, full, len) != 0) std::abort();
    }
    std::free(buf);

    // The byte form returns the same 128 bits.
    uint8_t bytes[16];
    tandem_to_bytes(bytes, x);
    if (std::memcmp(bytes, in, 16) != 0) std::abort();
    const tandem back = tandem_from_bytes(bytes);
    if (std::memcmp(&back, in, 16) != 0) std::abort();
    return 0;
}
