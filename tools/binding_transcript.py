"""Records what the module `tandem` shows to Python, one probe per line:
operator results (by bits), exception types and texts, the order in which
Python calls __add__/__radd__/__eq__/... of logging operand classes, subclass
behaviour, identity after in-place operators, reference counts, and the
introspection of every entry (type, names, __doc__, __text_signature__, type
of __self__). Addresses are blanked, so two runs of one build give the same
text.

Speed work on the binding must leave this transcript unchanged: record it
with the old build, record it with the new one, compare.

Usage:
  PYTHONPATH=build/python python3 tools/binding_transcript.py > new.txt
  PYTHONPATH=build/python python3 tools/binding_transcript.py --compare old.txt
"""
import argparse
import ctypes
import decimal
import difflib
import fractions
import functools
import gc
import operator
import pickle
import re
import struct
import sys
import weakref

import tandem
from tandem import Complex128, Float128

LOG = []
OUT = []


def emit(*parts):
    OUT.append(" | ".join(str(p) for p in parts))


def clean(text):
    text = re.sub(r"0x[0-9a-fA-F]+", "0x?", str(text))
    return re.sub(r"/[^ '\"]*/tandem\.cpython", "<dir>/tandem.cpython", text)


def bits(x):
    """The (high, low) pair a Float128 instance holds, read from the value
    its holder owns; None when the instance holds no value."""
    # pybind11's instance: PyObject header, then the value pointer.
    ptr = ctypes.c_void_p.from_address(id(x) + 16).value
    if not ptr:
        return "novalue"
    raw = ctypes.string_at(ptr, 16)
    hi, lo = struct.unpack("<QQ", raw)
    return f"{hi:016x}:{lo:016x}"


def show(r):
    if r is NotImplemented:
        return "NotImplemented"
    if isinstance(r, Float128):
        return f"{type(r).__name__}[{bits(r)}]"
    if isinstance(r, Complex128):
        return f"Complex128[{bits(r.real())},{bits(r.imag())}]"
    if isinstance(r, (bool, int, float, str, type(None))):
        return f"{type(r).__name__}:{r!r}"
    return f"{type(r).__name__}:{clean(repr(r))}"


def show_masked(r, label):
    """Instances without a value get uninitialised memory as their value the
    first time an operator reads them (pybind11 allocates it lazily), so what
    such a probe computes is not repeatable: only its type is recorded."""
    if "uninit" in label or "SubNoInit" in label:
        if isinstance(r, (Float128, Complex128, bool)):
            return f"{type(r).__name__}[garbage]"
    return clean(show(r))


def probe(label, fn, *refs):
    """Runs fn(); records its result or exception, the logged dunder calls,
    and, for refs, whether the result is that object."""
    del LOG[:]
    try:
        r = fn()
        out = show_masked(r, label)
        if refs:
            out += " is=" + "".join("1" if r is o else "0" for o in refs)
    except Exception as e:  # the exception is the observable outcome
        out = f"raise {type(e).__name__}: {clean(e)}"
    if "uninit" in label or "SubNoInit" in label:
        out = re.sub(r"-?\d+\.\d+(e[-+]\d+)?|-?inf|nan", "<text>", out)
    emit(label, out, "calls=" + ",".join(LOG))


# Operand classes ------------------------------------------------------------

class Sub(Float128):
    pass


class SubDict(Float128):
    def __init__(self, *a):
        super().__init__(*a)
        self.tag = "d"


class SubNoInit(Float128):
    def __init__(self, *a):
        pass


def logging_methods(tag, names, result):
    def make(name):
        def method(self, *args):
            LOG.append(f"{tag}.{name}")
            return result(self, name, args)
        return method
    return {n: make(n) for n in names}


BIN = ["add", "sub", "mul", "truediv"]
CMP = ["eq", "ne", "lt", "le", "gt", "ge"]
ALL = ([f"__{n}__" for n in BIN] + [f"__r{n}__" for n in BIN] + [f"__i{n}__" for n in BIN]
       + [f"__{n}__" for n in CMP] + ["__neg__"])


