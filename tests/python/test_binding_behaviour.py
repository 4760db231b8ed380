"""What the binding shows to Python besides the numbers: the order in which
Python calls the special methods of foreign and subclass operands, identity
after in-place operators, weak references, instances without a value, the
introspection of every entry, the TypeError texts, and reference counts that
stay put over many operations."""
import gc
import sys
import weakref

import pytest

import tandem
from tandem import Complex128, Float128

LOG = []


def logging_class(name, base, methods, result):
    """A class whose listed special methods record 'Name.method' and return
    result (NotImplemented, or a marker string)."""
    def make(m):
        def method(self, *args):
            LOG.append(f"{name}.{m}")
            return result if result is not NotImplemented else NotImplemented
        return method
    return type(name, base, {m: make(m) for m in methods})


REFLECTED = ["__radd__", "__rsub__", "__rmul__", "__rtruediv__"]
FORWARD = ["__add__", "__sub__", "__mul__", "__truediv__", "__iadd__"]
COMPARE = ["__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__"]

ForeignNI = logging_class("ForeignNI", (), FORWARD + REFLECTED + COMPARE, NotImplemented)
ForeignVal = logging_class("ForeignVal", (), FORWARD + REFLECTED + COMPARE, "foreign")
SubReflNI = logging_class("SubReflNI", (Float128,), REFLECTED + COMPARE, NotImplemented)
SubReflVal = logging_class("SubReflVal", (Float128,), REFLECTED + COMPARE, "sub")
SubFwdNI = logging_class("SubFwdNI", (Float128,), FORWARD + COMPARE, NotImplemented)


class Plain(Float128):
    pass


F = Float128

# (expression, calls logged in order, result: a value, or an exception type
# with its text)
CALL_ORDER = [
    (lambda: F(1.5) + ForeignNI(), ["ForeignNI.__radd__"],
     (TypeError, "unsupported operand type(s) for +: 'tandem.Float128' and 'ForeignNI'")),
    (lambda: ForeignNI() + F(1.5), ["ForeignNI.__add__"],
     (TypeError, "unsupported operand type(s) for +: 'ForeignNI' and 'tandem.Float128'")),
    (lambda: F(1.5) + ForeignVal(), ["ForeignVal.__radd__"], "foreign"),
    (lambda: F(1.5) / ForeignVal(), ["ForeignVal.__rtruediv__"], "foreign"),
    (lambda: F(1.5) == ForeignNI(), ["ForeignNI.__eq__"], False),
    (lambda: F(1.5) != ForeignNI(), ["ForeignNI.__ne__"], True),
    (lambda: F(1.5) < ForeignNI(), ["ForeignNI.__gt__"],
     (TypeError, "'<' not supported between instances of 'tandem.Float128' and 'ForeignNI'")),
    (lambda: ForeignNI() < F(1.5), ["ForeignNI.__lt__"],
     (TypeError, "'<' not supported between instances of 'ForeignNI' and 'tandem.Float128'")),
    (lambda: F(1.5) < ForeignVal(), ["ForeignVal.__gt__"], "foreign"),
    # A subclass's reflected method comes first, and only once.
    (lambda: F(1.5) + SubReflNI(2.5), ["SubReflNI.__radd__"], F(4.0)),
    (lambda: F(1.5) * SubReflVal(2.0), ["SubReflVal.__rmul__"], "sub"),
    (lambda: F(1.5) == SubReflNI(1.5), ["SubReflNI.__eq__"], True),
    (lambda: F(1.5) < SubReflNI(2.5), ["SubReflNI.__gt__"], True),
    (lambda: F(1.5) < SubReflVal(2.5), ["SubReflVal.__gt__"], "sub"),
    # A subclass's forward method that declines: Float128 has no reflection.
    (lambda: SubFwdNI(2.5) + F(1.5), ["SubFwdNI.__add__"],
     (TypeError, "unsupported operand type(s) for +: 'SubFwdNI' and 'tandem.Float128'")),
    (lambda: F(1.5) + SubFwdNI(2.5), [], F(4.0)),
    (lambda: SubFwdNI(2.5) == F(2.5), ["SubFwdNI.__eq__"], True),
    (lambda: Plain(1.5) + F(2.5), [], F(4.0)),
    (lambda: F(1.5) - Plain(2.5), [], F(-1.0)),
    # Python numbers and Complex128 never mix with Float128.
    (lambda: F(1.5) + 1.0, [],
     (TypeError, "unsupported operand type(s) for +: 'tandem.Float128' and 'float'")),
    (lambda: 1 * F(1.5), [],
     (TypeError, "unsupported operand type(s) for *: 'int' and 'tandem.Float128'")),
    (lambda: F(1.5) + Complex128(1.0), [],
     (TypeError, "unsupported operand type(s) for +: 'tandem.Float128' and 'tandem.Complex128'")),
    (lambda: F(1.5) >= 2, [],
     (TypeError, "'>=' not supported between instances of 'tandem.Float128' and 'int'")),
    (lambda: F(1.5) == 1.5, [], False),
    (lambda: F(1.5) != 1.5, [], True),
    (lambda: F(1.5) ** F(2.0), [],
     (TypeError, "unsupported operand type(s) for ** or pow(): 'tandem.Float128' and "
                 "'tandem.Float128'")),
    (lambda: abs(F(1.5)), [], (TypeError, "bad operand type for abs(): 'tandem.Float128'")),
    (lambda: hash(F(1.5)), [], (TypeError, "unhashable type: 'tandem.Float128'")),
]


