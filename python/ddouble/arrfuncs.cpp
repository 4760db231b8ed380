// arrfuncs.cpp: the legacy per-dtype functions NumPy calls for item access,
// copying, sorting, argmin/argmax, np.dot and arange.
#include "tandem/tandem_dense.h"
#include <cmath>
#include <cstring>

#include "byteswap.h"
#include "common.h"
#include "sum.h"
#include "tandem/tandem_utils.h"

namespace ddouble {
namespace {

PyObject* getitem(void* data, void* arr) {
    if (!swapped(arr)) return scalar_from(load(data));
    alignas(16) char copy[16];
    std::memcpy(copy, data, 16);
    swap_parts<2>(copy);
    return scalar_from(load(copy));
}

int setitem(PyObject* item, void* data, void* arr) {
    tandem v;
    if (from_object(item, &v) < 0) return -1;
    store(data, v);
    if (swapped(arr)) swap_parts<2>(static_cast<char*>(data));
    return 0;
}

// A total order for sorting: by the high part with NaN last, then by the low
// part with NaN last; +0.0 and -0.0 are equal. On normalised pairs this is
// the order of the values.
int compare_double(double a, double b) {
    if (std::isnan(a)) return std::isnan(b) ? 0 : 1;
    if (std::isnan(b)) return -1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compare(const void* a, const void* b, void*) {
    tandem x = load(a), y = load(b);
    int c = compare_double(_tandem_hi(x), _tandem_hi(y));
    return c != 0 ? c : compare_double(_tandem_lo(x), _tandem_lo(y));
}

// The first element with a NaN high part, else the first maximum (minimum).
template <int (*Better)(tandem, tandem)>
int arg_extreme(void* data, npy_intp n, npy_intp* index, void*) {
    const char* p = static_cast<const char*>(data);
    *index = 0;
    if (n <= 0) return 0;
    tandem best = load(p);
    if (tandem_isnan(best)) return 0;
    for (npy_intp i = 1; i < n; ++i) {
        tandem v = load(p + 16 * i);
        if (tandem_isnan(v)) {
            *index = i;
            return 0;
        }
        if (Better(v, best)) {
            best = v;
            *index = i;
        }
    }
    return 0;
}

npy_bool nonzero(void* data, void*) {
    tandem v = load(data);
    return _tandem_hi(v) != 0.0 || _tandem_lo(v) != 0.0;
}

// np.dot, np.vdot, np.inner (and np.tensordot through np.dot): one element
// in the summation order of tandem_dense.h, the bits of the same element of
// the matmul loop.
void dotfunc(void* ip1, npy_intp is1, void* ip2, npy_intp is2, void* op, npy_intp n, void*) {
    QuietFlags quiet;
    double r[2];
    tandem_dense_dot(size_t(n), ip1, is1, ip2, is2, r);
    store(op, tandem_from_hi_lo(r[0], r[1]));
}

// arange: element i = start + i * (second - start), each step in double-double.
int fill(void* buffer, npy_intp length, void*) {
    QuietFlags quiet;
    char* p = static_cast<char*>(buffer);
    tandem start = load(p);
    tandem delta = tandem_sub(load(p + 16), start);
    for (npy_intp i = 2; i < length; ++i)
        store(p + 16 * i, tandem_add(start, tandem_mul(from_int64(i), delta)));
    return 0;
}

}  // namespace

void init_arrfuncs(PyArray_ArrFuncs* f) {
    PyArray_InitArrFuncs(f);
    f->getitem = getitem;
    f->setitem = setitem;
    f->copyswapn = copyswapn<2>;
    f->copyswap = copyswap<2>;
    f->compare = compare;
    f->argmax = arg_extreme<tandem_gt>;
    f->argmin = arg_extreme<tandem_lt>;
    f->nonzero = nonzero;
    f->dotfunc = dotfunc;
    f->fill = fill;
}

}  // namespace ddouble