def ni(self, name, args):
    return NotImplemented


def const(self, name, args):
    return f"{type(self).__name__}.{name}"


def via_super(self, name, args):
    LOG.append("super")
    fn = getattr(super(type(self), self), name, None)
    return NotImplemented if fn is None else fn(*args)


ForeignNI = type("ForeignNI", (), logging_methods("FNI", ALL, ni))
ForeignVal = type("ForeignVal", (), logging_methods("FV", ALL, const))
ForeignRaddOnly = type("ForeignRaddOnly", (), logging_methods(
    "FR", ["__radd__", "__rsub__", "__rmul__", "__rtruediv__"], const))
SubLogNI = type("SubLogNI", (Float128,), logging_methods("SNI", ALL, ni))
SubLogVal = type("SubLogVal", (Float128,), logging_methods("SV", ALL, const))
SubLogSuper = type("SubLogSuper", (Float128,), logging_methods("SS", ALL, via_super))
SubReflNI = type("SubReflNI", (Float128,), logging_methods(
    "SR", ["__radd__", "__rsub__", "__rmul__", "__rtruediv__", "__gt__", "__lt__", "__eq__"], ni))
SubReflVal = type("SubReflVal", (Float128,), logging_methods(
    "SRV", ["__radd__", "__rsub__", "__rmul__", "__rtruediv__", "__gt__", "__lt__", "__eq__"], const))
SubOfSub = type("SubOfSub", (SubLogSuper,), {})


class FloatLog(float):
    def __radd__(self, other):
        LOG.append("FloatLog.__radd__")
        return NotImplemented

    def __eq__(self, other):
        LOG.append("FloatLog.__eq__")
        return NotImplemented


class Mixin:
    def __add__(self, other):
        LOG.append("Mixin.__add__")
        return NotImplemented


class SubMixin(Mixin, Float128):
    pass


class SubMixinAfter(Float128, Mixin):
    pass


def operands():
    yield "F(1.5)", lambda: Float128(1.5)
    yield "F(-0.0)", lambda: Float128(-0.0)
    yield "F(1/3)", lambda: Float128(1.0) / Float128(3.0)
    yield "F(nan)", lambda: Float128(float("nan"))
    yield "F(inf)", lambda: Float128(float("inf"))
    yield "F(5e-324)", lambda: Float128(5e-324)
    yield "uninit", lambda: Float128.__new__(Float128)
    for cls in (Sub, SubDict, SubLogNI, SubLogVal, SubLogSuper, SubReflNI, SubReflVal, SubOfSub,
                SubMixin, SubMixinAfter):
        yield f"{cls.__name__}(2.5)", (lambda c=cls: c(2.5))
    yield "SubNoInit", lambda: SubNoInit.__new__(SubNoInit)
    yield "ForeignNI", ForeignNI
    yield "ForeignVal", ForeignVal
    yield "ForeignRaddOnly", ForeignRaddOnly
    yield "float", lambda: 2.0
    yield "FloatLog", lambda: FloatLog(2.0)
    yield "int", lambda: 3
    yield "bool", lambda: True
    yield "bigint", lambda: 10**400
    yield "complex", lambda: 1 + 2j
    yield "None", lambda: None
    yield "str", lambda: "1.5"
    yield "Decimal", lambda: decimal.Decimal("1.5")
    yield "Fraction", lambda: fractions.Fraction(1, 3)
    yield "C128", lambda: Complex128(1.0, 2.0)
    try:
        import gmpy2
        yield "mpfr", lambda: gmpy2.mpfr(1.5)
    except ImportError:
        pass


OPS = [("+", operator.add), ("-", operator.sub), ("*", operator.mul), ("/", operator.truediv),
       ("==", operator.eq), ("!=", operator.ne), ("<", operator.lt), ("<=", operator.le),
       (">", operator.gt), (">=", operator.ge), ("**", operator.pow), ("%", operator.mod),
       ("//", operator.floordiv), ("@", operator.matmul), ("&", operator.and_)]