@pytest.mark.parametrize("expr, calls, want", CALL_ORDER)
def test_call_order_and_outcome(expr, calls, want):
    del LOG[:]
    if isinstance(want, tuple):
        with pytest.raises(want[0]) as info:
            expr()
        assert str(info.value) == want[1]
    else:
        got = expr()
        assert type(got) is type(want) and got == want
    assert LOG == calls


def test_in_place_keeps_identity_and_other_names_see_it():
    for operand in (F(2.0), Plain(2.0)):
        a = F(8.0)
        b = a
        for op, want in [("+=", 10.0), ("-=", 8.0), ("*=", 16.0), ("/=", 8.0)]:
            a_id = id(a)
            exec(f"a {op} operand")
            assert id(a) == a_id and a is b and b == F(want)
    # Without an in-place method of its own, a subclass gets the in-place
    # operator of Float128: its own object, its own type.
    p = Plain(1.0)
    q = p
    p += F(1.0)
    assert p is q and type(p) is Plain and p == F(2.0)
    # An in-place operator that falls through to a foreign reflected method
    # rebinds the name to that method's result.
    a = F(1.0)
    del LOG[:]
    a += ForeignVal()
    assert a == "foreign" and LOG == ["ForeignVal.__radd__"]


def test_subclass_operators_override_and_results_are_exact_float128():
    class Loud(Float128):
        def __add__(self, other):
            return "Loud.__add__"

        def __neg__(self):
            return "Loud.__neg__"

    assert Loud(1.0) + F(1.0) == "Loud.__add__"
    assert -Loud(1.0) == "Loud.__neg__"
    assert type(F(1.0) + Loud(1.0)) is Float128
    assert type(Plain(1.0) + Plain(1.0)) is Float128
    assert type(-Plain(1.0)) is Float128
    assert type(tandem.sqrt(Plain(4.0))) is Float128 and tandem.sqrt(Plain(4.0)) == F(2.0)
    # An operator assigned to the class later takes effect at once.
    class Late(Float128):
        pass

    Late.__add__ = lambda self, other: "late"
    assert Late(1.0) + F(1.0) == "late"


def test_weak_references_and_instances_without_a_value():
    events = []
    x = F(1.5) + F(1.0)
    ref = weakref.ref(x, lambda r: events.append("gone"))
    assert ref() is x
    del x
    gc.collect()
    assert ref() is None and events == ["gone"]

    u = Float128.__new__(Float128)
    assert type(u) is Float128
    ref = weakref.ref(u)
    u.__init__(2.5)  # initialised afterwards: an ordinary value from then on
    assert u + F(1.0) == F(3.5) and tandem.sqrt(u * u) == F(2.5)
    del u
    assert ref() is None
    # Subclass instances die with their value too.
    s = Plain(2.0)
    ref = weakref.ref(s)
    del s
    assert ref() is None


