"""Hierarchical tasks for bench/peers.py: zolv against fastcluster.

Each task is one agglomeration of the CSV cut at 2..10 groups:
  single    zolv --linkage single    vs fastcluster.linkage_vector(method="single")
  average   zolv --linkage average   vs fastcluster.linkage_vector(method="centroid")
            (zolv's average is the distance between the cluster means)
  complete  zolv --linkage complete  vs fastcluster.linkage(method="complete")
  ward      zolv --linkage ward      vs fastcluster.linkage_vector(method="ward")
The peer reads the same CSV with numpy, builds the linkage and cuts it with
scipy.cluster.hierarchy.fcluster at every number of groups. When the orvane
Python module is built next to zolv, a row gives the engine's own estimation
timed in process (zolv's whole run also reads the CSV, writes the files and
computes its summary figures).
"""
import os
import sys

from peers_common import orvane_module_dir, write_script

PEER = r'''
import sys, time, resource
import numpy as np
import fastcluster
from scipy.cluster.hierarchy import fcluster
data = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1)[:, 1:]
method, vector = sys.argv[2], sys.argv[3] == "vector"
start = time.perf_counter()
if vector:
    z = fastcluster.linkage_vector(data, method=method)
else:
    z = fastcluster.linkage(data, method=method)
cuts = [fcluster(z, k, criterion="maxclust") for k in range(2, 11)]
print(time.perf_counter() - start)
'''

# The same estimation through the orvane Python module, timed in process
# around the call: the engine's time without zolv's file handling and
# summary figures.
ENGINE = r'''
import sys, time
import numpy as np
import orvane
data = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1)[:, 1:]
start = time.perf_counter()
orvane.hierarchical(data, 2, 10, linkage=sys.argv[2], threads=1)
print(time.perf_counter() - start)
'''

TASKS = [
    ("single", "single", "vector"),
    ("average", "centroid", "vector"),
    ("complete", "complete", "matrix"),
    ("ward", "ward", "vector"),
]


def run(csv, args, run_measured, work):
    peer = write_script(work, "fastcluster_peer.py", PEER)
    engine = write_script(work, "orvane_engine.py", ENGINE)
    module_dir = orvane_module_dir(args.zolv)
    has_module = module_dir is not None
    only = set(filter(None, args.only.split(",")))
    for linkage, method, form in TASKS:
        if only and linkage not in only:
            continue
        out = os.path.join(work, f"zolv-{linkage}")
        zolv = run_measured([args.zolv, "hierarchical", csv, "--min-groups", "2", "--max-groups", "10",
                             "--linkage", linkage, "--threads", "1", "--quiet", "--out", out])
        fc = run_measured([sys.executable, peer, csv, method, form])
        call = f"linkage_vector({method})" if form == "vector" else f"linkage({method})"
        # The peer's own timing of the linkage and the cuts, without the
        # interpreter's start and the CSV reading, at the same peak.
        compute = float(fc[2].strip().splitlines()[-1])
        rows = [("zolv hierarchical", zolv[0], zolv[1])]
        if has_module:
            own = run_measured([sys.executable, engine, csv, linkage], env={"PYTHONPATH": module_dir})
            rows.append(("  the engine alone (orvane module, in process)",
                         float(own[2].strip().splitlines()[-1]), own[1]))
        rows += [(f"fastcluster {call} + fcluster", fc[0], fc[1]),
                 ("  the same, linkage and cuts only", compute, fc[1])]
        yield (f"{linkage}, cuts 2..10", rows)
