// fast_slots.cpp: C-level entry points for Float128 arithmetic, comparison
// and the module functions, beside the pybind11 binding.
//
// A binary operator through pybind11 costs some 3,000 instructions: CPython's
// generic slot looks up __add__ and builds a bound method, pybind11's
// dispatcher loads each argument through a type lookup, and the result is made
// through generic lookups again. The arithmetic is a few nanoseconds. Here the
// one certain case, both operands of type exactly Float128 and holding a
// value, is served directly; every other call goes the way it went before.
//
// Three things here are internals of pybind11 rather than its public API, and
// this file is the only place that uses them:
//   - the instance layout (pybind11/detail/common.h, struct instance): for a
//     class with one C++ type and a std::unique_ptr holder it is "simple": the
//     value pointer, then the holder, then flag bits saying whether the
//     holder is constructed and the instance registered;
//   - the registered-instance map (value pointer -> instance), through which
//     pybind11 finds the Python object of a C++ reference; the in-place
//     operators return `self` that way, so every instance made here is
//     registered exactly as pybind11 registers it;
//   - the deallocation order of pybind11_object_dealloc.
// install_fast_paths() checks all of it on a live instance that pybind11 made
// itself before changing anything; when a check fails, nothing is changed and
// the plain binding serves every call (slower, never wrong). The pybind11
// versions this was checked against are pinned in pyproject.toml.
//
// How the fallback keeps Python's rules. CPython gives a heap type whose dict
// holds __add__ the generic slot for nb_add; that slot calls __add__, and, when
// the other operand's type has the same generic slot, its __radd__, and
// binary_op1 calls the other type's slot itself only when it is a different
// function. The slots installed here are one function per operator shared by
// Float128 and every type that inherits it at C level. Their fallback is the
// generic slot's own algorithm with "has this slot" in place of "has the
// generic slot", so that between two such types it does what the generic slot
// did, and against a type with the generic slot (a Python subclass, a Python
// class with __radd__) the reflected call is made once, by that type's slot,
// as before. Float128 has no reflected methods; a class attribute assigned to
// Float128 later makes CPython reinstall its generic slots, which removes
// these. Comparison, the in-place operators and negation have no such
// pairing: their fallback is the generic slot's lookup and call.
#include "fast_slots.h"

#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "tandem/float128.hpp"

namespace py = pybind11;
using twin::float128;

// TANDEM_NO_FAST_PATHS builds the plain binding alone, to compare against.
#if PYBIND11_VERSION_HEX >= 0x03000000 && PYBIND11_VERSION_HEX < 0x03020000 && \
    PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000 && !defined(Py_GIL_DISABLED) && \
    !defined(TANDEM_NO_FAST_PATHS)
#define TANDEM_FAST_PATHS 1
#else
#define TANDEM_FAST_PATHS 0
#endif