def pybind11_doc(name, params, result, self_type=None):
    args = ([f"self: tandem.{self_type}"] if self_type else []) + [
        f"arg{i}: tandem.{p}" for i, p in enumerate(params)]
    return f"{name}({', '.join(args)}) -> {result}\n"


def overloaded_doc(name, *docs):
    items = "\n".join(f"{i}. {d}" for i, d in enumerate(docs, 1))
    return f"{name}(*args, **kwargs)\nOverloaded function.\n\n{items}"


R, C = "tandem.Float128", "tandem.Complex128"
FUNCTION_DOCS = {n: pybind11_doc(n, ["Float128"], R)
                 for n in ["exp", "log", "sqrt", "floor", "ceil", "trunc", "round", "atan",
                           "asin", "acos"]}
FUNCTION_DOCS.update({n: pybind11_doc(n, ["Float128", "Float128"], R)
                      for n in ["pow", "fmod", "atan2"]})
FUNCTION_DOCS.update({n: overloaded_doc(n, pybind11_doc(n, ["Float128"], R),
                                        pybind11_doc(n, ["Complex128"], C))
                      for n in ["sin", "cos", "tan", "sinh", "cosh", "tanh"]})
FUNCTION_DOCS["abs"] = overloaded_doc("abs", pybind11_doc("abs", ["Float128"], R),
                                      pybind11_doc("abs", ["Complex128"], R))
FUNCTION_DOCS.update({n: pybind11_doc(n, ["Float128"], "bool") for n in ["isnan", "isinf"]})
FUNCTION_DOCS["abs_sqr"] = pybind11_doc("abs_sqr", ["Complex128"], R)

METHOD_DOCS = {n: pybind11_doc(n, ["Float128"], R, "Float128")
               for n in ["__add__", "__sub__", "__mul__", "__truediv__", "__iadd__", "__isub__",
                         "__imul__", "__itruediv__"]}
METHOD_DOCS.update({n: pybind11_doc(n, ["Float128"], "bool", "Float128") for n in COMPARE})
METHOD_DOCS["__neg__"] = pybind11_doc("__neg__", [], R, "Float128")
METHOD_DOCS.update({n: pybind11_doc(n, [], "str", "Float128")
                    for n in ["to_string", "__str__", "__repr__"]})


def is_function_record(obj):
    return type(obj).__name__.startswith("pybind11_detail_function_record")


@pytest.mark.parametrize("name", sorted(FUNCTION_DOCS))
def test_module_function_introspection(name):
    f = getattr(tandem, name)
    assert type(f).__name__ == "builtin_function_or_method"
    assert f.__name__ == name and f.__module__ == "tandem"
    assert f.__qualname__.endswith("." + name) and is_function_record(f.__self__)
    assert f.__doc__ == FUNCTION_DOCS[name] and f.__text_signature__ is None


@pytest.mark.parametrize("name", sorted(METHOD_DOCS))
def test_method_introspection(name):
    m = vars(Float128)[name]
    assert type(m).__name__ == "instancemethod" and getattr(Float128, name) is m
    assert m.__name__ == name and m.__module__ == "tandem"
    assert m.__qualname__.endswith("." + name) and is_function_record(m.__self__)
    assert m.__doc__ == METHOD_DOCS[name] and m.__text_signature__ is None
    bound = getattr(F(1.0), name)
    assert type(bound).__name__ == "method" and type(bound.__self__) is Float128


def test_class_introspection():
    assert type(Float128).__name__ == "pybind11_type"
    assert (Float128.__name__, Float128.__qualname__, Float128.__module__) == \
        ("Float128", "Float128", "tandem")
    assert Float128.__doc__ is None and Float128.__hash__ is None
    assert [c.__name__ for c in Float128.__mro__] == ["Float128", "pybind11_object", "object"]
    assert "__radd__" not in dir(Float128) and not hasattr(F(1.0), "__dict__")
    assert "__init__(self: tandem.Float128) -> None" in Float128.__init__.__doc__
    # The operator methods answer NotImplemented to anything but a Float128.
    assert Float128.__add__(F(1.0), 1.0) is NotImplemented
    assert Float128.__lt__(F(1.0), Complex128()) is NotImplemented


