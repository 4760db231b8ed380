// complex_ufuncs.cpp: the cddouble loops of NumPy's ufuncs. Every loop
// applies one scalar function of the C++ layer per element (tandem_complex.h
// and the twin::complex128 functions behind tandem.Complex128 and the
// complex overloads of tandem_extra), so each output has exactly that
// function's bits. Elements are loaded before their result is stored and
// taken in index order, so in-place operations and NumPy's reductions
// (sum, prod: one element after the other) give the sequential result.
//
// Promotion. NumPy's legacy type resolver searches the loops registered
// under the user types among the operands. The binary loops on cddouble are
// registered under ddouble's type number as well, after ddouble's own: an
// operation of a ddouble array with a complex128 / complex64 array or a
// Python complex (weak: taken as complex128) finds no ddouble loop its
// operands cast to safely and then the cddouble one. Under cddouble's number
// the loops with a ddouble exponent come first (power of a real exponent).
//
// The loops run under QuietFlags (the intermediate steps of the complex
// functions overflow and make NaNs in branches they discard); the warnings
// of np.errstate are decided from the values instead (below).
#include <cfenv>
#include <cmath>
#include <vector>

#include "complex_common.h"
#include "tandem/complex128.hpp"
#include "tandem/tandem_dense.h"
#include "tandem/tandem_math.h"
#include "tandem/tandem_rows.h"
#include "tandem/tandem_vmath.h"
#include "tandem/tandem_utils.h"

namespace ddouble {
namespace {

using twin::complex128;
using CUnary = tandem_complex (*)(tandem_complex);
using CBinary = tandem_complex (*)(tandem_complex, tandem_complex);

// ---- floating-point warnings ------------------------------------------------------
//
// np.errstate for the loops, decided from the values as NumPy decides them
// for its complex types (and fpe.cpp for ddouble), by the high parts: a NaN
// part in the result of operands with no NaN part is an invalid operation;
// an infinite part from finite operands is a division by zero at a pole
// (a zero divisor; a zero operand of log and reciprocal; a zero base of
// power) and an overflow otherwise. The flags are raised after the loop's
// guard has restored the entry flags, so NumPy reports them.

enum class Pole { None, Divisor, Always, Base };

bool any_nan(tandem x) { return std::isnan(_tandem_hi(x)); }
bool all_finite(tandem x) { return std::isfinite(_tandem_hi(x)); }
bool any_nan(tandem_complex z) { return any_nan(z.real) || any_nan(z.imag); }
bool all_finite(tandem_complex z) { return all_finite(z.real) && all_finite(z.imag); }
bool is_zero(tandem_complex z) { return _tandem_hi(z.real) == 0.0 && _tandem_hi(z.imag) == 0.0; }

// The flags of result r from operands a (and b); pole_zero says whether the
// operand of the pole is zero.
template <class R, class... In>
int flags_of(const R& r, bool pole_zero, const In&... in) {
    if (all_finite(r)) return 0;
    if (any_nan(r)) return (... || any_nan(in)) ? 0 : FE_INVALID;
    if (!(... && all_finite(in))) return 0;
    return pole_zero ? FE_DIVBYZERO : FE_OVERFLOW;
}

template <CUnary F, Pole P = Pole::None>
void cunary_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    int flags = 0;
    {
        QuietFlags quiet;
        char* in = args[0];
        char* out = args[1];
        for (npy_intp i = 0; i < dims[0]; ++i, in += steps[0], out += steps[1]) {
            const tandem_complex z = cload(in);
            const tandem_complex r = F(z);
            cstore(out, r);
            flags |= flags_of(r, P == Pole::Always && is_zero(z), z);
        }
    }
    if (flags) std::feraiseexcept(flags);
}

template <CBinary F, Pole P = Pole::None>
void cbinary_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    int flags = 0;
    {
        QuietFlags quiet;
        char* a = args[0];
        char* b = args[1];
        char* out = args[2];
        for (npy_intp i = 0; i < dims[0]; ++i, a += steps[0], b += steps[1], out += steps[2]) {
            const tandem_complex x = cload(a), y = cload(b);
            const tandem_complex r = F(x, y);
            cstore(out, r);
            const bool pole = (P == Pole::Divisor && is_zero(y)) || (P == Pole::Base && is_zero(x));
            flags |= flags_of(r, pole, x, y);
        }
    }
    if (flags) std::feraiseexcept(flags);
}