namespace tandem_python {

#if TANDEM_FAST_PATHS

namespace {

using py::detail::instance;
using holder_t = std::unique_ptr<float128>;
static_assert(std::is_same<py::class_<float128>::holder_type, holder_t>::value,
              "Float128 is bound with pybind11's default std::unique_ptr holder");

// Set once, by the first successful install in the process.
struct {
    PyTypeObject* type = nullptr;                 // tandem.Float128
    size_t size = 0;                              // its tp_basicsize
    py::detail::instance_map* instances = nullptr;  // pybind11's registered instances
    destructor plain_dealloc = nullptr;           // pybind11_object_dealloc
} g;

// The value of an instance of exactly Float128 that holds one (constructed
// holder, registered); nullptr for anything else, which then takes the
// pybind11 path.
inline float128* held(PyObject* o) {
    if (Py_TYPE(o) != g.type) return nullptr;
    auto* inst = reinterpret_cast<instance*>(o);
    if (!inst->simple_layout || !inst->simple_holder_constructed ||
        !inst->simple_instance_registered)
        return nullptr;
    return static_cast<float128*>(inst->simple_value_holder[0]);
}

// A new Float128 holding v, made as pybind11 makes the result of a function
// returning float128 by value: tp_alloc, the simple layout, the value moved
// to the heap, registration, then the holder that owns the value.
PyObject* wrap(const float128& v) {
    // tp_alloc is PyType_GenericAlloc (checked at install); for a type without
    // items or garbage collection it comes down to these three steps.
    auto* self = static_cast<PyObject*>(PyObject_Malloc(g.size));
    if (!self) return PyErr_NoMemory();
    std::memset(self, 0, g.size);
    PyObject_Init(self, g.type);  // holds a reference to the heap type
    auto* inst = reinterpret_cast<instance*>(self);
    inst->simple_layout = true;  // as instance::allocate_layout() for one small-holder type
    inst->owned = true;
    float128* value = nullptr;
    try {
        value = new float128(v);
        g.instances->emplace(value, inst);
    } catch (...) {
        delete value;
        Py_DECREF(self);  // holds nothing yet: pybind11's deallocation frees the shell
        PyErr_SetString(PyExc_MemoryError, "std::bad_alloc");
        return nullptr;
    }
    inst->simple_value_holder[0] = value;
    inst->simple_instance_registered = true;
    new (&inst->simple_value_holder[1]) holder_t(value);
    inst->simple_holder_constructed = true;
    return self;
}

// tp_dealloc of Float128, reached for its subclasses too (through CPython's
// subtype deallocation). The common case is undone in the reverse order of
// wrap(), as pybind11_object_dealloc does it; everything else (subclasses,
// weak references, instances without a value, kept-alive patients) is left to
// pybind11 itself.
void dealloc(PyObject* self) {
    auto* inst = reinterpret_cast<instance*>(self);
    if (Py_TYPE(self) != g.type || !inst->simple_layout || !inst->owned ||
        !inst->simple_holder_constructed || !inst->simple_instance_registered ||
        inst->has_patients || inst->is_alias || inst->weakrefs) {
        g.plain_dealloc(self);
        return;
    }
    void* value = inst->simple_value_holder[0];
    auto end = g.instances->end(), it = g.instances->find(value);
    while (it != end && it->first == value && it->second != inst) ++it;  // equal keys are adjacent
    if (it == end || it->first != value) {  // not registered after all: pybind11 reports it
        g.plain_dealloc(self);
        return;
    }
    g.instances->erase(it);
    inst->simple_instance_registered = false;
    reinterpret_cast<holder_t*>(&inst->simple_value_holder[1])->~holder_t();
    inst->simple_holder_constructed = false;
    inst->simple_value_holder[0] = nullptr;
    PyTypeObject* type = Py_TYPE(self);
    PyObject_Free(self);  // tp_free (checked at install)
    Py_DECREF(type);  // the reference tp_alloc took
}

// ---- The generic slots' way of calling a special method -------------------

// The special method `name` of type(self), bound or not, as CPython's slots
// look it up: through the type's MRO only, never the instance.
PyObject* lookup_special(PyObject* self, PyObject* name, bool* unbound) {
    PyObject* res = _PyType_Lookup(Py_TYPE(self), name);  // borrowed
    if (!res) return nullptr;
    if (PyType_HasFeature(Py_TYPE(res), Py_TPFLAGS_METHOD_DESCRIPTOR)) {
        *unbound = true;
        Py_INCREF(res);
        return res;
    }
    *unbound = false;
    descrgetfunc get = Py_TYPE(res)->tp_descr_get;
    if (!get) {
        Py_INCREF(res);
        return res;
    }
    return get(res, self, reinterpret_cast<PyObject*>(Py_TYPE(self)));
}

PyObject* call_special(PyObject* func, bool unbound, PyObject** args, size_t n) {
    if (unbound) return PyObject_Vectorcall(func, args, n, nullptr);
    return PyObject_Vectorcall(func, args + 1, (n - 1) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
}

// args[0].name(args[1:]); NotImplemented when type(args[0]) has no such method.
PyObject* call_maybe(PyObject* name, PyObject** args, size_t n) {
    bool unbound;
    PyObject* func = lookup_special(args[0], name, &unbound);
    if (!func) {
        if (PyErr_Occurred()) return nullptr;
        Py_RETURN_NOTIMPLEMENTED;
    }
    PyObject* r = call_special(func, unbound, args, n);
    Py_DECREF(func);
    return r;
}

// args[0].name(args[1:]); AttributeError when type(args[0]) has no such method.
PyObject* call_method(PyObject* name, PyObject** args, size_t n) {
    bool unbound;
    PyObject* func = lookup_special(args[0], name, &unbound);
    if (!func) {
        if (!PyErr_Occurred()) PyErr_SetObject(PyExc_AttributeError, name);
        return nullptr;
    }
    PyObject* r = call_special(func, unbound, args, n);
    Py_DECREF(func);
    return r;
}

// Whether type(right) defines `name` differently from type(left).
int method_is_overloaded(PyObject* left, PyObject* right, PyObject* name) {
    PyObject *a, *b;
    if (_PyObject_LookupAttr(reinterpret_cast<PyObject*>(Py_TYPE(right)), name, &b) < 0) return -1;
    if (!b) return 0;
    if (_PyObject_LookupAttr(reinterpret_cast<PyObject*>(Py_TYPE(left)), name, &a) < 0) {
        Py_DECREF(b);
        return -1;
    }
    if (!a) {
        Py_DECREF(b);
        return 1;
    }
    int ne = PyObject_RichCompareBool(a, b, Py_NE);
    Py_DECREF(a);
    Py_DECREF(b);
    return ne;
}

// ---- Operators -------------------------------------------------------------

// Each operator: the float128 operation the binding calls, its special
// method names (interned at install) and its number slot.
struct add_op {
    static float128 apply(const float128& a, const float128& b) { return a + b; }
    static void update(float128& a, const float128& b) { a += b; }
    static binaryfunc& slot(PyNumberMethods* nb) { return nb->nb_add; }
    static binaryfunc& islot(PyNumberMethods* nb) { return nb->nb_inplace_add; }
    static constexpr const char* names[3] = {"__add__", "__radd__", "__iadd__"};
    static PyObject* name[3];
};
struct sub_op {
    static float128 apply(const float128& a, const float128& b) { return a - b; }
    static void update(float128& a, const float128& b) { a -= b; }
    static binaryfunc& slot(PyNumberMethods* nb) { return nb->nb_subtract; }
    static binaryfunc& islot(PyNumberMethods* nb) { return nb->nb_inplace_subtract; }
    static constexpr const char* names[3] = {"__sub__", "__rsub__", "__isub__"};
    static PyObject* name[3];
};
struct mul_op {
    static float128 apply(const float128& a, const float128& b) { return a * b; }
    static void update(float128& a, const float128& b) { a *= b; }
    static binaryfunc& slot(PyNumberMethods* nb) { return nb->nb_multiply; }
    static binaryfunc& islot(PyNumberMethods* nb) { return nb->nb_inplace_multiply; }
    static constexpr const char* names[3] = {"__mul__", "__rmul__", "__imul__"};
    static PyObject* name[3];
};
struct div_op {
    static float128 apply(const float128& a, const float128& b) { return a / b; }
    static void update(float128& a, const float128& b) { a /= b; }
    static binaryfunc& slot(PyNumberMethods* nb) { return nb->nb_true_divide; }
    static binaryfunc& islot(PyNumberMethods* nb) { return nb->nb_inplace_true_divide; }
    static constexpr const char* names[3] = {"__truediv__", "__rtruediv__", "__itruediv__"};
    static PyObject* name[3];
};
PyObject* add_op::name[3];
PyObject* sub_op::name[3];
PyObject* mul_op::name[3];
PyObject* div_op::name[3];

template <class Op>
PyObject* binary_slot(PyObject* a, PyObject* b);

template <class Op>
bool has_this_slot(PyObject* o) {
    PyNumberMethods* nb = Py_TYPE(o)->tp_as_number;
    return nb && Op::slot(nb) == &binary_slot<Op>;
}

// CPython's generic binary slot, with "has this slot" for "has the generic
// slot" (see the head of this file).
template <class Op>
PyObject* binary_fallback(PyObject* self, PyObject* other) {
    PyObject* args[2];
    bool do_other = Py_TYPE(self) != Py_TYPE(other) && has_this_slot<Op>(other);
    if (has_this_slot<Op>(self)) {
        if (do_other && PyType_IsSubtype(Py_TYPE(other), Py_TYPE(self))) {
            int overloaded = method_is_overloaded(self, other, Op::name[1]);
            if (overloaded < 0) return nullptr;
            if (overloaded) {
                args[0] = other;
                args[1] = self;
                PyObject* r = call_maybe(Op::name[1], args, 2);
                if (r != Py_NotImplemented) return r;
                Py_DECREF(r);
                do_other = false;
            }
        }
        args[0] = self;
        args[1] = other;
        PyObject* r = call_maybe(Op::name[0], args, 2);
        if (r != Py_NotImplemented || Py_TYPE(other) == Py_TYPE(self)) return r;
        Py_DECREF(r);
    }
    if (do_other) {
        args[0] = other;
        args[1] = self;
        return call_maybe(Op::name[1], args, 2);
    }
    Py_RETURN_NOTIMPLEMENTED;
}

template <class Op>
PyObject* binary_slot(PyObject* a, PyObject* b) {
    float128* x = held(a);
    float128* y = x ? held(b) : nullptr;
    if (y) return wrap(Op::apply(*x, *y));
    return binary_fallback<Op>(a, b);
}

// a op= b updates a's own value and returns a itself, as the bound operator
// does (pybind11 finds `a` again through the registered-instance map).
template <class Op>
PyObject* inplace_slot(PyObject* a, PyObject* b) {
    float128* x = held(a);
    float128* y = x ? held(b) : nullptr;
    if (y) {
        Op::update(*x, *y);
        Py_INCREF(a);
        return a;
    }
    PyObject* args[2] = {a, b};
    return call_method(Op::name[2], args, 2);
}

PyObject* neg_name;

PyObject* negative_slot(PyObject* a) {
    if (float128* x = held(a)) return wrap(-*x);
    PyObject* args[1] = {a};
    return call_method(neg_name, args, 1);
}

PyObject* compare_names[6];  // indexed by Py_LT ... Py_GE

PyObject* richcompare_slot(PyObject* a, PyObject* b, int op) {
    float128* x = held(a);
    float128* y = x ? held(b) : nullptr;
    if (y) {
        bool r = false;
        switch (op) {
            case Py_LT: r = *x < *y; break;
            case Py_LE: r = *x <= *y; break;
            case Py_EQ: r = *x == *y; break;
            case Py_NE: r = *x != *y; break;
            case Py_GT: r = *x > *y; break;
            case Py_GE: r = *x >= *y; break;
        }
        return PyBool_FromLong(r);
    }
    bool unbound;
    PyObject* func = lookup_special(a, compare_names[op], &unbound);
    if (!func) {
        PyErr_Clear();
        Py_RETURN_NOTIMPLEMENTED;
    }
    PyObject* args[2] = {a, b};
    PyObject* r = call_special(func, unbound, args, 2);
    Py_DECREF(func);
    return r;
}

// ---- Module functions ------------------------------------------------------

// pybind11 gives each function object its own PyMethodDef whose ml_meth is
// its dispatcher over all overloads: METH_FASTCALL | METH_KEYWORDS from
// pybind11 3.1, METH_VARARGS | METH_KEYWORDS before. The entries below take
// the dispatcher's place in that PyMethodDef, so every way CPython calls the
// function reaches them, and hand every call but the certain one to the
// dispatcher saved here, with the same arguments.
using fastcall_t = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
using varargs_t = PyObject* (*)(PyObject*, PyObject*, PyObject*);

constexpr int kFunctions = 22;
fastcall_t plain_fastcall[kFunctions];  // pybind11's ml_meth of entry Id
varargs_t plain_varargs[kFunctions];

// The certain case of each function: f(x) with x exactly Float128 is the
// first overload of every function here, the one pybind11 picks for it in
// its first pass. Each sets *out and returns true, or declines.
template <float128 (*F)(float128)>
bool unary(PyObject* const* args, Py_ssize_t n, PyObject** out) {
    float128* x = n == 1 ? held(args[0]) : nullptr;
    if (!x) return false;
    *out = wrap(F(*x));
    return true;
}

template <bool (*F)(float128)>
bool predicate(PyObject* const* args, Py_ssize_t n, PyObject** out) {
    float128* x = n == 1 ? held(args[0]) : nullptr;
    if (!x) return false;
    *out = PyBool_FromLong(F(*x));
    return true;
}

template <float128 (*F)(float128, float128)>
bool binary(PyObject* const* args, Py_ssize_t n, PyObject** out) {
    float128* x = n == 2 ? held(args[0]) : nullptr;
    float128* y = x ? held(args[1]) : nullptr;
    if (!y) return false;
    *out = wrap(F(*x, *y));
    return true;
}

using certain_t = bool (*)(PyObject* const*, Py_ssize_t, PyObject**);

template <int Id, certain_t Certain>
PyObject* fastcall_entry(PyObject* rec, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
    PyObject* out;
    if ((!kwnames || PyTuple_GET_SIZE(kwnames) == 0) && Certain(args, nargs, &out)) return out;
    return plain_fastcall[Id](rec, args, nargs, kwnames);
}

template <int Id, certain_t Certain>
PyObject* varargs_entry(PyObject* rec, PyObject* args, PyObject* kwargs) {
    PyObject* out;
    if ((!kwargs || PyDict_GET_SIZE(kwargs) == 0) &&
        Certain(&PyTuple_GET_ITEM(args, 0), PyTuple_GET_SIZE(args), &out))
        return out;
    return plain_varargs[Id](rec, args, kwargs);
}

struct entry {
    const char* name;
    const char* signature;  // of the first overload, as pybind11 renders it
    fastcall_t fastcall;
    varargs_t varargs;
};

template <int Id, certain_t Certain>
constexpr entry make_entry(const char* name, const char* signature) {
    return {name, signature, fastcall_entry<Id, Certain>, varargs_entry<Id, Certain>};
}

constexpr const char* kUnary = "(arg0: tandem.Float128) -> tandem.Float128";
constexpr const char* kPredicate = "(arg0: tandem.Float128) -> bool";
constexpr const char* kBinary = "(arg0: tandem.Float128, arg1: tandem.Float128) -> tandem.Float128";

const entry kEntries[kFunctions] = {
    make_entry<0, unary<twin::exp>>("exp", kUnary),
    make_entry<1, unary<twin::log>>("log", kUnary),
    make_entry<2, binary<twin::pow>>("pow", kBinary),
    make_entry<3, unary<twin::sin>>("sin", kUnary),
    make_entry<4, unary<twin::cos>>("cos", kUnary),
    make_entry<5, unary<twin::tan>>("tan", kUnary),
    make_entry<6, unary<twin::sinh>>("sinh", kUnary),
    make_entry<7, unary<twin::cosh>>("cosh", kUnary),
    make_entry<8, unary<twin::tanh>>("tanh", kUnary),
    make_entry<9, unary<twin::sqrt>>("sqrt", kUnary),
    make_entry<10, unary<twin::abs>>("abs", kUnary),
    make_entry<11, unary<twin::floor>>("floor", kUnary),
    make_entry<12, unary<twin::ceil>>("ceil", kUnary),
    make_entry<13, unary<twin::trunc>>("trunc", kUnary),
    make_entry<14, unary<twin::round>>("round", kUnary),
    make_entry<15, binary<twin::fmod>>("fmod", kBinary),
    make_entry<16, unary<twin::atan>>("atan", kUnary),
    make_entry<17, binary<twin::atan2>>("atan2", kBinary),
    make_entry<18, unary<twin::asin>>("asin", kUnary),
    make_entry<19, unary<twin::acos>>("acos", kUnary),
    make_entry<20, predicate<twin::isnan>>("isnan", kPredicate),
    make_entry<21, predicate<twin::isinf>>("isinf", kPredicate),
};

constexpr int kFastcall = METH_FASTCALL | METH_KEYWORDS;
constexpr int kVarargs = METH_VARARGS | METH_KEYWORDS;

// The function object for e, if it is the plain pybind11 function whose
// first overload is the Float128 one that e computes.
PyCFunctionObject* entry_target(PyObject* module, const entry& e) {
    PyObject* f = PyObject_GetAttrString(module, e.name);
    if (!f) {
        PyErr_Clear();
        return nullptr;
    }
    Py_DECREF(f);  // the module keeps it alive
    if (!PyCFunction_CheckExact(f)) return nullptr;
    auto* fn = reinterpret_cast<PyCFunctionObject*>(f);
    int flags = fn->m_ml->ml_flags;
    if ((flags != kFastcall && flags != kVarargs) || !fn->m_ml->ml_doc) return nullptr;
    std::string doc = fn->m_ml->ml_doc, sig = std::string(e.name) + e.signature + "\n";
    bool single = doc.rfind(sig, 0) == 0 && doc.find("Overloaded function.") == std::string::npos;
    bool first = doc.find("\n\n1. " + sig) != std::string::npos;
    return single || first ? fn : nullptr;
}

template <class To, class From>
To function_cast(From f) {
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

void install_entry(int id, PyCFunctionObject* fn) {
    PyMethodDef* def = fn->m_ml;
    if (def->ml_flags == kFastcall) {
        plain_fastcall[id] = function_cast<fastcall_t>(def->ml_meth);
        def->ml_meth = function_cast<PyCFunction>(kEntries[id].fastcall);
    } else {
        plain_varargs[id] = function_cast<varargs_t>(def->ml_meth);
        def->ml_meth = function_cast<PyCFunction>(kEntries[id].varargs);
    }
}

// ---- Install ---------------------------------------------------------------

PyObject* intern(const char* s) { return PyUnicode_InternFromString(s); }

template <class Op>
bool intern_names() {
    for (int i = 0; i < 3; ++i)
        if (!(Op::name[i] = intern(Op::names[i]))) return false;
    return true;
}

// The layout checks: what this file reads and writes must be what pybind11
// itself made.
bool layout_as_expected(PyTypeObject* type) {
    const py::detail::type_info* tinfo = py::detail::get_type_info(typeid(float128));
    if (!tinfo || tinfo->type != type) return false;
    if (tinfo->type_size != sizeof(float128) || !tinfo->simple_ancestors ||
        tinfo->holder_size_in_ptrs > py::detail::instance_simple_holder_in_ptrs() ||
        tinfo->holder_enum_v != py::detail::holder_enum_t::std_unique_ptr)
        return false;
    if (type->tp_basicsize != static_cast<Py_ssize_t>(sizeof(instance)) || type->tp_itemsize != 0 ||
        type->tp_dictoffset != 0 ||
        type->tp_weaklistoffset != static_cast<Py_ssize_t>(offsetof(instance, weakrefs)))
        return false;
    if (!PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE) || PyType_HasFeature(type, Py_TPFLAGS_HAVE_GC))
        return false;
    if (type->tp_alloc != PyType_GenericAlloc || type->tp_free != PyObject_Free || !type->tp_base ||
        type->tp_dealloc != type->tp_base->tp_dealloc || !type->tp_as_number ||
        !type->tp_richcompare)
        return false;
    // The only bases: pybind11_object and object.
    PyObject* mro = type->tp_mro;
    if (!mro || PyTuple_GET_SIZE(mro) != 3) return false;

    // A live instance made by pybind11: the bits, the holder and the map
    // entry must be where this file looks for them.
    py::object probe = py::cast(float128(1.5));
    auto* inst = reinterpret_cast<instance*>(probe.ptr());
    if (Py_TYPE(probe.ptr()) != type || !inst->simple_layout || !inst->owned ||
        !inst->simple_holder_constructed || !inst->simple_instance_registered ||
        inst->has_patients || inst->is_alias || inst->weakrefs)
        return false;
    auto* value = static_cast<float128*>(inst->simple_value_holder[0]);
    double hi = 0.0, lo = 1.0;
    if (value) value->extract(hi, lo);
    if (!value || hi != 1.5 || lo != 0.0) return false;
    if (reinterpret_cast<holder_t*>(&inst->simple_value_holder[1])->get() != value) return false;
    py::detail::instance_map& map = py::detail::get_internals().registered_instances;
    auto range = map.equal_range(value);
    int found = 0;
    for (auto it = range.first; it != range.second; ++it) found += it->second == inst;
    return found == 1;
}

// Every operator slot present (the generic ones CPython set from the class
// dict), and no reflected method anywhere in the MRO.
bool slots_as_expected(PyTypeObject* type) {
    PyNumberMethods* nb = type->tp_as_number;
    if (!nb->nb_add || !nb->nb_subtract || !nb->nb_multiply || !nb->nb_true_divide ||
        !nb->nb_inplace_add || !nb->nb_inplace_subtract || !nb->nb_inplace_multiply ||
        !nb->nb_inplace_true_divide || !nb->nb_negative)
        return false;
    for (PyObject* const* names : {add_op::name, sub_op::name, mul_op::name, div_op::name}) {
        if (!_PyType_Lookup(type, names[0]) || !_PyType_Lookup(type, names[2]) ||
            _PyType_Lookup(type, names[1]))
            return false;
    }
    if (!_PyType_Lookup(type, neg_name)) return false;
    for (PyObject* name : compare_names)
        if (!_PyType_Lookup(type, name)) return false;
    return true;
}

template <class Op>
void install_operator(PyNumberMethods* nb) {
    Op::slot(nb) = &binary_slot<Op>;
    Op::islot(nb) = &inplace_slot<Op>;
}

}  // namespace

bool install_fast_paths(py::module_& m) {
    if (g.type) return false;  // one Float128 per process gets the fast paths
    PyObject* type_obj = PyObject_GetAttrString(m.ptr(), "Float128");
    if (!type_obj) {
        PyErr_Clear();
        return false;
    }
    Py_DECREF(type_obj);  // the module keeps it alive
    if (!PyType_Check(type_obj)) return false;
    auto* type = reinterpret_cast<PyTypeObject*>(type_obj);

    static const char* const cmp[6] = {"__lt__", "__le__", "__eq__", "__ne__", "__gt__", "__ge__"};
    for (int i = 0; i < 6; ++i)
        if (!(compare_names[i] = intern(cmp[i]))) return PyErr_Clear(), false;
    if (!(neg_name = intern("__neg__")) || !intern_names<add_op>() || !intern_names<sub_op>() ||
        !intern_names<mul_op>() || !intern_names<div_op>())
        return PyErr_Clear(), false;

    if (!layout_as_expected(type) || !slots_as_expected(type)) return false;
    PyCFunctionObject* targets[kFunctions];
    for (int i = 0; i < kFunctions; ++i)
        if (!(targets[i] = entry_target(m.ptr(), kEntries[i]))) return false;

    g.type = type;
    g.size = static_cast<size_t>(type->tp_basicsize);
    g.instances = &py::detail::get_internals().registered_instances;
    g.plain_dealloc = type->tp_dealloc;
    PyNumberMethods* nb = type->tp_as_number;
    install_operator<add_op>(nb);
    install_operator<sub_op>(nb);
    install_operator<mul_op>(nb);
    install_operator<div_op>(nb);
    nb->nb_negative = negative_slot;
    type->tp_richcompare = richcompare_slot;
    type->tp_dealloc = dealloc;
    PyType_Modified(type);
    for (int i = 0; i < kFunctions; ++i) install_entry(i, targets[i]);
    return true;
}

#else  // a pybind11 or Python this file was not written for: the plain binding

bool install_fast_paths(py::module_&) { return false; }

#endif

}  // namespace tandem_python
