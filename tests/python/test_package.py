"""The package around the module: its version, its type stubs, and the build
that pip makes from the source tree offline."""

import ast
import os
import pickle
import re
import subprocess
import sys

import numpy as np

import orvane
from orvane import _core
from conftest import ROOT
from report_lines import without_clock

PACKAGE = ROOT / "python" / "orvane"


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(Orvane VERSION ([0-9.]+)", text).group(1)


def test_the_version_is_the_projects_and_zolvs(zolv, tmp_path):
    assert orvane.__version__ == project_version()
    assert zolv("--version", cwd=tmp_path).stdout == f"zolv {orvane.__version__}\n"


def test_the_stubs_match_the_package():
    # mypy's stubtest compares every stub with the imported package.
    done = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "orvane", "--mypy-config-file",
         str(ROOT / "pyproject.toml"), "--allowlist",
         str(ROOT / "tests" / "python" / "stubtest_allowlist.txt")],
        capture_output=True, text=True, env=os.environ)
    assert done.returncode == 0, done.stdout + done.stderr
    # stubtest cannot see the compiled functions' parameters; pybind11 writes
    # them on the first line of each docstring.
    stub = ast.parse((PACKAGE / "_core.pyi").read_text(encoding="utf-8"))
    functions = [node for node in stub.body if isinstance(node, ast.FunctionDef)]
    assert {f.name for f in functions} == {"kmeans", "hierarchical", "ensemble", "nearest_groups",
                                           "profiles", "workbook", "page"}
    for f in functions:
        stub_names = [a.arg for a in f.args.args + f.args.kwonlyargs]
        signature = getattr(_core, f.name).__doc__.split("\n", 1)[0]
        runtime_names = re.findall(r"(\w+): ", signature[signature.index("("):])
        assert runtime_names == stub_names, f.name
        assert ("*, " in signature) == bool(f.args.kwonlyargs), f.name


def test_pip_builds_the_package_offline(tmp_path, iris):
    # setuptools with Debian's pybind11, no network and no build isolation;
    # the package it installs gives the build tree's results bit for bit.
    target = tmp_path / "site"
    env = dict(os.environ, ORVANE_BUILD_JOBS="2", PIP_NO_INDEX="1")
    env.pop("PYTHONPATH", None)
    done = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-deps",
         "--no-cache-dir", "--target", str(target), str(ROOT)],
        capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stdout + done.stderr
    script = ("import importlib.metadata, pickle, sys, pandas, orvane\n"
              "data = pandas.read_pickle(sys.argv[1])\n"
              "r = orvane.kmeans(data, 2, 4, seed=5)\n"
              "print(orvane.__file__)\n"
              "print(orvane.__version__, importlib.metadata.version('orvane'))\n"
              "sys.stdout.flush()\n"
              "sys.stdout.buffer.write(pickle.dumps((r.report, "
              "{k: s.memberships for k, s in r.solutions.items()})))\n")
    iris.to_pickle(tmp_path / "iris.pkl")
    env["PYTHONPATH"] = str(target)
    run = subprocess.run([sys.executable, "-c", script, str(tmp_path / "iris.pkl")],
                         capture_output=True, env=env, cwd=tmp_path)
    assert run.returncode == 0, run.stderr.decode()
    where, versions, payload = run.stdout.split(b"\n", 2)
    assert where.decode().startswith(str(target))
    assert versions.decode().split() == [orvane.__version__] * 2
    report, memberships = pickle.loads(payload)
    expected = orvane.kmeans(iris, 2, 4, seed=5)
    assert without_clock(report) == without_clock(expected.report)
    for k, s in expected.solutions.items():
        np.testing.assert_array_equal(memberships[k], s.memberships)