// ---- multiply: the row kernels on the planes ---------------------------------------
//
// The real and the imaginary parts of n elements are two (N, 2) row views
// with the elements' stride, so the six part operations of
// tandem_complex_mul run through tandem_rows_apply, whose rows have exactly
// the bits of tandem_mul, tandem_sub and tandem_add: block by block into
// buffers on the stack, then stored element by element, in the scalar
// function's operand order: re = a.re b.re - a.im b.im,
// im = a.re b.im + b.re a.im. (Addition and subtraction are faster as the
// element loop.)
// A block reads all its inputs before it writes, so an output that overlaps
// an input other than by being exactly it (NumPy's accumulate passes the
// output one step behind an input), and a reduction, keep the element loop.

bool overlaps(const char* a, npy_intp sa, const char* b, npy_intp sb, npy_intp n) {
    const char* a0 = sa >= 0 ? a : a + (n - 1) * sa;
    const char* a1 = (sa >= 0 ? a + (n - 1) * sa : a) + 32;
    const char* b0 = sb >= 0 ? b : b + (n - 1) * sb;
    const char* b1 = (sb >= 0 ? b + (n - 1) * sb : b) + 32;
    return a0 < b1 && b0 < a1;
}

bool block_safe(char** args, const npy_intp* steps, npy_intp n) {
    if (steps[2] == 0) return false;  // a reduction into one element
    for (int k = 0; k < 2; ++k)
        if (!(args[k] == args[2] && steps[k] == steps[2]) &&
            overlaps(args[k], steps[k], args[2], steps[2], n))
            return false;
    return true;
}

void cmultiply_loop(char** args, const npy_intp* dims, const npy_intp* steps, void* data) {
    const npy_intp n = dims[0];
    if (n < 8 || !block_safe(args, steps, n)) {
        cbinary_loop<tandem_complex_mul>(args, dims, steps, data);
        return;
    }
    constexpr npy_intp kBlock = 128;
    double re[2 * kBlock], im[2 * kBlock], t[2 * kBlock];
    int flags = 0;
    {
        QuietFlags quiet;
        for (npy_intp i = 0; i < n; i += kBlock) {
            const npy_intp m = n - i < kBlock ? n - i : kBlock;
            const char* a = args[0] + i * steps[0];
            const char* b = args[1] + i * steps[1];
            char* out = args[2] + i * steps[2];
            const tandem_rows_view ar{a, steps[0], 8}, ai{a + 16, steps[0], 8};
            const tandem_rows_view br{b, steps[1], 8}, bi{b + 16, steps[1], 8};
            const tandem_rows_view rv{re, 16, 8}, tv{t, 16, 8}, iv{im, 16, 8};
            tandem_rows_apply(TANDEM_ROWS_MUL, size_t(m), ar, br, re);  // a.re b.re
            tandem_rows_apply(TANDEM_ROWS_MUL, size_t(m), ai, bi, t);   // a.im b.im
            tandem_rows_apply(TANDEM_ROWS_SUB, size_t(m), rv, tv, re);
            tandem_rows_apply(TANDEM_ROWS_MUL, size_t(m), ar, bi, im);  // a.re b.im
            tandem_rows_apply(TANDEM_ROWS_MUL, size_t(m), br, ai, t);   // b.re a.im
            tandem_rows_apply(TANDEM_ROWS_ADD, size_t(m), iv, tv, im);
            // Judged before the stores (an input may be the output).
            bool special = false;
            for (npy_intp k = 0; k < m; ++k)
                special |= !std::isfinite(re[2 * k]) || !std::isfinite(im[2 * k]);
            if (special)
                for (npy_intp k = 0; k < m; ++k) {
                    const tandem_complex r{load(re + 2 * k), load(im + 2 * k)};
                    flags |= flags_of(r, false, cload(a + k * steps[0]), cload(b + k * steps[1]));
                }
            for (npy_intp k = 0; k < m; ++k)
                cstore(out + k * steps[2], {load(re + 2 * k), load(im + 2 * k)});
        }
    }
    if (flags) std::feraiseexcept(flags);
}