IOPS = [("+=", operator.iadd), ("-=", operator.isub), ("*=", operator.imul),
        ("/=", operator.itruediv), ("**=", operator.ipow)]


def binary_probes():
    ops = list(operands())
    for ln, lmake in ops:
        for rn, rmake in ops:
            if not (ln.startswith(("F(", "uninit", "Sub")) or rn.startswith(("F(", "uninit", "Sub"))):
                continue
            for sym, fn in OPS:
                a, b = lmake(), rmake()
                probe(f"{ln} {sym} {rn}", lambda: fn(a, b), a, b)
            for sym, fn in IOPS:
                a, b = lmake(), rmake()
                before = show_masked(a, ln) if isinstance(a, Float128) else ""
                probe(f"{ln} {sym} {rn} (was {before})", lambda: fn(a, b), a, b)
                if isinstance(a, Float128):
                    emit("  left after", show_masked(a, ln + rn))


def unary_probes():
    for n, make in operands():
        if not n.startswith(("F(", "uninit", "Sub")):
            continue
        for sym, fn in [("-", operator.neg), ("+", operator.pos), ("abs", abs), ("float", float),
                        ("int", int), ("bool", bool), ("hash", hash), ("~", operator.invert),
                        ("str", str), ("repr", repr), ("index", operator.index),
                        ("round", round), ("complex", complex)]:
            a = make()
            probe(f"{sym} {n}", lambda: fn(a), a)


FUNCS = ["exp", "log", "pow", "sin", "cos", "tan", "sinh", "cosh", "tanh", "sqrt", "abs",
         "floor", "ceil", "trunc", "round", "fmod", "atan", "atan2", "asin", "acos", "isnan",
         "isinf", "abs_sqr"]


def function_probes():
    args = [(n, m) for n, m in operands()
            if n in ("F(1.5)", "F(-0.0)", "F(1/3)", "F(nan)", "F(inf)", "F(5e-324)", "uninit",
                     "Sub(2.5)", "SubLogSuper(2.5)", "SubNoInit", "float", "int", "bool",
                     "complex", "None", "str", "C128", "Decimal", "ForeignVal")]
    for name in FUNCS:
        f = getattr(tandem, name)
        for an, am in args:
            a = am()
            probe(f"{name}({an})", lambda: f(a), a)
            probe(f"{name}({an}, {an})", lambda: f(a, a), a)
            probe(f"{name}(*[{an}])", lambda: f(*[a]), a)
            probe(f"{name}(x={an})", lambda: f(x=a), a)
            probe(f"{name}(arg0={an})", lambda: f(arg0=a), a)
            probe(f"{name}({an}, **{{}})", lambda: f(a, **{}), a)
            probe(f"partial {name}({an})", lambda: functools.partial(f, a)(), a)
            probe(f"map {name}([{an}])", lambda: list(map(f, [a])))
        probe(f"{name}()", lambda: f())
        probe(f"{name}(**{{1: 2}})", lambda: f(**{1: 2}))
        probe(f"{name}(F, **{{1: 2}})", lambda: f(Float128(1.0), **{1: 2}))
        probe(f"{name}(F, F, F)", lambda: f(Float128(1.0), Float128(1.0), Float128(1.0)))


