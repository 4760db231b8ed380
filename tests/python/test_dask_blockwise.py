"""examples/dask_blockwise.py: the array functions blockwise under dask agree
bit for bit with one call on the whole arrays."""
import os
import subprocess
import sys

import tandem

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "dask_blockwise.py")


def test_threads_scheduler_matches_single_call():
    # Uneven blocks (the last one is short) on dask's local threads.
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        filter(None, [os.path.dirname(tandem.__file__), env.get("PYTHONPATH")]))
    run = subprocess.run(
        [sys.executable, SCRIPT, "--rows", "200003", "--chunk", "30000", "--scheduler", "threads"],
        capture_output=True, text=True, env=env, timeout=600)
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.count(" 0 rows differ") == 4, run.stdout
