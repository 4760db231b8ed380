"""The type stubs of tandem and tandem_extra: stubtest against the modules,
and mypy on user files."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import tandem

pytest.importorskip("mypy")

HERE = Path(__file__).parent
STUB_PACKAGES = {"tandem": "tandem-stubs", "tandem_extra": "tandem_extra-stubs"}


@pytest.fixture(scope="module")
def stub_dir(tmp_path_factory):
    """The stub packages shipped beside the module, laid out for MYPYPATH
    (mypy takes '-stubs' packages only from site-packages)."""
    shipped = Path(tandem.__file__).parent
    out = tmp_path_factory.mktemp("stubs")
    for module, package in STUB_PACKAGES.items():
        assert (shipped / package / "__init__.pyi").is_file(), f"{package} is not shipped"
        shutil.copytree(shipped / package, out / module)
    return out


def run(args, stub_dir, cwd):
    # An empty configuration, so that no project setting leaks in.
    (cwd / "none.ini").write_text("[mypy]\n")
    env = dict(os.environ, MYPYPATH=str(stub_dir),
               PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    return subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True, env=env, cwd=cwd)


def test_stubtest_both_modules(stub_dir, tmp_path):
    result = run(["mypy.stubtest", "tandem", "tandem_extra", "--allowlist",
                  str(HERE / "stubtest_allowlist.txt"), "--mypy-config-file", str(tmp_path / "none.ini")],
                 stub_dir, tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_user_files(stub_dir, tmp_path):
    # One mypy run over a clean file and a file of the five classic mistakes:
    # exactly the marked lines are reported.
    ok = HERE / "typing" / "user_ok.py"
    mistakes = HERE / "typing" / "user_mistakes.py"
    marked = {i + 1 for i, line in enumerate(mistakes.read_text().splitlines()) if "# error" in line}
    assert len(marked) == 5
    result = run(["mypy", "--strict", "--config-file", str(tmp_path / "none.ini"),
                  "--cache-dir", str(tmp_path / "cache"), str(ok), str(mistakes)], stub_dir, tmp_path)
    assert "user_ok.py" not in result.stdout, result.stdout
    flagged = {int(m) for m in re.findall(r"user_mistakes\.py:(\d+): error", result.stdout)}
    assert flagged == marked, result.stdout