template <int (*P)(tandem_complex)>
void cpredicate_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    char* in = args[0];
    char* out = args[1];
    for (npy_intp i = 0; i < dims[0]; ++i, in += steps[0], out += steps[1])
        *reinterpret_cast<npy_bool*>(out) = P(cload(in)) != 0;
}

template <int (*P)(tandem_complex, tandem_complex)>
void ccompare_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    char* a = args[0];
    char* b = args[1];
    char* out = args[2];
    for (npy_intp i = 0; i < dims[0]; ++i, a += steps[0], b += steps[1], out += steps[2])
        *reinterpret_cast<npy_bool*>(out) = P(cload(a), cload(b)) != 0;
}

// cddouble -> ddouble (absolute, angle).
template <tandem (*F)(tandem_complex)>
void to_real_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    int flags = 0;
    {
        QuietFlags quiet;
        char* in = args[0];
        char* out = args[1];
        for (npy_intp i = 0; i < dims[0]; ++i, in += steps[0], out += steps[1]) {
            const tandem_complex z = cload(in);
            const tandem r = F(z);
            store(out, r);
            flags |= flags_of(r, false, z);
        }
    }
    if (flags) std::feraiseexcept(flags);
}

// (cddouble, ddouble) -> cddouble (power with a real exponent).
template <tandem_complex (*F)(tandem_complex, tandem)>
void real_exponent_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    int flags = 0;
    {
        QuietFlags quiet;
        char* a = args[0];
        char* b = args[1];
        char* out = args[2];
        for (npy_intp i = 0; i < dims[0]; ++i, a += steps[0], b += steps[1], out += steps[2]) {
            const tandem_complex z = cload(a);
            const tandem x = load(b);
            const tandem_complex r = F(z, x);
            cstore(out, r);
            flags |= flags_of(r, is_zero(z), z, x);
        }
    }
    if (flags) std::feraiseexcept(flags);
}

// ---- the element functions ----------------------------------------------------

complex128 cx(tandem_complex z) { return complex128(z); }

tandem_complex negative(tandem_complex z) { return (-cx(z)).data; }
tandem_complex positive(tandem_complex z) { return z; }
tandem_complex conjugate(tandem_complex z) { return twin::conj(cx(z)).data; }
tandem_complex square(tandem_complex z) { return tandem_complex_mul(z, z); }
tandem_complex reciprocal(tandem_complex z) { return (complex128(1.0, 0.0) / cx(z)).data; }
tandem_complex exp(tandem_complex z) { return twin::exp(cx(z)).data; }
tandem_complex log(tandem_complex z) { return twin::log(cx(z)).data; }
tandem_complex sqrt(tandem_complex z) { return twin::sqrt(cx(z)).data; }
tandem_complex sin(tandem_complex z) { return twin::sin(cx(z)).data; }
tandem_complex cos(tandem_complex z) { return twin::cos(cx(z)).data; }
tandem_complex tan(tandem_complex z) { return twin::tan(cx(z)).data; }
tandem_complex sinh(tandem_complex z) { return twin::sinh(cx(z)).data; }
tandem_complex cosh(tandem_complex z) { return twin::cosh(cx(z)).data; }
tandem_complex tanh(tandem_complex z) { return twin::tanh(cx(z)).data; }
tandem_complex power(tandem_complex z, tandem_complex w) { return twin::pow(cx(z), cx(w)).data; }
tandem_complex power_real(tandem_complex z, tandem x) {
    return twin::pow(cx(z), twin::float128(x)).data;
}

tandem absolute(tandem_complex z) { return tandem_complex_abs(z); }
tandem angle(tandem_complex z) { return twin::arg(cx(z)).data; }