def entry_probes():
    entries = [("tandem", tandem)]
    for k in vars(tandem):
        entries.append((f"tandem.{k}", getattr(tandem, k)))
    for cls in (Float128, Complex128):
        for k in vars(cls):
            entries.append((f"{cls.__name__}.__dict__[{k}]", vars(cls)[k]))
            entries.append((f"{cls.__name__}.{k}", getattr(cls, k)))
        for k in ("__add__", "__radd__", "__hash__", "__eq__", "__iadd__", "__neg__", "__init__",
                  "__new__", "__lt__", "__pos__", "__abs__", "__bool__", "__float__",
                  "__reduce_ex__", "__getstate__", "__weakref__", "__dict__", "__slots__"):
            probe(f"getattr({cls.__name__}, {k})", lambda: getattr(cls, k))
    x = Float128(1.5)
    for k in ("__add__", "__iadd__", "__eq__", "__neg__", "to_string", "__str__", "__repr__"):
        entries.append((f"Float128(1.5).{k}", getattr(x, k)))
    for label, e in entries:
        for attr in ("__name__", "__qualname__", "__module__", "__doc__", "__text_signature__",
                     "__objclass__", "__func__"):
            probe(f"{label}.{attr}", lambda: getattr(e, attr))
        probe(f"type({label})", lambda: type(e))
        probe(f"type({label}.__self__)", lambda: type(getattr(e, "__self__")))
        probe(f"repr({label})", lambda: repr(e))
    emit("Float128 dict order", list(vars(Float128)))
    emit("Complex128 dict order", list(vars(Complex128)))
    emit("module order", list(vars(tandem)))
    emit("Float128 mro", Float128.__mro__)
    emit("Float128 flags", hex(Float128.__flags__), Float128.__basicsize__, Float128.__itemsize__,
         Float128.__weakrefoffset__, Float128.__dictoffset__)
    emit("Sub flags", hex(Sub.__flags__), Sub.__basicsize__, Sub.__weakrefoffset__,
         Sub.__dictoffset__)
    emit("type(Float128)", type(Float128), type(type(Float128)).__mro__)
    for cls in (Sub, SubLogNI, SubMixin):
        for k in ("__add__", "__radd__", "__eq__", "__hash__", "__iadd__"):
            probe(f"{cls.__name__}.{k} is Float128's", lambda: getattr(cls, k, None) is
                  getattr(Float128, k, None))


def random_value_probes():
    """Bits of every fast operation on pseudo-random pairs (fixed seed),
    across magnitudes, signs and low parts."""
    import random
    rng = random.Random(12)

    def value():
        hi = rng.choice([1.0, -1.0]) * rng.random() * 2.0 ** rng.randint(-60, 60)
        return Float128(hi) / Float128(rng.choice([3.0, 7.0, 1.0, 10.0]))

    funcs = [getattr(tandem, n) for n in FUNCS if n not in ("pow", "fmod", "atan2", "abs_sqr")]
    for i in range(300):
        a, b = value(), value()
        row = [show(op(a, b)) for _, op in OPS[:10]]
        c = Float128(0.0) + a
        for _, op in IOPS[:4]:
            c = op(c, b)
            row.append(show(c))
        row.append(show(-a))
        row += [show(f(a)) for f in funcs]
        row += [show(tandem.pow(abs(a) if False else tandem.abs(a), b)), show(tandem.fmod(a, b)),
                show(tandem.atan2(a, b))]
        emit("random", i, show(a), show(b), *row)


