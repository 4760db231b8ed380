// text_items.h: the items of NumPy's str (UCS4) and bytes arrays for the text
// casts of ddouble and cddouble: an item is read without its trailing NULs
// and written NUL-padded, cut to the item size as NumPy cuts any text.
#pragma once

#include <cstring>

#include "common.h"

namespace ddouble {

// The item size of arr's descriptor in bytes.
inline int item_size(void* arr) {
    return static_cast<int>(PyDataType_ELSIZE(PyArray_DESCR(static_cast<PyArrayObject*>(arr))));
}

// A new str (Unicode) or bytes object of the item at `item` (size bytes).
template <bool Unicode>
PyObject* item_text(const char* item, int size) {
    if constexpr (Unicode) {
        Py_ssize_t len = size / 4;
        const Py_UCS4* u = reinterpret_cast<const Py_UCS4*>(item);
        while (len > 0 && u[len - 1] == 0) --len;
        return PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, u, len);
    } else {
        Py_ssize_t len = size;
        while (len > 0 && item[len - 1] == 0) --len;
        return PyBytes_FromStringAndSize(item, len);
    }
}

// Writes the ASCII text (len characters) into the item, NUL-padded and cut
// to its size.
template <bool Unicode>
void put_item_text(char* item, int size, const char* ascii, Py_ssize_t len) {
    std::memset(item, 0, static_cast<size_t>(size));
    if constexpr (Unicode) {
        Py_UCS4* u = reinterpret_cast<Py_UCS4*>(item);
        for (Py_ssize_t k = 0; k < len && k < size / 4; ++k) u[k] = static_cast<unsigned char>(ascii[k]);
    } else {
        std::memcpy(item, ascii, static_cast<size_t>(len < size ? len : size));
    }
}

}  // namespace ddouble