// Special values are decided on the high parts, as for ddouble.
int isnan(tandem_complex z) { return tandem_isnan(z.real) || tandem_isnan(z.imag); }
int isinf(tandem_complex z) { return tandem_isinf(z.real) || tandem_isinf(z.imag); }
int isfinite(tandem_complex z) {
    return std::isfinite(_tandem_hi(z.real)) && std::isfinite(_tandem_hi(z.imag));
}
int equal(tandem_complex a, tandem_complex b) { return cx(a) == cx(b); }
int not_equal(tandem_complex a, tandem_complex b) { return cx(a) != cx(b); }

// absolute through the row kernels: while the larger high-part magnitude p
// of an element lies in [2^-484, 2^511), tandem_complex_abs is
// tandem_sqrt(tandem_add(tandem_mul(re, re), tandem_mul(im, im))) by its
// contract, four row-kernel passes with those bits; every other element
// (scaled parts, zeros, infinities, NaNs) takes the scalar function itself.
bool ranges_overlap(const char* a, npy_intp sa, npy_intp wa, const char* b, npy_intp sb, npy_intp wb,
                    npy_intp n) {
    const char* a0 = sa >= 0 ? a : a + (n - 1) * sa;
    const char* a1 = (sa >= 0 ? a + (n - 1) * sa : a) + wa;
    const char* b0 = sb >= 0 ? b : b + (n - 1) * sb;
    const char* b1 = (sb >= 0 ? b + (n - 1) * sb : b) + wb;
    return a0 < b1 && b0 < a1;
}

void cabsolute_loop(char** args, const npy_intp* dims, const npy_intp* steps, void* data) {
    const npy_intp n = dims[0];
    if (n < 8 || ranges_overlap(args[0], steps[0], 32, args[1], steps[1], 16, n)) {
        to_real_loop<absolute>(args, dims, steps, data);
        return;
    }
    constexpr npy_intp kBlock = 128;
    double sq[2 * kBlock], t[2 * kBlock];
    int flags = 0;
    {
        QuietFlags quiet;
        for (npy_intp i = 0; i < n; i += kBlock) {
            const npy_intp m = n - i < kBlock ? n - i : kBlock;
            const char* in = args[0] + i * steps[0];
            char* out = args[1] + i * steps[1];
            const tandem_rows_view re{in, steps[0], 8}, im{in + 16, steps[0], 8};
            const tandem_rows_view sv{sq, 16, 8}, tv{t, 16, 8};
            tandem_rows_apply(TANDEM_ROWS_MUL, size_t(m), re, re, sq);
            tandem_rows_apply(TANDEM_ROWS_MUL, size_t(m), im, im, t);
            tandem_rows_apply(TANDEM_ROWS_ADD, size_t(m), sv, tv, sq);
            tandem_rows_unary(TANDEM_VMATH_SQRT, size_t(m), sv, sq);
            for (npy_intp k = 0; k < m; ++k) {
                const tandem_complex z = cload(in + k * steps[0]);
                const double rh = std::fabs(_tandem_hi(z.real)), ih = std::fabs(_tandem_hi(z.imag));
                const double p = rh > ih ? rh : ih;
                const tandem r = p >= 0x1p-484 && p < 0x1p+511 ? load(sq + 2 * k) : absolute(z);
                store(out + k * steps[1], r);
                if (!std::isfinite(_tandem_hi(r))) flags |= flags_of(r, false, z);
            }
        }
    }
    if (flags) std::feraiseexcept(flags);
}

// The gufunc (m,n),(n,p)->(m,p): one tandem_dense_zgemm per stacked product
// with the operands' byte strides as they are, the GIL released while it
// runs when NumPy has not done so already.
void cmatmul_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    const npy_intp outer = dims[0], m = dims[1], n = dims[2], p = dims[3];
    PyThreadState* released = PyGILState_Check() ? PyEval_SaveThread() : nullptr;
    for (npy_intp k = 0; k < outer; ++k)
        tandem_dense_zgemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, 0, 0, size_t(m), size_t(p), size_t(n),
                           nullptr, args[0] + k * steps[0], steps[3], steps[4],
                           args[1] + k * steps[1], steps[5], steps[6], nullptr,
                           args[2] + k * steps[2], steps[7], steps[8]);
    if (released) PyEval_RestoreThread(released);
}

