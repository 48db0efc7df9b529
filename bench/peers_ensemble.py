"""Ensemble tasks for bench/peers.py: zolv against scikit-learn and fastcluster.

  step      one consensus number of groups (5) on a custom ensemble of 30
            k-means solutions of 5 groups (scikit-learn KMeans, n_init=1,
            seeds 0..29, made before timing):
              zolv ensemble --custom-ensemble, --min-groups 5 --max-groups 5
              vs 30 KMeans(5, n_init=1) on the same indicator (one-hot) data.
            zolv repeats its step of 30 runs until the chosen solution stops
            changing; its rows give the whole and the time per step.
  whole     a typical ensemble: k-means base runs of 3..6 groups and a
            complete-linkage base run of 4, consensus at 2..6:
              zolv ensemble --kmeans-run ... --hierarchical-run 4:complete
              vs KMeans(3..6, n_init=1), fastcluster.linkage(complete) cut at 4
                 by fcluster, then 30 KMeans(k, n_init=1) per k = 2..6 on the
                 indicator data of the five base solutions.
  kmeans    as whole, without the hierarchical base run (for 100,000 cases).
Each task also runs the engine alone, through the orvane Python module when it
is built, timed in process around the call.
"""
import os
import re
import sys

from peers_common import orvane_module_dir, write_script

PEER = r'''
import sys, time
import numpy as np
from sklearn.cluster import KMeans

def indicators(labels, groups):
    blocks = []
    for column, g in zip(labels.T, groups):
        block = np.zeros((labels.shape[0], g))
        block[np.arange(labels.shape[0]), column] = 1.0
        blocks.append(block)
    return np.hstack(blocks)

def step(x, k, first_seed):
    return [KMeans(n_clusters=k, n_init=1, random_state=first_seed + i).fit(x).labels_
            for i in range(30)]

task = sys.argv[1]
if task == "step":
    table = np.loadtxt(sys.argv[2], delimiter=",", skiprows=1, dtype=np.int64)[:, 1:] - 1
    start = time.perf_counter()
    step(indicators(table, [5] * table.shape[1]), 5, 0)
else:
    data = np.loadtxt(sys.argv[2], delimiter=",", skiprows=1)[:, 1:]
    start = time.perf_counter()
    base = [KMeans(n_clusters=k, n_init=1, random_state=k).fit(data).labels_ for k in range(3, 7)]
    groups = [3, 4, 5, 6]
    if task == "whole":
        import fastcluster
        from scipy.cluster.hierarchy import fcluster
        base.append(fcluster(fastcluster.linkage(data, method="complete"), 4,
                             criterion="maxclust") - 1)
        groups.append(4)
    x = indicators(np.array(base).T, groups)
    for k in range(2, 7):
        step(x, k, 100 * k)
print(time.perf_counter() - start)
'''

ENSEMBLE = r'''
import sys
import numpy as np
from sklearn.cluster import KMeans
data = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1)
labels = [KMeans(n_clusters=5, n_init=1, random_state=s).fit(data[:, 1:]).labels_ for s in range(30)]
with open(sys.argv[2], "w") as f:
    f.write("case," + ",".join(["5"] * 30) + "\n")
    for i, case in enumerate(data[:, 0].astype(np.int64)):
        f.write(f"{case}," + ",".join(str(int(l[i]) + 1) for l in labels) + "\n")
'''

# The same estimations through the orvane Python module, timed in process
# around the call: the engine's time without zolv's file handling and summary
# figures.
ENGINE = r'''
import sys, time
import numpy as np
import orvane
task = sys.argv[1]
data = np.loadtxt(sys.argv[2], delimiter=",", skiprows=1)[:, 1:]
kwargs = dict(seed=7, threads=1)
if task == "step":
    table = np.loadtxt(sys.argv[3], delimiter=",", skiprows=1, dtype=np.int64)[:, 1:] - 1
    kwargs.update(min_groups=5, max_groups=5, custom_ensemble=(table, [5] * table.shape[1]))
else:
    kwargs.update(min_groups=2, max_groups=6, kmeans_runs=[(3, "distance"), (4, "hierarchical"),
                                                           (5, "density"), (6, "distance")])
    if task == "whole":
        kwargs.update(hierarchical_runs=[(4, "complete")])
start = time.perf_counter()
orvane.ensemble(data, **kwargs)
print(time.perf_counter() - start)
'''

RUNS = ["--kmeans-run", "3:distance", "--kmeans-run", "4:hierarchical",
        "--kmeans-run", "5:density", "--kmeans-run", "6:distance"]


def steps_made(report):
    """The clustering steps in a zolv ensemble report: one membership line each."""
    return len(re.findall(r"(Initial|Step \d+) Membership:", report))


def run(csv, args, run_measured, work):
    peer = write_script(work, "ensemble_peer.py", PEER)
    engine = write_script(work, "orvane_ensemble.py", ENGINE)
    module_dir = orvane_module_dir(args.zolv)
    has_module = module_dir is not None

    def engine_alone(*argv):
        if not has_module:
            return []
        own = run_measured([sys.executable, engine] + list(argv), env={"PYTHONPATH": module_dir})
        return [("  the engine alone (orvane module, in process)",
                 float(own[2].strip().splitlines()[-1]), own[1])]

    only = set(filter(None, args.only.split(",")))
    zolv_common = ["--threads", "1", "--seed", "7"]

    if not only or "step" in only:
        maker = write_script(work, "ensemble_maker.py", ENSEMBLE)
        ensemble = os.path.join(work, "ensemble30.csv")
        run_measured([sys.executable, maker, csv, ensemble])
        zolv = run_measured([args.zolv, "ensemble", csv, "--custom-ensemble", ensemble,
                             "--min-groups", "5", "--max-groups", "5", "--out",
                             os.path.join(work, "zolv-step")] + zolv_common)
        steps = steps_made(zolv[2])
        sk = run_measured([sys.executable, peer, "step", ensemble])
        compute = float(sk[2].strip().splitlines()[-1])
        alone = engine_alone("step", csv, ensemble)
        yield ("consensus at 5, 30 x 5 groups",
               [("zolv ensemble, %d steps of 30 runs" % steps, zolv[0], zolv[1])] + alone +
               [(f"  the engine alone per step", row[1] / steps, row[2]) for row in alone] +
               [("scikit-learn 30 KMeans(n_init=1)", sk[0], sk[1]),
                ("  the same, the 30 fits only", compute, sk[1])])

    for task, extra, label in [("whole", ["--hierarchical-run", "4:complete"],
                                "KMeans 3..6 + fastcluster complete 4"),
                               ("kmeans", [], "KMeans 3..6")]:
        if only and task not in only:
            continue
        zolv = run_measured([args.zolv, "ensemble", csv, "--min-groups", "2", "--max-groups", "6",
                             "--out", os.path.join(work, "zolv-" + task)] + RUNS + extra +
                            zolv_common)
        steps = steps_made(zolv[2])
        sk = run_measured([sys.executable, peer, task, csv])
        compute = float(sk[2].strip().splitlines()[-1])
        yield (f"{task}: base runs, consensus 2..6",
               [("zolv ensemble, %d steps in all" % steps, zolv[0], zolv[1])] +
               engine_alone(task, csv) +
               [(f"{label}, 30 KMeans per k", sk[0], sk[1]),
                ("  the same, computation only", compute, sk[1])])
