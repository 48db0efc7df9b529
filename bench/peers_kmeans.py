"""k-means tasks for bench/peers.py: zolv against scikit-learn.

  estimation  zolv kmeans, k = 2..8, --replications R, distance start, --threads 1
              vs sklearn KMeans(n_clusters=k, n_init=R, init="k-means++") for
              k = 2..8 (R = 30 unless --replications), one thread
              (threadpoolctl and OMP_NUM_THREADS=1), Debian's serial OpenBLAS;
              also zolv on every core, and the engine alone through the orvane
              Python module when it is built, on one thread and on every core.
  pass        one Lloyd pass at k = 8 from fixed centres: the engine's pass as
              bench/orvane_bench measures it (BM_KMeansPass) vs sklearn
              KMeans(init=centres, n_init=1, max_iter=1, algorithm="lloyd"),
              both timed in process.
OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE are removed from the peer's
environment, so that OpenBLAS picks its own kernels for this processor.
"""
import json
import os
import subprocess
import sys

from peers_common import orvane_module_dir, write_script

PEER = r'''
import sys, time
import numpy as np
from threadpoolctl import threadpool_limits
from sklearn.cluster import KMeans
data = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1)[:, 1:]
replications = int(sys.argv[2])
with threadpool_limits(limits=1):
    start = time.perf_counter()
    for k in range(2, 9):
        KMeans(n_clusters=k, n_init=replications, init="k-means++", random_state=k).fit(data)
    print(time.perf_counter() - start)
'''

PEER_PASS = r'''
import sys, time
import numpy as np
from threadpoolctl import threadpool_limits
from sklearn.cluster import KMeans
data = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1)[:, 1:]
centres = data[::997][:8].copy()
best = float("inf")
with threadpool_limits(limits=1):
    for _ in range(20):
        start = time.perf_counter()
        KMeans(n_clusters=8, init=centres, n_init=1, max_iter=1, algorithm="lloyd").fit(data)
        best = min(best, time.perf_counter() - start)
print(best)
'''

ENGINE = r'''
import sys, time
import numpy as np
import orvane
data = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1)[:, 1:]
start = time.perf_counter()
orvane.kmeans(data, 2, 8, replications=int(sys.argv[2]), iterations=100, start="distance",
              threads=int(sys.argv[3]))
print(time.perf_counter() - start)
'''

# The peer's environment: one thread, OpenBLAS choosing its own kernels.
PEER_ENV_DROP = ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")


def peer_run(run_measured, argv):
    saved = {name: os.environ.pop(name) for name in PEER_ENV_DROP if name in os.environ}
    try:
        return run_measured(argv)
    finally:
        os.environ.update(saved)


def last_number(text):
    return float(text.strip().splitlines()[-1])


def run(csv, args, run_measured, work):
    replications = getattr(args, "replications", None) or 30
    only = set(filter(None, args.only.split(",")))
    files = {name: write_script(work, f"kmeans_{name}.py", text)
             for name, text in (("peer", PEER), ("peer_pass", PEER_PASS), ("engine", ENGINE))}
    module_dir = orvane_module_dir(args.zolv)
    has_module = module_dir is not None

    if not only or "estimation" in only:
        zolv_argv = [args.zolv, "kmeans", csv, "--min-groups", "2", "--max-groups", "8",
                     "--replications", str(replications), "--start", "distance", "--quiet",
                     "--report", os.path.join(work, "kmeans-report.txt")]
        one = run_measured(zolv_argv + ["--threads", "1"])
        rows = [(f"zolv kmeans --threads 1", one[0], one[1])]
        every = run_measured(zolv_argv + ["--threads", "0"])
        rows.append(("  zolv kmeans, every core", every[0], every[1]))
        if has_module:
            for threads, label in ((1, "1 thread"), (0, "every core")):
                own = run_measured([sys.executable, files["engine"], csv, str(replications),
                                    str(threads)], env={"PYTHONPATH": module_dir})
                rows.append((f"  the engine alone (orvane module, in process), {label}",
                             last_number(own[2]), own[1]))
        peer = peer_run(run_measured, [sys.executable, files["peer"], csv, str(replications)])
        rows.append((f"sklearn KMeans(n_init={replications}, k-means++)", peer[0], peer[1]))
        rows.append(("  the same, fits only", last_number(peer[2]), peer[1]))
        yield f"estimation k=2..8, R={replications}", rows

    if (not only or "pass" in only) and args.cases == 100000:
        bench = os.path.join(os.path.dirname(os.path.abspath(args.zolv)), "..", "bench", "orvane_bench")
        out = subprocess.run([bench, "--benchmark_filter=Peak|Streaming|KMeansPass",
                              "--benchmark_format=json"], capture_output=True, text=True, check=True)
        result = {b["name"].split("/")[0]: b for b in json.loads(out.stdout)["benchmarks"]}
        pass_ms = result["BM_KMeansPass"]["real_time"]
        bound_ms = result["BM_KMeansPass"].get("bound_ms", float("nan"))
        peer = peer_run(run_measured, [sys.executable, files["peer_pass"], csv])
        rows = [("zolv engine pass (BM_KMeansPass)", pass_ms / 1e3, 0),
                ("  the measured lower bound", bound_ms / 1e3, 0),
                ("sklearn one Lloyd pass (max_iter=1, best of 20)", last_number(peer[2]), peer[1])]
        yield "one pass, k=8", [(tool, seconds, peak if peak else float("nan")) for tool, seconds, peak in rows]
