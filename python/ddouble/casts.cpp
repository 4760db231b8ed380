// casts.cpp: conversions between ddouble and NumPy's built-in types.
//
// Into ddouble every real built-in type converts exactly and the cast is
// registered as safe, so np.result_type(ddouble, t) is ddouble. Out of
// ddouble the casts round the exact value once (floats) or truncate it toward
// zero (integers); they are left at NumPy's 'unsafe' level on purpose: a safe
// ddouble -> float64 would let NumPy run float64 loops (matmul, linalg) on
// ddouble data without a word.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "common.h"
#include "text_items.h"
#include "tandem/tandem_math.h"
#include "text.h"

namespace ddouble {
namespace {

// --- into ddouble ------------------------------------------------------------

tandem to_dd(double v) { return tandem_from_double(v); }
tandem to_dd(float v) { return tandem_from_double(static_cast<double>(v)); }
tandem to_dd(long long v) { return from_int64(v); }
tandem to_dd(unsigned long long v) { return from_uint64(v); }

// binary16 bits to binary64, exactly: every binary16 value is a small integer
// times a power of two.
double half_to_double(npy_half h) {
    const bool neg = (h & 0x8000u) != 0;
    const int e = (h >> 10) & 0x1f;
    const int m = h & 0x3ff;
    double v;
    if (e == 0x1f) {
        v = m == 0 ? HUGE_VAL : _tandem_qnan();
    } else if (e == 0) {
        v = std::ldexp(static_cast<double>(m), -24);
    } else {
        v = std::ldexp(static_cast<double>(m | 0x400), e - 25);
    }
    return neg ? -v : v;
}

// npy_bool is the same C type as npy_ubyte; the casts of NPY_BOOL go through
// this tag instead.
struct Bool {
    npy_bool v;
};
tandem to_dd(Bool b) { return tandem_from_double(b.v ? 1.0 : 0.0); }

template <class From>
void cast_in(void* from, void* to, npy_intp n, void*, void*) {
    QuietFlags quiet;
    const From* f = static_cast<const From*>(from);
    char* t = static_cast<char*>(to);
    for (npy_intp i = 0; i < n; ++i) {
        if constexpr (std::is_integral_v<From>) {
            if constexpr (std::is_signed_v<From>)
                store(t + 16 * i, to_dd(static_cast<long long>(f[i])));
            else
                store(t + 16 * i, to_dd(static_cast<unsigned long long>(f[i])));
        } else {
            store(t + 16 * i, to_dd(f[i]));
        }
    }
}

void cast_in_half(void* from, void* to, npy_intp n, void*, void*) {
    QuietFlags quiet;
    const npy_half* f = static_cast<const npy_half*>(from);
    char* t = static_cast<char*>(to);
    for (npy_intp i = 0; i < n; ++i) store(t + 16 * i, tandem_from_double(half_to_double(f[i])));
}

// --- out of ddouble ------------------------------------------------------------

// RN(hi + lo): the binary64 addition rounds the exact sum once.
double to_double(tandem x) { return _tandem_hi(x) + _tandem_lo(x); }

// RN to binary32 of the exact sum. The sum is first rounded to odd in binary64
// (s = RN(hi + lo) with its exact error e; when e != 0 and s has an even
// last bit, the neighbour of s toward e, which has an odd one): with 53 >= 24
// + 2 bits, rounding that to binary32 is the correct rounding of the exact
// value.
float to_float(tandem x) {
    double hi = _tandem_hi(x), lo = _tandem_lo(x);
    double s = hi + lo;
    if (!std::isfinite(s)) return static_cast<float>(s);
    double v = s - hi;
    double e = (hi - (s - v)) + (lo - v);
    if (e != 0.0) {
        uint64_t bits;
        std::memcpy(&bits, &s, 8);
        if ((bits & 1u) == 0) s = std::nextafter(s, e > 0.0 ? HUGE_VAL : -HUGE_VAL);
    }
    return static_cast<float>(s);
}

// The exact value truncated toward zero, as a normalised integral pair
// (hi, lo); false for NaN. An infinite hi is kept.
bool integral_parts(tandem x, double* hi, double* lo) {
    if (std::isnan(_tandem_hi(x)) || std::isnan(_tandem_lo(x))) return false;
    tandem t = tandem_trunc(x);
    // A two-sum renormalises any pair (integral parts stay integral) and
    // leaves |lo| at most half an ulp of hi.
    tandem r = two_sum(_tandem_hi(t), _tandem_lo(t));
    *hi = _tandem_hi(r);
    *lo = std::isfinite(*hi) ? _tandem_lo(r) : 0.0;
    return !std::isnan(*hi) && !std::isnan(*lo);
}

// Saturating conversions of the truncated value; NaN gives 0. Every
// binary64 -> integer conversion below sees an integral value strictly inside
// the target range.
long long to_int64(tandem x) {
    double hi, lo;
    if (!integral_parts(x, &hi, &lo)) return 0;
    const double two63 = 0x1p63;
    const long long max = std::numeric_limits<long long>::max();
    const long long min = std::numeric_limits<long long>::min();
    if (hi > two63) return max;
    if (hi < -two63) return min;
    if (hi == two63) return lo < 0.0 ? max + static_cast<long long>(lo) + 1 : max;  // |lo| <= 2^10
    if (hi == -two63) return lo > 0.0 ? min + static_cast<long long>(lo) : min;
    return static_cast<long long>(hi) + static_cast<long long>(lo);  // |hi| <= 2^63 - 2^10
}

unsigned long long to_uint64(tandem x) {
    double hi, lo;
    if (!integral_parts(x, &hi, &lo)) return 0;
    const double two64 = 0x1p64;
    const unsigned long long max = std::numeric_limits<unsigned long long>::max();
    if (hi < 0.0 || (hi == 0.0 && lo < 0.0)) return 0;
    if (hi > two64) return max;
    if (hi == two64) return lo < 0.0 ? max - static_cast<unsigned long long>(-lo) + 1 : max;
    unsigned long long h = static_cast<unsigned long long>(hi);  // hi <= 2^64 - 2^11
    return lo < 0.0 ? h - static_cast<unsigned long long>(-lo) : h + static_cast<unsigned long long>(lo);
}

template <class To>
To from_dd(tandem x) {
    if constexpr (std::is_same_v<To, double>) {
        return to_double(x);
    } else if constexpr (std::is_same_v<To, float>) {
        return to_float(x);
    } else if constexpr (std::is_same_v<To, Bool>) {
        return Bool{_tandem_hi(x) != 0.0 || _tandem_lo(x) != 0.0};
    } else if constexpr (std::is_signed_v<To>) {
        long long v = to_int64(x);
        if (v > std::numeric_limits<To>::max()) return std::numeric_limits<To>::max();
        if (v < std::numeric_limits<To>::min()) return std::numeric_limits<To>::min();
        return static_cast<To>(v);
    } else {
        unsigned long long v = to_uint64(x);
        if (v > std::numeric_limits<To>::max()) return std::numeric_limits<To>::max();
        return static_cast<To>(v);
    }
}

// NaN and +-inf to an integer type: the values NumPy's float64 casts give
// on x86-64 (the conversion instructions' "integer indefinite" value,
// narrowed): the most negative value for 32- and 64-bit signed types, 0 for
// 8-, 16- and unsigned 32-bit types, and for unsigned 64-bit types 2^63 (NaN,
// -inf) or 0 (+inf). (float64's uint32 result depends on the array length,
// its SIMD path giving 2^31 for NaN and -inf; 0 is its element-wise one.)
template <class To>
To nonfinite_value(double hi) {
    if constexpr (sizeof(To) < 4 || (sizeof(To) == 4 && std::is_unsigned_v<To>)) {
        return To(0);
    } else if constexpr (std::is_signed_v<To>) {
        return std::numeric_limits<To>::min();
    } else {
        return (std::isnan(hi) || hi < 0.0) ? To(To(1) << (8 * sizeof(To) - 1)) : To(0);
    }
}

// Whether the truncated value lies outside To's range (compared as pairs,
// exactly: the limits are exact pairs).
template <class To>
bool out_of_range(tandem x) {
    const tandem t = tandem_trunc(x);
    if constexpr (std::is_signed_v<To>)
        return tandem_lt(t, from_int64(std::numeric_limits<To>::min())) ||
               tandem_gt(t, from_int64(std::numeric_limits<To>::max()));
    else
        return tandem_lt(t, tandem_from_double(0.0)) ||
               tandem_gt(t, from_uint64(std::numeric_limits<To>::max()));
}

// Integer targets raise the invalid flag as float64 casts do: for NaN and
// infinities, and for finite values beyond 32- and 64-bit ranges (float64
// wraps 8- and 16-bit targets silently; these saturate, silently too).
// float32 raises overflow where a finite value rounds to infinity. The
// flags are raised after the guard has restored the entry flags, and NumPy
// reports them under np.errstate.
template <class To>
void cast_out(void* from, void* to, npy_intp n, void*, void*) {
    int flags = 0;
    {
        QuietFlags quiet;
        const char* f = static_cast<const char*>(from);
        To* t = static_cast<To*>(to);
        for (npy_intp i = 0; i < n; ++i) {
            const tandem x = load(f + 16 * i);
            if constexpr (std::is_integral_v<To>) {
                const double hi = _tandem_hi(x), lo = _tandem_lo(x);
                if (!std::isfinite(hi) || std::isnan(lo)) {
                    t[i] = nonfinite_value<To>(std::isnan(lo) ? lo : hi);
                    flags |= FE_INVALID;
                    continue;
                }
                if constexpr (sizeof(To) >= 4)
                    if (out_of_range<To>(x)) flags |= FE_INVALID;
            }
            t[i] = from_dd<To>(x);
            if constexpr (std::is_same_v<To, float>)
                if (std::isinf(t[i]) && std::isfinite(_tandem_hi(x))) flags |= FE_OVERFLOW;
        }
    }
    if (flags) std::feraiseexcept(flags);
}

// --- text ------------------------------------------------------------------------
//
// Through the exact text of text.h: str/bytes -> ddouble reads the nearest
// double-double of the decimal value, ddouble -> str/bytes writes the
// shortest text that reads back (cut to the item size, as NumPy cuts any
// text). These casts hold the GIL while they run and report bad text as
// ValueError.

template <bool Unicode>
void cast_text_in(void* from, void* to, npy_intp n, void* fromarr, void*) {
    const int size = item_size(fromarr);
    const char* f = static_cast<const char*>(from);
    char* t = static_cast<char*>(to);
    PyGILState_STATE gil = PyGILState_Ensure();
    for (npy_intp i = 0; i < n; ++i) {
        const char* item = f + static_cast<npy_intp>(size) * i;
        PyObject* text = item_text<Unicode>(item, size);
        tandem v = tandem_from_double(_tandem_qnan());
        if (!text || text_parse(text, &v) < 0) {
            Py_XDECREF(text);
            break;  // the error stays set for NumPy to raise
        }
        Py_DECREF(text);
        store(t + 16 * i, v);
    }
    PyGILState_Release(gil);
}

template <bool Unicode>
void cast_text_out(void* from, void* to, npy_intp n, void*, void* toarr) {
    const int size = item_size(toarr);
    const char* f = static_cast<const char*>(from);
    char* t = static_cast<char*>(to);
    PyGILState_STATE gil = PyGILState_Ensure();
    for (npy_intp i = 0; i < n; ++i) {
        char* item = t + static_cast<npy_intp>(size) * i;
        PyObject* text = text_shortest(load(f + 16 * i));
        if (!text) break;
        Py_ssize_t len = PyUnicode_GET_LENGTH(text);
        const char* ascii = PyUnicode_AsUTF8(text);  // the text is ASCII
        if (!ascii) {
            Py_DECREF(text);
            break;
        }
        put_item_text<Unicode>(item, size, ascii, len);
        Py_DECREF(text);
    }
    PyGILState_Release(gil);
}

// ddouble -> complex64 / complex128: the real part rounded once by the cast
// to float32 / float64 (its flags included), the imaginary part +0.
template <class T>
void cast_out_complex(void* from, void* to, npy_intp n, void* fromarr, void* toarr) {
    T* t = static_cast<T*>(to);
    constexpr npy_intp kChunk = 256;
    T re[kChunk];
    for (npy_intp start = 0; start < n; start += kChunk) {
        const npy_intp m = n - start < kChunk ? n - start : kChunk;
        cast_out<T>(static_cast<char*>(from) + 16 * start, re, m, fromarr, toarr);
        for (npy_intp i = 0; i < m; ++i) {
            t[2 * (start + i)] = re[i];
            t[2 * (start + i) + 1] = T(0);
        }
    }
}

template <class T>
int register_pair(int other) {
    PyArray_Descr* other_descr = PyArray_DescrFromType(other);
    if (!other_descr) return -1;
    int r = PyArray_RegisterCastFunc(other_descr, type_num, cast_in<T>);
    if (r == 0) r = PyArray_RegisterCastFunc(descr, other, cast_out<T>);
    if (r == 0) r = PyArray_RegisterCanCast(other_descr, type_num, NPY_NOSCALAR);
    Py_DECREF(other_descr);
    return r;
}

}  // namespace

int register_casts() {
    static_assert(sizeof(Bool) == sizeof(npy_bool), "a Bool is one npy_bool");
    if (register_pair<Bool>(NPY_BOOL) < 0 || register_pair<npy_byte>(NPY_BYTE) < 0 ||
        register_pair<npy_ubyte>(NPY_UBYTE) < 0 || register_pair<npy_short>(NPY_SHORT) < 0 ||
        register_pair<npy_ushort>(NPY_USHORT) < 0 || register_pair<npy_int>(NPY_INT) < 0 ||
        register_pair<npy_uint>(NPY_UINT) < 0 || register_pair<npy_long>(NPY_LONG) < 0 ||
        register_pair<npy_ulong>(NPY_ULONG) < 0 || register_pair<npy_longlong>(NPY_LONGLONG) < 0 ||
        register_pair<npy_ulonglong>(NPY_ULONGLONG) < 0 || register_pair<float>(NPY_FLOAT) < 0 ||
        register_pair<double>(NPY_DOUBLE) < 0)
        return -1;
    PyArray_Descr* unicode = PyArray_DescrFromType(NPY_UNICODE);
    PyArray_Descr* bytes = PyArray_DescrFromType(NPY_STRING);
    int t = PyArray_RegisterCastFunc(unicode, type_num, cast_text_in<true>);
    if (t == 0) t = PyArray_RegisterCastFunc(bytes, type_num, cast_text_in<false>);
    if (t == 0) t = PyArray_RegisterCastFunc(descr, NPY_UNICODE, cast_text_out<true>);
    if (t == 0) t = PyArray_RegisterCastFunc(descr, NPY_STRING, cast_text_out<false>);
    Py_DECREF(unicode);
    Py_DECREF(bytes);
    if (t < 0) return -1;
    // To complex128 / complex64 (astype; 'unsafe' as the cast to float64).
    if (PyArray_RegisterCastFunc(descr, NPY_CDOUBLE, cast_out_complex<double>) < 0 ||
        PyArray_RegisterCastFunc(descr, NPY_CFLOAT, cast_out_complex<float>) < 0)
        return -1;
    // binary16 converts in exactly (and safely); there is no cast out.
    PyArray_Descr* half = PyArray_DescrFromType(NPY_HALF);
    int r = PyArray_RegisterCastFunc(half, type_num, cast_in_half);
    if (r == 0) r = PyArray_RegisterCanCast(half, type_num, NPY_NOSCALAR);
    Py_DECREF(half);
    return r;
}

}  // namespace ddouble
