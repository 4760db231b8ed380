// byteswap.h: byte order and copies of the dtypes' elements, each Parts
// binary64 numbers (ddouble 2, cddouble 4). A descriptor of the other byte
// order (dtype.newbyteorder()) holds every part byte-swapped; item access
// and NumPy's copyswap swap each part on its own, as NumPy does for its
// complex types.
#pragma once

#include <cstring>

#include "common.h"

namespace ddouble {

// Reverses the 8 bytes of each of the Parts binary64 numbers at p.
template <int Parts>
void swap_parts(char* p) {
    for (int part = 0; part < Parts; ++part) {
        char* q = p + 8 * part;
        for (int k = 0; k < 4; ++k) {
            char t = q[k];
            q[k] = q[7 - k];
            q[7 - k] = t;
        }
    }
}

// True when arr's descriptor is of the other byte order.
inline bool swapped(void* arr) {
    return arr && !PyArray_ISNBO(PyArray_DESCR(static_cast<PyArrayObject*>(arr))->byteorder);
}

template <int Parts>
void copyswapn(void* dst, npy_intp dstride, void* src, npy_intp sstride, npy_intp n, int swap,
               void*) {
    constexpr npy_intp size = 8 * Parts;
    char* d = static_cast<char*>(dst);
    char* s = static_cast<char*>(src);
    if (s) {
        if (dstride == size && sstride == size) {
            std::memmove(d, s, static_cast<size_t>(n * size));
        } else {
            for (npy_intp i = 0; i < n; ++i) std::memmove(d + i * dstride, s + i * sstride, size);
        }
    }
    if (swap)
        for (npy_intp i = 0; i < n; ++i) swap_parts<Parts>(d + i * dstride);
}

template <int Parts>
void copyswap(void* dst, void* src, int swap, void*) {
    if (src) std::memmove(dst, src, 8 * Parts);
    if (swap) swap_parts<Parts>(static_cast<char*>(dst));
}

}  // namespace ddouble