// The vector gufuncs, as NumPy defines them for complex types: vecdot
// (n),(n)->() is sum conj(x1) x2, matvec (m,n),(n)->(m) the plain product,
// vecmat (n),(n,m)->(m) conj(v) A; each a tandem_dense_zgemm of one row or
// column (the vector's stride as that of the 1 x n or n x 1 matrix).
void cvecdot_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    for (npy_intp k = 0; k < dims[0]; ++k)
        tandem_dense_zgemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, 1, 0, 1, 1, size_t(dims[1]), nullptr,
                           args[0] + k * steps[0], 0, steps[3], args[1] + k * steps[1], steps[4], 0,
                           nullptr, args[2] + k * steps[2], 0, 0);
}

void cmatvec_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    for (npy_intp k = 0; k < dims[0]; ++k)
        tandem_dense_zgemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, 0, 0, size_t(dims[1]), 1, size_t(dims[2]),
                           nullptr, args[0] + k * steps[0], steps[3], steps[4],
                           args[1] + k * steps[1], steps[5], 0, nullptr, args[2] + k * steps[2],
                           steps[6], 0);
}

void cvecmat_loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    QuietFlags quiet;
    for (npy_intp k = 0; k < dims[0]; ++k)
        tandem_dense_zgemm(TANDEM_NO_TRANS, TANDEM_NO_TRANS, 1, 0, 1, size_t(dims[2]), size_t(dims[1]),
                           nullptr, args[0] + k * steps[0], 0, steps[3], args[1] + k * steps[1],
                           steps[4], steps[5], nullptr, args[2] + k * steps[2], 0, steps[6]);
}

// ---- ordering comparisons: refused ------------------------------------------------
//
// A loop of NumPy's newer interface on (cddouble, cddouble) whose descriptor
// resolution raises TypeError, so that a < b says why rather than that no
// loop was found.

NPY_CASTING refuse_order(struct PyArrayMethodObject_tag*, PyArray_DTypeMeta* const*, PyArray_Descr* const*,
                         PyArray_Descr**, npy_intp*) {
    PyErr_SetString(PyExc_TypeError,
                    "cddouble values have no order: <, <=, >, >= (and maximum, minimum) are not "
                    "defined for complex numbers; compare abs(z), z.real or z.imag");
    return static_cast<NPY_CASTING>(-1);
}

int never_loop(PyArrayMethod_Context*, char* const*, const npy_intp*, const npy_intp*,
               NpyAuxData*) {
    return -1;
}

int register_refusal(PyObject* numpy, const char* name, bool bool_out) {
    PyObject* ufunc = PyObject_GetAttrString(numpy, name);
    if (!ufunc) return -1;
    PyArray_DTypeMeta* cdd = reinterpret_cast<PyArray_DTypeMeta*>(Py_TYPE(cdescr));
    PyArray_DTypeMeta* out = bool_out ? &PyArray_BoolDType : cdd;
    PyArray_DTypeMeta* dtypes[3] = {cdd, cdd, out};
    PyType_Slot slots[] = {
        {NPY_METH_resolve_descriptors, reinterpret_cast<void*>(refuse_order)},
        {NPY_METH_strided_loop, reinterpret_cast<void*>(never_loop)},
        {0, nullptr},
    };
    PyArrayMethod_Spec spec = {};
    spec.name = "cddouble_unordered";
    spec.nin = 2;
    spec.nout = 1;
    spec.casting = NPY_NO_CASTING;
    spec.flags = static_cast<NPY_ARRAYMETHOD_FLAGS>(0);
    spec.dtypes = dtypes;
    spec.slots = slots;
    int r = PyUFunc_AddLoopFromSpec(ufunc, &spec);
    Py_DECREF(ufunc);
    return r;
}

}  // namespace

