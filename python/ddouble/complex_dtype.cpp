// complex_dtype.cpp: the NumPy dtype cddouble (legacy user-dtype interface):
// its per-dtype functions, registration, casts and the fixed-layout guard
// of its descriptor.
//
// Casts in are exact and registered as safe (every part is a binary64,
// binary32, binary16 or integer value, or a ddouble, each exactly a
// double-double): bool, the integers, float16, float32, float64, complex64,
// complex128, ddouble.
// Casts out are left at NumPy's 'unsafe' level, as ddouble's are: to
// complex128 / complex64 each part is rounded once by ddouble's own cast to
// float64 / float32; to ddouble, the real types and the integers the real
// part is taken (by ddouble's casts) and numpy.exceptions.ComplexWarning is
// issued, as NumPy does for its complex types (a warning, whatever
// np.errstate says); to bool a value is True when any part is nonzero.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "complex_common.h"
#include "byteswap.h"
#include "text_items.h"
#include "tandem/complex128.hpp"
#include "tandem/tandem_dense.h"

namespace ddouble {

int ctype_num = NPY_NOTYPE;
PyArray_Descr* cdescr = nullptr;

namespace {

PyArray_ArrFuncs carrfuncs;
PyObject* complex_warning = nullptr;  // numpy.exceptions.ComplexWarning

// ---- per-dtype functions -------------------------------------------------------

PyObject* getitem(void* data, void* arr) {
    if (!swapped(arr)) return cscalar_from(cload(data));
    char copy[32];
    std::memcpy(copy, data, 32);
    swap_parts<4>(copy);
    return cscalar_from(cload(copy));
}

int setitem(PyObject* item, void* data, void* arr) {
    tandem_complex z;
    if (cfrom_object(item, &z) < 0) return -1;
    cstore(data, z);
    if (swapped(arr)) swap_parts<4>(static_cast<char*>(data));
    return 0;
}

// The order np.sort gives complex values: lexicographic, the real part
// first, each part ordered as ddouble sorts (high part, then low part, NaN
// last; +0 equals -0).
int compare_double(double a, double b) {
    if (std::isnan(a)) return std::isnan(b) ? 0 : 1;
    if (std::isnan(b)) return -1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compare(const void* a, const void* b, void*) {
    const double* x = static_cast<const double*>(a);
    const double* y = static_cast<const double*>(b);
    double xs[4], ys[4];
    std::memcpy(xs, x, 32);
    std::memcpy(ys, y, 32);
    for (int k = 0; k < 4; ++k) {
        const int c = compare_double(xs[k], ys[k]);
        if (c != 0) return c;
    }
    return 0;
}

npy_bool nonzero(void* data, void*) {
    double p[4];
    std::memcpy(p, data, 32);
    return p[0] != 0.0 || p[1] != 0.0 || p[2] != 0.0 || p[3] != 0.0;
}

// np.dot, np.inner (and np.vdot after tandem_extra conjugates the first
// operand): the bits of one element of tandem_dense_zgemm (alpha 1, beta 0):
// the four real dot products of the planes in the order of tandem_dense.h,
// joined by the steps zgemm fixes, re = (-1)(Ai.Bi) + 1(Ar.Br),
// im = Ai.Br + 1(Ar.Bi).
void dotfunc(void* ip1, npy_intp is1, void* ip2, npy_intp is2, void* op, npy_intp n, void*) {
    QuietFlags quiet;
    const char* a = static_cast<const char*>(ip1);
    const char* b = static_cast<const char*>(ip2);
    double rr[2], ii[2], ri[2], ir[2];
    tandem_dense_dot(size_t(n), a, is1, b, is2, rr);
    tandem_dense_dot(size_t(n), a + 16, is1, b + 16, is2, ii);
    tandem_dense_dot(size_t(n), a, is1, b + 16, is2, ri);
    tandem_dense_dot(size_t(n), a + 16, is1, b, is2, ir);
    const tandem one = tandem_from_hi_lo(1.0, 0.0), minus_one = tandem_from_hi_lo(-1.0, 0.0);
    auto pair = [](const double* p) { return tandem_from_hi_lo(p[0], p[1]); };
    cstore(op, {tandem_add(tandem_mul(minus_one, pair(ii)), tandem_mul(one, pair(rr))),
                tandem_add(pair(ir), tandem_mul(one, pair(ri)))});
}

// ---- casts --------------------------------------------------------------------

struct Bool {
    npy_bool v;
};

template <class From>
tandem_complex to_cdd(From v) {
    const tandem zero = tandem_from_hi_lo(0.0, 0.0);
    if constexpr (std::is_same_v<From, Bool>) {
        return {tandem_from_double(v.v ? 1.0 : 0.0), zero};
    } else if constexpr (std::is_floating_point_v<From>) {
        return {tandem_from_double(static_cast<double>(v)), zero};
    } else if constexpr (std::is_signed_v<From>) {
        return {from_int64(static_cast<long long>(v)), zero};
    } else {
        return {from_uint64(static_cast<unsigned long long>(v)), zero};
    }
}

template <class From>
void cast_in(void* from, void* to, npy_intp n, void*, void*) {
    QuietFlags quiet;
    const From* f = static_cast<const From*>(from);
    char* t = static_cast<char*>(to);
    for (npy_intp i = 0; i < n; ++i) cstore(t + 32 * i, to_cdd(f[i]));
}

// complex64 / complex128: (re, im) pairs of binary32 / binary64, exact.
template <class Part>
void cast_in_complex(void* from, void* to, npy_intp n, void*, void*) {
    QuietFlags quiet;
    const Part* f = static_cast<const Part*>(from);
    char* t = static_cast<char*>(to);
    for (npy_intp i = 0; i < n; ++i)
        cstore(t + 32 * i, {tandem_from_double(static_cast<double>(f[2 * i])),
                            tandem_from_double(static_cast<double>(f[2 * i + 1]))});
}

void cast_in_ddouble(void* from, void* to, npy_intp n, void*, void*) {
    const char* f = static_cast<const char*>(from);
    char* t = static_cast<char*>(to);
    for (npy_intp i = 0; i < n; ++i)
        cstore(t + 32 * i, {load(f + 16 * i), tandem_from_hi_lo(0.0, 0.0)});
}

// binary16 -> cddouble through ddouble's exact binary16 -> ddouble cast (the
// cast a built-in type registers to a user type sits in its castdict).
PyArray_VectorUnaryFunc* half_to_ddouble = nullptr;

void cast_in_half(void* from, void* to, npy_intp n, void*, void*) {
    const npy_half* f = static_cast<const npy_half*>(from);
    char* t = static_cast<char*>(to);
    double buf[2 * 256];
    for (npy_intp i = 0; i < n; i += 256) {
        const npy_intp m = n - i < 256 ? n - i : 256;
        half_to_ddouble(const_cast<npy_half*>(f + i), buf, m, nullptr, nullptr);
        for (npy_intp k = 0; k < m; ++k)
            cstore(t + 32 * (i + k), {load(buf + 2 * k), tandem_from_hi_lo(0.0, 0.0)});
    }
}

int register_half() {
    PyArray_Descr* half = PyArray_DescrFromType(NPY_HALF);
    if (!half) return -1;
    PyObject* castdict = PyDataType_GetArrFuncs(half)->castdict;
    PyObject* key = PyLong_FromLong(type_num);
    PyObject* cap = castdict && key ? PyDict_GetItemWithError(castdict, key) : nullptr;
    Py_XDECREF(key);
    int r = -1;
    if (cap && PyCapsule_CheckExact(cap)) {
        half_to_ddouble = reinterpret_cast<PyArray_VectorUnaryFunc*>(PyCapsule_GetPointer(cap, nullptr));
        if (half_to_ddouble) {
            r = PyArray_RegisterCastFunc(half, ctype_num, cast_in_half);
            if (r == 0) r = PyArray_RegisterCanCast(half, ctype_num, NPY_NOSCALAR);
        }
    } else if (!PyErr_Occurred()) {
        PyErr_SetString(PyExc_ImportError, "cddouble: ddouble's cast from float16 is missing");
    }
    Py_DECREF(half);
    return r;
}

// ddouble's own cast of one element type to `to` (its rule for rounding and
// for the floating-point flags).
PyArray_VectorUnaryFunc* ddouble_cast_to(int to) { return PyDataType_GetArrFuncs(descr)->cast[to]; }

// The parts at `offset` (0 real, 16 imaginary) of n elements, gathered into
// contiguous ddouble elements.
constexpr npy_intp kChunk = 256;
void gather(const char* from, npy_intp n, int offset, double* buf) {
    for (npy_intp i = 0; i < n; ++i) std::memcpy(buf + 2 * i, from + 32 * i + offset, 16);
}

// Issues ComplexWarning once per call (NumPy calls a legacy cast once per
// buffer of elements). false when the warning was turned into an error:
// then the exception is set and NumPy raises it.
bool warn_discarding() {
    PyGILState_STATE gil = PyGILState_Ensure();
    bool ok = !PyErr_Occurred() &&
              PyErr_WarnEx(complex_warning,
                           "Casting complex values to real discards the imaginary part", 1) == 0;
    PyGILState_Release(gil);
    return ok;
}

// To complex64 / complex128: each part by ddouble's cast to float32 / float64.
template <class Part, int PartType>
void cast_out_complex(void* from, void* to, npy_intp n, void*, void*) {
    PyArray_VectorUnaryFunc* part_cast = ddouble_cast_to(PartType);
    const char* f = static_cast<const char*>(from);
    Part* t = static_cast<Part*>(to);
    double buf[2 * kChunk];
    Part out[kChunk];
    for (npy_intp i = 0; i < n; i += kChunk) {
        const npy_intp m = n - i < kChunk ? n - i : kChunk;
        for (int part = 0; part < 2; ++part) {
            gather(f + 32 * i, m, 16 * part, buf);
            part_cast(buf, out, m, nullptr, nullptr);
            for (npy_intp k = 0; k < m; ++k) t[2 * (i + k) + part] = out[k];
        }
    }
}

// To ddouble: the real part, exactly, with the warning.
void cast_out_ddouble(void* from, void* to, npy_intp n, void*, void*) {
    if (!warn_discarding()) return;
    const char* f = static_cast<const char*>(from);
    char* t = static_cast<char*>(to);
    for (npy_intp i = 0; i < n; ++i) std::memcpy(t + 16 * i, f + 32 * i, 16);
}

// To a real built-in type: the real part by ddouble's cast, with the warning.
template <class To, int ToType>
void cast_out_real(void* from, void* to, npy_intp n, void*, void*) {
    if (!warn_discarding()) return;
    PyArray_VectorUnaryFunc* part_cast = ddouble_cast_to(ToType);
    const char* f = static_cast<const char*>(from);
    To* t = static_cast<To*>(to);
    double buf[2 * kChunk];
    for (npy_intp i = 0; i < n; i += kChunk) {
        const npy_intp m = n - i < kChunk ? n - i : kChunk;
        gather(f + 32 * i, m, 0, buf);
        part_cast(buf, t + i, m, nullptr, nullptr);
    }
}

// To bool: true when any part is nonzero, as NumPy's complex types do.
void cast_out_bool(void* from, void* to, npy_intp n, void*, void*) {
    char* f = static_cast<char*>(from);
    npy_bool* t = static_cast<npy_bool*>(to);
    for (npy_intp i = 0; i < n; ++i) t[i] = nonzero(f + 32 * i, nullptr);
}

// ---- text ------------------------------------------------------------------------
//
// str / bytes -> cddouble reads each item as cddouble(text) does (complex()'s
// syntax, each part the nearest double-double of its decimal value);
// cddouble -> str / bytes writes "(re+imj)" with each part's shortest text
// that reads back bit for bit (cut to the item size, as NumPy cuts any text;
// NumPy's legacy casts cannot choose a width: give one). These casts
// hold the GIL (the dtype needs the API) and report bad text as ValueError.

template <bool Unicode>
void cast_text_in(void* from, void* to, npy_intp n, void* fromarr, void*) {
    const int size = item_size(fromarr);
    const char* f = static_cast<const char*>(from);
    char* t = static_cast<char*>(to);
    PyGILState_STATE gil = PyGILState_Ensure();
    for (npy_intp i = 0; i < n && !PyErr_Occurred(); ++i) {
        const char* item = f + static_cast<npy_intp>(size) * i;
        PyObject* text = item_text<Unicode>(item, size);
        tandem_complex z;
        if (!text || cfrom_object(text, &z) < 0) {
            Py_XDECREF(text);
            break;  // the error stays set for NumPy to raise
        }
        Py_DECREF(text);
        cstore(t + 32 * i, z);
    }
    PyGILState_Release(gil);
}

template <bool Unicode>
void cast_text_out(void* from, void* to, npy_intp n, void*, void* toarr) {
    const int size = item_size(toarr);
    char* f = static_cast<char*>(from);
    char* t = static_cast<char*>(to);
    PyGILState_STATE gil = PyGILState_Ensure();
    for (npy_intp i = 0; i < n && !PyErr_Occurred(); ++i) {
        char* item = t + static_cast<npy_intp>(size) * i;
        PyObject* text = ctext_shortest(cload(f + 32 * i));
        const char* ascii = text ? PyUnicode_AsUTF8(text) : nullptr;  // the text is ASCII
        if (!ascii) {
            Py_XDECREF(text);
            break;
        }
        const Py_ssize_t len = PyUnicode_GET_LENGTH(text);
        put_item_text<Unicode>(item, size, ascii, len);
        Py_DECREF(text);
    }
    PyGILState_Release(gil);
}

int register_text_casts() {
    PyArray_Descr* unicode = PyArray_DescrFromType(NPY_UNICODE);
    PyArray_Descr* bytes = PyArray_DescrFromType(NPY_STRING);
    int r = unicode && bytes ? 0 : -1;
    if (r == 0) r = PyArray_RegisterCastFunc(unicode, ctype_num, cast_text_in<true>);
    if (r == 0) r = PyArray_RegisterCastFunc(bytes, ctype_num, cast_text_in<false>);
    if (r == 0) r = PyArray_RegisterCastFunc(cdescr, NPY_UNICODE, cast_text_out<true>);
    if (r == 0) r = PyArray_RegisterCastFunc(cdescr, NPY_STRING, cast_text_out<false>);
    Py_XDECREF(unicode);
    Py_XDECREF(bytes);
    return r;
}

template <class T, int Type>
int register_real_pair() {
    PyArray_Descr* other = PyArray_DescrFromType(Type);
    if (!other) return -1;
    int r = PyArray_RegisterCastFunc(other, ctype_num, cast_in<T>);
    if (r == 0) r = PyArray_RegisterCanCast(other, ctype_num, NPY_NOSCALAR);
    if (r == 0) {
        if constexpr (std::is_same_v<T, Bool>)
            r = PyArray_RegisterCastFunc(cdescr, Type, cast_out_bool);
        else
            r = PyArray_RegisterCastFunc(cdescr, Type, cast_out_real<T, Type>);
    }
    Py_DECREF(other);
    return r;
}

template <class Part, int Type, int PartType>
int register_complex_pair() {
    PyArray_Descr* other = PyArray_DescrFromType(Type);
    if (!other) return -1;
    int r = PyArray_RegisterCastFunc(other, ctype_num, cast_in_complex<Part>);
    if (r == 0) r = PyArray_RegisterCanCast(other, ctype_num, NPY_NOSCALAR);
    if (r == 0) r = PyArray_RegisterCastFunc(cdescr, Type, cast_out_complex<Part, PartType>);
    Py_DECREF(other);
    return r;
}

int register_ccasts() {
    static_assert(sizeof(Bool) == sizeof(npy_bool), "a Bool is one npy_bool");
    if (register_real_pair<Bool, NPY_BOOL>() < 0 || register_real_pair<npy_byte, NPY_BYTE>() < 0 ||
        register_real_pair<npy_ubyte, NPY_UBYTE>() < 0 ||
        register_real_pair<npy_short, NPY_SHORT>() < 0 ||
        register_real_pair<npy_ushort, NPY_USHORT>() < 0 ||
        register_real_pair<npy_int, NPY_INT>() < 0 || register_real_pair<npy_uint, NPY_UINT>() < 0 ||
        register_real_pair<npy_long, NPY_LONG>() < 0 ||
        register_real_pair<npy_ulong, NPY_ULONG>() < 0 ||
        register_real_pair<npy_longlong, NPY_LONGLONG>() < 0 ||
        register_real_pair<npy_ulonglong, NPY_ULONGLONG>() < 0 ||
        register_real_pair<float, NPY_FLOAT>() < 0 || register_real_pair<double, NPY_DOUBLE>() < 0 ||
        register_complex_pair<float, NPY_CFLOAT, NPY_FLOAT>() < 0 ||
        register_complex_pair<double, NPY_CDOUBLE, NPY_DOUBLE>() < 0)
        return -1;
    if (register_half() < 0 || register_text_casts() < 0) return -1;
    int r = PyArray_RegisterCastFunc(descr, ctype_num, cast_in_ddouble);
    if (r == 0) r = PyArray_RegisterCanCast(descr, ctype_num, NPY_NOSCALAR);
    if (r == 0) r = PyArray_RegisterCastFunc(cdescr, type_num, cast_out_ddouble);
    return r;
}

// ---- the descriptor's fixed layout (as descr_state.cpp does for ddouble) ----

PyObject* descr_setstate(PyObject* self, PyObject* state) {
    PyObject* reduced = PyObject_CallMethod(self, "__reduce__", nullptr);
    if (!reduced) return nullptr;
    int same = 0;
    if (PyTuple_Check(reduced) && PyTuple_GET_SIZE(reduced) >= 3)
        same = PyObject_RichCompareBool(state, PyTuple_GET_ITEM(reduced, 2), Py_EQ);
    Py_DECREF(reduced);
    if (same < 0) return nullptr;
    if (!same) {
        PyErr_SetString(PyExc_ValueError,
                        "cddouble: refusing a pickled dtype state that differs from the "
                        "descriptor's own (the layout is fixed: 32 bytes, alignment 8)");
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyMethodDef setstate_def = {
    "__setstate__", descr_setstate, METH_O,
    "Accepts only the descriptor's own state (and changes nothing); refuses any other.",
};

int guard_cdescr_state() {
    PyTypeObject* cls = Py_TYPE(reinterpret_cast<PyObject*>(cdescr));
    PyObject* method = PyDescr_NewMethod(cls, &setstate_def);
    if (!method) return -1;
    int r = PyDict_SetItemString(cls->tp_dict, "__setstate__", method);
    Py_DECREF(method);
    if (r < 0) return -1;
    PyType_Modified(cls);
    return 0;
}

}  // namespace

// The kind is 'x', a letter NumPy gives no place in its order of kinds:
// 'c' could make NumPy's legacy code take the type for one of its own
// complex types (as 'f' does for ddouble), and with ddouble's 'V' the rules
// would call the cast
// cddouble -> ddouble 'same_kind' (both of kind 'V'), so out= a ddouble array
// would drop imaginary parts under NumPy's default casting. (A side effect:
// np.save, which writes dtype.str, refuses the dtype.) NPY_NEEDS_PYAPI makes
// NumPy hold the GIL in the casts and loops and check for an error after
// them: a ComplexWarning that the warning filters turn into an exception
// is then raised instead of being left set (matmul releases the GIL itself).
int register_complex_dtype(PyObject* numpy) {
    PyArray_InitArrFuncs(&carrfuncs);
    carrfuncs.getitem = getitem;
    carrfuncs.setitem = setitem;
    carrfuncs.copyswapn = copyswapn<4>;
    carrfuncs.copyswap = copyswap<4>;
    carrfuncs.compare = compare;
    carrfuncs.nonzero = nonzero;
    carrfuncs.dotfunc = dotfunc;
    PyArray_DescrProto proto = {
        PyObject_HEAD_INIT(&PyArrayDescr_Type) cscalar_type,
        /*kind=*/'x',
        /*type=*/'Y',
        /*byteorder=*/'=',
        /*flags=*/NPY_USE_SETITEM | NPY_NEEDS_PYAPI,
        /*type_num=*/0,
        /*elsize=*/32,
        /*alignment=*/8,
        /*subarray=*/nullptr,
        /*fields=*/nullptr,
        /*names=*/nullptr,
        /*f=*/&carrfuncs,
        /*metadata=*/nullptr,
        /*c_metadata=*/nullptr,
        /*hash=*/-1,
    };
    ctype_num = PyArray_RegisterDataType(&proto);
    if (ctype_num < 0) return -1;
    cdescr = PyArray_DescrFromType(ctype_num);
    if (!cdescr) return -1;
    PyObject* exceptions = PyImport_ImportModule("numpy.exceptions");
    if (!exceptions) return -1;
    complex_warning = PyObject_GetAttrString(exceptions, "ComplexWarning");
    Py_DECREF(exceptions);
    if (!complex_warning) return -1;
    PyObject* sctypes = PyObject_GetAttrString(numpy, "sctypeDict");
    if (!sctypes) return -1;
    int r = PyDict_SetItemString(sctypes, "cddouble", reinterpret_cast<PyObject*>(cscalar_type));
    if (r == 0)
        r = PyDict_SetItemString(sctypes, "tandem_cddouble", reinterpret_cast<PyObject*>(cscalar_type));
    Py_DECREF(sctypes);
    if (r < 0) return -1;
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(cscalar_type), "dtype",
                               reinterpret_cast<PyObject*>(cdescr)) < 0)
        return -1;
    if (guard_cdescr_state() < 0) return -1;
    return register_ccasts();
}

}  // namespace ddouble
