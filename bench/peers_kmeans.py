"""k-means tasks for bench/peers.py: zolv against scikit-learn.

  estimation  zolv kmeans, k = 2..8, --replications R, distance start
              (R = 30 unless --replications), one thread and every core, vs
              scikit-learn as a user runs it: KMeans(n_clusters=k, n_init=R)
              with its defaults (k-means++, Lloyd, tol=1e-4), and the same
              with algorithm="elkan", for k = 2..8, one thread (threadpoolctl
              and OMP_NUM_THREADS=1), Debian's serial OpenBLAS. Whole
              processes (reading the CSV included), then the fits alone and
              the engine alone through the orvane Python module when it is
              built.
  pass        one pass at k = 8 from fixed centres: the engine's pass as
              bench/orvane_bench measures it (BM_KMeansPass on its own
              overlapping random-order blobs), against the bound 3 N k V
              operations at the separate multiply-add peak that
              ../shared/perf/limits.c measures in the same run (built here
              with gcc -O3 -march=native -ffp-contract=off -fopenmp).
OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE are removed from the peer's
environment, so that OpenBLAS picks its own kernels for this processor.
"""
import json
import os
import re
import subprocess
import sys

from peers_common import orvane_module_dir, write_script

PEER = r'''
import sys, time
import numpy as np
from threadpoolctl import threadpool_limits
from sklearn.cluster import KMeans
data = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1)[:, 1:]
replications, algorithm = int(sys.argv[2]), sys.argv[3]
with threadpool_limits(limits=1):
    start = time.perf_counter()
    for k in range(2, 9):
        KMeans(n_clusters=k, n_init=replications, algorithm=algorithm, random_state=k).fit(data)
    print(time.perf_counter() - start)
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

HERE = os.path.dirname(os.path.abspath(__file__))
LIMITS = os.path.join(HERE, "..", "..", "shared", "perf", "limits.c")


def peer_run(run_measured, argv):
    saved = {name: os.environ.pop(name) for name in PEER_ENV_DROP if name in os.environ}
    try:
        return run_measured(argv)
    finally:
        os.environ.update(saved)


def last_number(text):
    return float(text.strip().splitlines()[-1])


def measured_peak(work):
    """The separate multiply-add peak of one core in FLOP/s, from limits.c."""
    binary = os.path.join(work, "limits")
    subprocess.run(["gcc", "-O3", "-march=native", "-ffp-contract=off", "-fopenmp", LIMITS,
                    "-o", binary], check=True)
    out = subprocess.run([binary], capture_output=True, text=True, check=True).stdout
    rates = [float(m) for m in re.findall(r"separate mul\+add \(1 thr\)\s+([0-9.]+) GFLOP/s", out)]
    return max(rates) * 1e9, out


def passes_in(report):
    """The sum of the replication table's iterations in a zolv report."""
    total, in_table = 0, False
    with open(report) as f:
        for line in f:
            if line.startswith("Replication   Start"):
                in_table = True
                continue
            fields = line.split()
            if in_table and len(fields) >= 3 and fields[0].isdigit():
                total += int(fields[2])
            elif in_table and not line.strip():
                in_table = False
    return total


def run(csv, args, run_measured, work):
    replications = getattr(args, "replications", None) or 30
    only = set(filter(None, args.only.split(",")))
    files = {name: write_script(work, f"kmeans_{name}.py", text)
             for name, text in (("peer", PEER), ("engine", ENGINE))}
    module_dir = orvane_module_dir(args.zolv)

    if not only or "estimation" in only:
        report = os.path.join(work, "kmeans-report.txt")
        zolv_argv = [args.zolv, "kmeans", csv, "--min-groups", "2", "--max-groups", "8",
                     "--replications", str(replications), "--start", "distance", "--quiet",
                     "--report", report]
        one = run_measured(zolv_argv + ["--threads", "1"])
        rows = [(f"zolv kmeans --threads 1 ({passes_in(report)} passes)", one[0], one[1])]
        every = run_measured(zolv_argv + ["--threads", "0"])
        rows.append(("  zolv kmeans, every core", every[0], every[1]))
        if module_dir is not None:
            for threads, label in ((1, "1 thread"), (0, "every core")):
                own = run_measured([sys.executable, files["engine"], csv, str(replications),
                                    str(threads)], env={"PYTHONPATH": module_dir})
                rows.append((f"  the engine alone (orvane module, in process), {label}",
                             last_number(own[2]), own[1]))
        for algorithm in ("lloyd", "elkan"):
            peer = peer_run(run_measured, [sys.executable, files["peer"], csv, str(replications),
                                           algorithm])
            rows.append((f"sklearn KMeans(n_init={replications}, algorithm={algorithm})", peer[0],
                         peer[1]))
            rows.append(("  the same, fits only", last_number(peer[2]), peer[1]))
        yield f"estimation k=2..8, R={replications}", rows

    if not only or "pass" in only:
        peak, _ = measured_peak(work)
        bench = os.path.join(os.path.dirname(os.path.abspath(args.zolv)), "..", "bench", "orvane_bench")
        out = subprocess.run([bench, "--benchmark_filter=KMeansPass/threads:1/overlapping:1",
                              "--benchmark_format=json"], capture_output=True, text=True, check=True)
        pass_ms = json.loads(out.stdout)["benchmarks"][0]["real_time"]
        bound_ms = 3.0 * 100000 * 8 * 10 / peak * 1e3
        # Seconds as the table shows them; the labels carry the milliseconds.
        rows = [(f"zolv engine pass (BM_KMeansPass), {pass_ms:.3f} ms", pass_ms / 1e3, float("nan")),
                (f"  bound 3 N k V at {peak / 1e9:.1f} GFLOP/s (limits.c), {bound_ms:.3f} ms",
                 bound_ms / 1e3, float("nan")),
                (f"  pass / bound: {pass_ms / bound_ms:.2f}", float("nan"), float("nan"))]
        yield "one pass, k=8", rows
