#!/usr/bin/python3
"""Runs zolv and the peer tools on one CSV, in one run, one thread each.

  bench/peers.py [--engines hierarchical[,...]] [--cases N] [--variables V]
                 [--shape periodic|separated|overlapping] [--decimals D]
                 [--seed S] [--zolv PATH] [--only NAME[,NAME...]]

Writes blobs of V variables (header "case,v1,...,vV") to a temporary CSV:
"periodic" (the default) around 8 centres in [-10, 10]^V with uniform noise,
case i in blob i mod 8; "separated" (8 centres in [-10, 10]^V) and
"overlapping" (6 centres in [-3, 3]^V) with unit normal noise, cases in
random order, four decimals unless --decimals says otherwise;
then hands it to bench/peers_<engine>.py for every engine named; each module
answers rows of (label, seconds, peak bytes) for zolv and its peers, and this
driver prints them with the ratios to zolv's row of the same task. Times are
wall-clock seconds of the whole process (reading the CSV included); peak
memory is the process's own maximum resident set (getrusage of that child).
Needs Debian's python3-numpy and the peers' packages (python3-fastcluster,
python3-scipy, python3-sklearn); run it with the system interpreter.
"""
import argparse
import importlib
import os
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def run_measured(argv, env=None):
    """Runs argv to its end; answers (seconds, peak bytes, stdout)."""
    full_env = dict(os.environ)
    full_env.update({"OMP_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1", "MKL_NUM_THREADS": "1"})
    if env:
        full_env.update(env)
    start = time.perf_counter()
    with tempfile.TemporaryFile() as out:
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.PIPE, env=full_env)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        err = proc.stderr.read().decode(errors="replace")
        proc.stderr.close()
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            raise RuntimeError(f"{argv[0]} failed ({proc.returncode}): {err.strip()}")
        out.seek(0)
        text = out.read().decode(errors="replace")
    return seconds, usage.ru_maxrss * 1024, text


def write_blobs(path, cases, variables, seed, decimals=-1, shape="periodic"):
    rng = np.random.default_rng(seed)
    if shape == "periodic":
        centres = rng.uniform(-10.0, 10.0, size=(8, variables))
        data = centres[np.arange(cases) % 8] + rng.uniform(-1.5, 1.5, size=(cases, variables))
    else:  # random case order, unit normal noise, four decimals unless told
        blobs, spread = (6, 3.0) if shape == "overlapping" else (8, 10.0)
        centres = rng.uniform(-spread, spread, size=(blobs, variables))
        data = centres[rng.integers(0, blobs, size=cases)] + rng.normal(size=(cases, variables))
        decimals = 4 if decimals < 0 else decimals
    if decimals >= 0:  # a file with a fixed number of decimals: many equal distances
        data = np.round(data, decimals)
    with open(path, "w") as f:
        f.write("case," + ",".join(f"v{v + 1}" for v in range(variables)) + "\n")
        for i, row in enumerate(data):
            f.write(f"{i + 1}," + ",".join(repr(float(x)) for x in row) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engines", default="hierarchical")
    parser.add_argument("--cases", type=int, default=10000)
    parser.add_argument("--variables", type=int, default=10)
    parser.add_argument("--seed", type=int, default=20261224)
    parser.add_argument("--shape", choices=("periodic", "separated", "overlapping"),
                        default="periodic", help="the blobs: see above")
    parser.add_argument("--zolv", default=os.path.join(ROOT, "build", "native", "cli", "zolv"))
    parser.add_argument("--only", default="", help="run only the tasks with these labels")
    parser.add_argument("--decimals", type=int, default=-1,
                        help="round the values to this many decimals (default: full precision)")
    parser.add_argument("--replications", type=int, default=0,
                        help="k-means replications per number of groups (default 30)")
    args = parser.parse_args()
    sys.path.insert(0, HERE)
    with tempfile.TemporaryDirectory() as work:
        csv = os.path.join(work, "data.csv")
        write_blobs(csv, args.cases, args.variables, args.seed, args.decimals, args.shape)
        rounded = f", rounded to {args.decimals} decimals" if args.decimals >= 0 else ""
        print(f"{args.cases} cases x {args.variables} variables{rounded}, {args.shape} blobs, "
              "one thread each")
        for engine in args.engines.split(","):
            module = importlib.import_module(f"peers_{engine}")
            print(f"\n{engine}")
            print(f"{'task':<34} {'tool':<48} {'seconds':>9} {'peak MiB':>9} {'time/zolv':>9} {'mem/zolv':>9}")
            for task, rows in module.run(csv, args, run_measured, work):
                zolv = rows[0]
                for tool, seconds, peak in rows:
                    print(f"{task:<34} {tool:<48} {seconds:9.3f} {peak / 2**20:9.1f} "
                          f"{seconds / zolv[1]:9.2f} {peak / zolv[2]:9.2f}")


if __name__ == "__main__":
    main()
