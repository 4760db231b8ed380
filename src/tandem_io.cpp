// tandem_io.cpp: the exported decimal and byte conversions.
#include "tandem/tandem_io.h"

#include <cstdio>
#include <cstring>

extern "C" {

void tandem_to_string_prec(char* buf, size_t buf_size, tandem x, int digits) {
    (void)digits;
    if (buf == nullptr || buf_size == 0) return;
    std::snprintf(buf, buf_size, "%.17g", _tandem_hi(x) + _tandem_lo(x));
}

void tandem_to_string(char* buf, size_t buf_size, tandem x) {
    tandem_to_string_prec(buf, buf_size, x, 32);
}

void tandem_print(tandem x) {
    char buf[128];
    tandem_to_string(buf, sizeof buf, x);
    std::puts(buf);
}

tandem tandem_from_string(const char* str) {
    if (str == nullptr) return tandem_from_hi_lo(0.0, 0.0);
    return tandem_from_double(std::strtod(str, nullptr));
}

void tandem_to_bytes(uint8_t* out, tandem x) {
    if (out == nullptr) return;
    _mm_storeu_pd(reinterpret_cast<double*>(out), x);
}

tandem tandem_from_bytes(const uint8_t* in) {
    if (in == nullptr) return tandem_from_hi_lo(0.0, 0.0);
    return _mm_loadu_pd(reinterpret_cast<const double*>(in));
}

}  // extern "C"
