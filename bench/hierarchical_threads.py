#!/usr/bin/python3
"""One thread against every core for a hierarchical estimation, in one run.

  bench/hierarchical_threads.py [--cases N] [--linkage L] [--repeats R] [--threads T,...]

Makes bench/peers.py's periodic blobs (10 variables around 8 centres, seed
20261224, full precision), then times orvane.hierarchical(X, 2, 10,
linkage=L, threads=t) in process for every thread setting t (default 1 and
0, every core), R rounds of them alternating (default 2), and checks that
every run gave the same memberships and merges (pairs and heights) to the
bit. Needs the
orvane module of build/native (make native) and Debian's python3-numpy; run
it with the system interpreter.
"""
import argparse
import os
import sys
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "build", "native", "python"))
import orvane  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cases", type=int, default=30000)
    parser.add_argument("--linkage", default="complete")
    parser.add_argument("--repeats", type=int, default=2)
    parser.add_argument("--threads", default="1,0")
    args = parser.parse_args()
    rng = np.random.default_rng(20261224)
    centres = rng.uniform(-10.0, 10.0, size=(8, 10))
    data = centres[np.arange(args.cases) % 8] + rng.uniform(-1.5, 1.5, size=(args.cases, 10))
    settings = [int(t) for t in args.threads.split(",")]
    times = {t: [] for t in settings}
    outcomes = set()
    for _ in range(args.repeats):
        for t in settings:
            start = time.perf_counter()
            result = orvane.hierarchical(data, 2, 10, linkage=args.linkage, threads=t)
            times[t].append(time.perf_counter() - start)
            memberships = tuple(tuple(result[k].memberships) for k in range(2, 11))
            # The merges (computed after the timing) carry every height's bits.
            outcomes.add((memberships, np.asarray(result.merges).tobytes()))
    print(f"{args.cases} cases x 10 variables, {args.linkage} linkage, cuts 2..10")
    for t in settings:
        label = "every core" if t == 0 else f"{t} thread{'s' if t > 1 else ''}"
        print(f"{label:>12}: " + ", ".join(f"{s:.3f} s" for s in times[t]))
    print("the same result on every run" if len(outcomes) == 1 else f"{len(outcomes)} different results")
    return 0 if len(outcomes) == 1 else 1


if __name__ == "__main__":
    sys.exit(main())
