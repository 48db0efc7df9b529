"""Shared fixtures: the sample data, and zolv from the same build."""

import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
IRIS = ROOT / "examples" / "iris.csv"


@pytest.fixture(scope="session")
def iris_csv():
    return IRIS


@pytest.fixture(scope="session")
def iris():
    """Fisher's iris measurements, indexed by their case numbers."""
    import pandas as pd
    return pd.read_csv(IRIS, index_col="case")


@pytest.fixture(scope="session")
def zolv():
    """Runs zolv with the given arguments; answers the completed process."""
    path = os.path.abspath(os.environ.get("ORVANE_ZOLV", ""))
    assert path and os.access(path, os.X_OK), "ORVANE_ZOLV must name the zolv of this build"

    def run(*args, cwd):
        done = subprocess.run([path, *map(str, args)], cwd=cwd, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done
    return run