def misc_probes():
    # Identity and aliasing through in-place operators.
    a = Float128(1.0)
    b = a
    a += Float128(2.0)
    emit("alias after +=", a is b, show(a), show(b))
    c = a + Float128(1.0)
    emit("new object", c is a, c is b)
    p = tandem.pi
    p += Float128(0.0)
    emit("pi after += 0", p is tandem.pi, show(tandem.pi))
    # Weak references, with and without callbacks, on every kind of instance.
    for n, make in operands():
        if not n.startswith(("F(", "uninit", "Sub")):
            continue
        obj = make()
        events = []
        try:
            r = weakref.ref(obj, lambda w: events.append("cb"))
            alive = r() is obj
            del obj
            gc.collect()
            emit("weakref", n, alive, r() is None, events)
        except TypeError as e:
            emit("weakref", n, "raise", clean(e))
    # Hashing, sets, dicts, pickling, copying, sizes, gc tracking.
    x = Float128(1.5)
    probe("hash", lambda: hash(x))
    probe("set", lambda: {x})
    probe("dict key", lambda: {x: 1})
    probe("pickle", lambda: pickle.dumps(x))
    probe("copy", lambda: __import__("copy").copy(x))
    probe("deepcopy", lambda: __import__("copy").deepcopy(x))
    probe("getsizeof", lambda: sys.getsizeof(x))
    probe("gc tracked", lambda: gc.is_tracked(x))
    probe("gc tracked sub", lambda: gc.is_tracked(Sub(1.0)))
    probe("setattr", lambda: setattr(x, "foo", 1))
    probe("vars", lambda: vars(x))
    probe("dir", lambda: sorted(dir(x)))
    probe("uninit repr", lambda: repr(Float128.__new__(Float128)))
    probe("uninit str", lambda: str(Float128.__new__(Float128)))
    probe("init twice", lambda: Float128(1.0).__init__(2.0))
    y = Float128(1.0)
    probe("explicit __init__ on live", lambda: (y.__init__(7.0), show(y)))
    probe("sorted", lambda: [show(v) for v in sorted([Float128(3.0), Float128(1.0), Float128(2.0)])])
    probe("max", lambda: show(max(Float128(3.0), Float128(1.0))))
    probe("sum", lambda: sum([Float128(1.0), Float128(2.0)]))
    probe("sum start", lambda: sum([Float128(1.0), Float128(2.0)], Float128(0.0)))
    probe("in list", lambda: Float128(1.0) in [Float128(1.0)])
    probe("list index", lambda: [Float128(2.0), Float128(1.0)].index(Float128(1.0)))
    probe("unbound add", lambda: Float128.__add__(Float128(1.0), Float128(2.0)))
    probe("unbound add float", lambda: Float128.__add__(Float128(1.0), 2.0))
    probe("unbound add kw", lambda: Float128.__add__(Float128(1.0), other=Float128(2.0)))
    probe("unbound add 3", lambda: Float128.__add__(Float128(1.0), Float128(2.0), Float128(2.0)))
    probe("unbound add none", lambda: Float128.__add__(None, Float128(2.0)))
    probe("unbound iadd", lambda: Float128.__iadd__(Float128(1.0), Float128(2.0)))
    probe("unbound eq", lambda: Float128.__eq__(Float128(1.0), 2.0))
    probe("unbound lt", lambda: Float128.__lt__(Float128(1.0), Float128(2.0)))
    probe("unbound neg", lambda: Float128.__neg__(Float128(1.0)))
    probe("unbound neg none", lambda: Float128.__neg__(None))
    probe("operator.add", lambda: operator.add(Float128(1.0), Float128(2.0)))
    probe("operator.__iadd__ ", lambda: operator.__iadd__(Float128(1.0), Float128(2.0)))
    # Reference counts after many operations.
    a, b = Float128(1.25), Float128(0.5)
    counts = (sys.getrefcount(Float128), sys.getrefcount(a), sys.getrefcount(b))
    for _ in range(1000):
        a + b, a - b, a * b, a / b, -a, a == b, a < b, tandem.sqrt(a), tandem.exp(b)
        c = Float128(1.0)
        c += a
        c = Sub(1.0) + a
        c = a + Sub(1.0)
        try:
            a + 1.0
        except TypeError:
            pass
    del c
    emit("refcounts", [after - before for after, before in
                       zip((sys.getrefcount(Float128), sys.getrefcount(a), sys.getrefcount(b)),
                           counts)])
    # Setting an operator on the class afterwards: Python's own rules apply.
    class Late(Float128):
        pass
    Late.__add__ = lambda s, o: "Late.__add__"
    probe("late override", lambda: Late(1.0) + Float128(1.0))
    probe("late override right", lambda: Float128(1.0) + Late(1.0))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--compare", metavar="OLD", help="compare with a saved transcript")
    args = parser.parse_args()
    emit("python", sys.version.split()[0])
    entry_probes()
    binary_probes()
    unary_probes()
    function_probes()
    random_value_probes()
    misc_probes()
    text = "\n".join(OUT) + "\n"
    if args.compare:
        with open(args.compare) as f:
            old = f.read()
        diff = list(difflib.unified_diff(old.splitlines(), text.splitlines(), "old", "new",
                                         lineterm="", n=1))
        print(f"{len(OUT)} probes; {'identical' if not diff else 'DIFFERENT'}")
        print("\n".join(diff[:400]))
        sys.exit(1 if diff else 0)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
