"""The README's Python example runs as written, and the script of its figure too."""

import contextlib
import io
import os
import re
import shlex
import subprocess
import sys

import pytest

from conftest import ROOT


def test_the_readme_example_runs(tmp_path, monkeypatch):
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = readme.split("## Python", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    assert blocks
    os.symlink(ROOT / "examples", tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    printed = io.StringIO()
    namespace = {}  # the blocks build on each other, as in one session
    with contextlib.redirect_stdout(printed):
        for block in blocks:
            exec(compile(block, "README.md", "exec"), namespace)
    assert "Solution for 5 Groups" in printed.getvalue()
    assert len(namespace["labels"]) == 150


def test_the_figure_script_draws_a_png(tmp_path):
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    assert "](docs/iris_kmeans.png)" in readme and (ROOT / "docs" / "iris_kmeans.png").exists()
    out = tmp_path / "figure.png"
    subprocess.run([sys.executable, str(ROOT / "docs" / "make_figures.py"), str(out)], check=True,
                   env=os.environ)
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_readme_command_runs_a_script_with_the_module(tmp_path):
    # The interpreter named in the README is the one the module is built for,
    # whatever python3 comes first on PATH.
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = readme.split("## Python", 1)[1].split("\n## ", 1)[0]
    command = next(line for line in section.splitlines() if line.startswith("PYTHONPATH="))
    words = shlex.split(command)
    assert words[0] == "PYTHONPATH=build/native/python" and words[-1] == "script.py"
    if os.path.realpath(words[1]) != os.path.realpath(sys.executable):
        pytest.skip(f"this build is for {sys.executable}, not the README's {words[1]}")
    (tmp_path / "script.py").write_text("import numpy, orvane\nprint(orvane.__name__)\n")
    # The build tree's package, wherever this build is.
    done = subprocess.run(words[1:], cwd=tmp_path, env=os.environ, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "orvane\n"
