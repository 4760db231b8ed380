"""Importing tandem_extra makes Float128 and Complex128 picklable and copyable,
bit for bit, across processes too."""
import copy
import multiprocessing
import os
import pickle
import struct
import subprocess
import sys

import pytest

import tandem
import tandem_extra as te
from tandem import Complex128, Float128

NEG_NAN = struct.unpack("<d", bytes.fromhex("0100000000f8ffff"))[0]
PAIRS = [(0.0, 0.0), (-0.0, -0.0), (float("inf"), 0.0), (NEG_NAN, -0.0), (5e-324, -5e-324), (1.0, 3.0),
         te.parts(tandem.pi)]
VALUES = [te.from_parts(*p) for p in PAIRS] + [te.from_parts(*p, *q) for p, q in zip(PAIRS, PAIRS[::-1])]


def same(a, b):
    return type(a) is type(b) and te.to_bytes(a) == te.to_bytes(b)


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_pickle_every_protocol(protocol):
    for v in VALUES:
        assert same(pickle.loads(pickle.dumps(v, protocol)), v)
    # Shared references stay shared, as for any object.
    a, b = pickle.loads(pickle.dumps([VALUES[0], VALUES[0]], protocol))
    assert a is b


def test_copy_and_deepcopy_are_new_objects_with_the_same_bits():
    for v in VALUES:
        for c in (copy.copy(v), copy.deepcopy(v)):
            assert c is not v and same(c, v)
    x = Float128(1.0)
    y = copy.copy(x)
    x += Float128(1.0)
    assert te.parts(y) == (1.0, 0.0)


def test_unpickling_needs_only_the_packages(tmp_path):
    # A fresh interpreter that imports nothing itself reads the pickle.
    data = tmp_path / "v.pickle"
    data.write_bytes(pickle.dumps(VALUES))
    code = (
        "import pickle, sys\n"
        f"vals = pickle.loads(open({str(data)!r}, 'rb').read())\n"
        "import tandem_extra\n"
        "sys.stdout.write(b''.join(tandem_extra.to_bytes(v) for v in vals).hex())\n"
    )
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, check=True)
    assert bytes.fromhex(out.stdout) == b"".join(te.to_bytes(v) for v in VALUES)


def test_multiprocessing_round_trip():
    # spawn starts clean interpreters: the workers unpickle the values (which
    # imports tandem_extra) and send results back the same way.
    ctx = multiprocessing.get_context("spawn")
    reals = [v for v in VALUES if isinstance(v, Float128)]
    with ctx.Pool(2) as pool:
        echoed = pool.map(copy.copy, VALUES)
        roots = pool.map(tandem.sqrt, reals)
        rows = pool.apply(te.to_rows, (reals,))
    assert all(same(a, b) for a, b in zip(echoed, VALUES))
    assert all(same(a, tandem.sqrt(x)) for a, x in zip(roots, reals))
    assert rows.tobytes() == te.to_rows(reals).tobytes()
    assert isinstance(echoed[-1], Complex128)