int register_complex_ufuncs(PyObject* numpy) {
    const int Z = ctype_num, D = type_num, B = NPY_BOOL;
    struct Entry {
        const char* name;
        PyUFuncGenericFunction fn;
        std::vector<int> types;
        bool also_under_ddouble;  // found from ddouble operands (promotion)
        bool optional = false;
    };
    const Entry entries[] = {
        {"add", cbinary_loop<tandem_complex_add>, {Z, Z, Z}, true},
        {"subtract", cbinary_loop<tandem_complex_sub>, {Z, Z, Z}, true},
        {"multiply", cmultiply_loop, {Z, Z, Z}, true},
        {"divide", cbinary_loop<tandem_complex_div, Pole::Divisor>, {Z, Z, Z}, true},
        {"power", real_exponent_loop<power_real>, {Z, D, Z}, false},
        {"power", cbinary_loop<power, Pole::Base>, {Z, Z, Z}, true},
        {"equal", ccompare_loop<equal>, {Z, Z, B}, true},
        {"not_equal", ccompare_loop<not_equal>, {Z, Z, B}, true},
        {"matmul", cmatmul_loop, {Z, Z, Z}, true},
        {"vecdot", cvecdot_loop, {Z, Z, Z}, true, true},
        {"matvec", cmatvec_loop, {Z, Z, Z}, true, true},
        {"vecmat", cvecmat_loop, {Z, Z, Z}, true, true},
        {"negative", cunary_loop<negative>, {Z, Z}, false},
        {"positive", cunary_loop<positive>, {Z, Z}, false},
        {"conjugate", cunary_loop<conjugate>, {Z, Z}, false},
        {"square", cunary_loop<square>, {Z, Z}, false},
        {"reciprocal", cunary_loop<reciprocal, Pole::Always>, {Z, Z}, false},
        {"absolute", cabsolute_loop, {Z, D}, false},
        {"exp", cunary_loop<exp>, {Z, Z}, false},
        {"log", cunary_loop<log, Pole::Always>, {Z, Z}, false},
        {"sqrt", cunary_loop<sqrt>, {Z, Z}, false},
        {"sin", cunary_loop<sin>, {Z, Z}, false},
        {"cos", cunary_loop<cos>, {Z, Z}, false},
        {"tan", cunary_loop<tan>, {Z, Z}, false},
        {"sinh", cunary_loop<sinh>, {Z, Z}, false},
        {"cosh", cunary_loop<cosh>, {Z, Z}, false},
        {"tanh", cunary_loop<tanh>, {Z, Z}, false},
        {"isnan", cpredicate_loop<isnan>, {Z, B}, false},
        {"isinf", cpredicate_loop<isinf>, {Z, B}, false},
        {"isfinite", cpredicate_loop<isfinite>, {Z, B}, false},
    };
    for (const Entry& e : entries) {
        PyObject* ufunc = PyObject_GetAttrString(numpy, e.name);
        if (!ufunc && e.optional) {  // vecdot, matvec, vecmat: newer NumPy only
            PyErr_Clear();
            continue;
        }
        if (!ufunc) return -1;
        auto* u = reinterpret_cast<PyUFuncObject*>(ufunc);
        int r = static_cast<int>(e.types.size()) == u->nargs ? 0 : -1;
        if (r < 0) PyErr_Format(PyExc_RuntimeError, "ufunc %s takes %d arguments", e.name, u->nargs);
        if (r == 0) r = PyUFunc_RegisterLoopForType(u, Z, e.fn, e.types.data(), nullptr);
        if (r == 0 && e.also_under_ddouble)
            r = PyUFunc_RegisterLoopForType(u, D, e.fn, e.types.data(), nullptr);
        Py_DECREF(ufunc);
        if (r < 0) return -1;
    }
    for (const char* name : {"less", "less_equal", "greater", "greater_equal"})
        if (register_refusal(numpy, name, true) < 0) return -1;
    for (const char* name : {"maximum", "minimum", "fmax", "fmin"})
        if (register_refusal(numpy, name, false) < 0) return -1;
    return 0;
}

// The loop of tandem_extra.angle (a ufunc of its own, made in
// complex_views.cpp).
PyUFuncGenericFunction angle_loop() { return to_real_loop<angle>; }

}  // namespace ddouble