@pytest.mark.parametrize("call, text", [
    (lambda: tandem.sqrt(2.0),
     "sqrt(): incompatible function arguments. The following argument types are supported:\n"
     "    1. (arg0: tandem.Float128) -> tandem.Float128\n\nInvoked with: 2.0"),
    (lambda: tandem.exp(F(1.0), F(1.0)),
     "exp(): incompatible function arguments. The following argument types are supported:\n"
     "    1. (arg0: tandem.Float128) -> tandem.Float128\n\n"
     "Invoked with: Float128('1.0000000000000000000000000000000'), "
     "Float128('1.0000000000000000000000000000000')"),
    (lambda: tandem.sqrt(x=F(1.0)),
     "sqrt(): incompatible function arguments. The following argument types are supported:\n"
     "    1. (arg0: tandem.Float128) -> tandem.Float128\n\n"
     "Invoked with: kwargs: x=Float128('1.0000000000000000000000000000000')"),
    (lambda: tandem.pow(F(1.0), 2),
     "pow(): incompatible function arguments. The following argument types are supported:\n"
     "    1. (arg0: tandem.Float128, arg1: tandem.Float128) -> tandem.Float128\n\n"
     "Invoked with: Float128('1.0000000000000000000000000000000'), 2"),
    (lambda: tandem.sqrt(**{1: 2}), "keywords must be strings"),
])
def test_type_error_texts(call, text):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == text


def test_reference_counts_stay_put():
    a, b, s = F(1.25), F(0.5), Plain(3.0)
    before = [sys.getrefcount(o) for o in (Float128, Plain, a, b, s)]
    for _ in range(2000):
        a + b, a - b, a * b, a / b, -a, a == b, a < b, a >= s, s + a, a * s
        tandem.sqrt(a), tandem.exp(b), tandem.sin(a), tandem.isnan(a), tandem.pow(a, b)
        c = F(1.0)
        c += a
        c /= s
        d = Plain(1.0)
        d -= b
        try:
            a + 1.0
        except TypeError:
            pass
        try:
            tandem.sqrt(1.0)
        except TypeError:
            pass
    del c, d
    assert [sys.getrefcount(o) for o in (Float128, Plain, a, b, s)] == before


# Each value as x / y, made once as an exact Float128 and once as a Plain
# instance by the same division, so that both hold the same pair.
PAIRS = [(0.0, 1.0), (-0.0, 1.0), (1.0, 3.0), (-7.0, 3.0), (5e-324, 1.0), (1e308, 0.1),
         (float("inf"), 1.0), (float("nan"), 1.0), (0.1, 1e-300), (2.0, 0.0)]


def both(x, y):
    p = Plain(x)
    p /= F(y)
    return F(x) / F(y), p


def same(u, v):
    return type(u) is type(v) and repr(u) == repr(v) and (u == v or (u != u and v != v))


@pytest.mark.parametrize("x, y", PAIRS)
def test_direct_results_match_pybind11s_own(x, y):
    # Exact Float128 operands take the direct path; the methods called through
    # the class, and Plain operands, take pybind11's own.
    a, pa = both(x, y)
    for bx, by in PAIRS:
        b, pb = both(bx, by)
        for op in ("__add__", "__sub__", "__mul__", "__truediv__", "__eq__", "__lt__", "__ge__"):
            assert same(getattr(a, op)(b), getattr(Float128, op)(a, b)), (op, a, b)
        assert same(tandem.atan2(a, b), tandem.atan2(pa, pb))
        c = F(x) / F(y)
        c *= b
        assert same(c, Float128.__imul__(F(x) / F(y), b))
    for name in ("sqrt", "exp", "log", "sin", "abs", "floor", "isnan", "isinf"):
        f = getattr(tandem, name)
        assert same(f(a), f(pa)), name
    assert same(-a, Float128.__neg__(a))
