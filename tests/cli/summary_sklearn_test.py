"""zolv's summary figures against scikit-learn on the same data.

Runs zolv as a process on a fixture of three well separated clouds (no
k-means outliers), then recomputes, from memberships.csv and the data as
analysed, the within-group sum of squares with numpy and the
Calinski-Harabasz index and the silhouette with scikit-learn, and compares
them with summary.csv.

Usage: summary_sklearn_test.py ZOLV
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from sklearn.metrics import calinski_harabasz_score, silhouette_score

from peer_check_support import finish, read_csv, write_points


def write_fixture(path):
    rng = np.random.RandomState(20261224)
    centres = np.array([[0.0, 0.0, 10.0], [6.0, 1.0, 0.0], [1.0, 7.0, 5.0]])
    points = np.vstack([c + rng.normal(scale=[1.0, 0.5, 2.0], size=(40, 3)) for c in centres])
    write_points(path, "id,a,b,c", range(1000, 1000 - len(points), -1), points)
    return points


def check_run(zolv, data_file, points, args, prepared, failures):
    out = tempfile.mkdtemp(dir=os.path.dirname(data_file))
    subprocess.run([zolv] + args + [data_file, "--quiet", "--out", out], check=True,
                   stdout=subprocess.DEVNULL)
    header, members = read_csv(os.path.join(out, "memberships.csv"))
    _, summary = read_csv(os.path.join(out, "summary.csv"))
    by_k = {int(row[0]): row for row in summary}
    for column, name in enumerate(header[1:], start=1):
        k = int(name[1:])
        labels = np.array([int(row[column]) for row in members])
        assert (labels > 0).all(), "the fixture must have no outliers"
        row = by_k[k]
        centroids = {g: prepared[labels == g].mean(axis=0) for g in set(labels)}
        sse = sum(((prepared[labels == g] - c) ** 2).sum() for g, c in centroids.items())
        expected = {"within_ss": sse}
        if len(centroids) >= 2:
            expected["calinski_harabasz"] = calinski_harabasz_score(prepared, labels)
            expected["silhouette"] = silhouette_score(prepared, labels)
        got = {"within_ss": float(row[4]),
               "calinski_harabasz": float(row[5]) if row[5] else None,
               "silhouette": float(row[6]) if row[6] else None}
        for key, value in expected.items():
            if got[key] is None or abs(got[key] - value) > 1e-9 * max(1.0, abs(value)):
                failures.append("%s k=%d %s: zolv %r, expected %r" % (args, k, key, got[key], value))
        sizes = np.bincount(labels, minlength=k + 1)[1:]
        if (int(row[8]), int(row[9])) != (sizes.min(), sizes.max()):
            failures.append("%s k=%d group sizes %s,%s, expected %d,%d"
                            % (args, k, row[8], row[9], sizes.min(), sizes.max()))


def main():
    zolv = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        data_file = os.path.join(scratch, "clouds.csv")
        points = write_fixture(data_file)
        z = (points - points.mean(axis=0)) / points.std(axis=0)
        span = (points - points.min(axis=0)) / (points.max(axis=0) - points.min(axis=0))
        runs = [
            (["kmeans", "--min-groups", "2", "--max-groups", "5", "--seed", "3"], points),
            (["kmeans", "--min-groups", "2", "--max-groups", "4", "--standardize", "z"], z),
            (["hierarchical", "--linkage", "single", "--min-groups", "1", "--max-groups", "6",
              "--standardize", "range"], span),
        ]
        for args, prepared in runs:
            check_run(zolv, data_file, points, args, prepared, failures)
    finish(failures)


if __name__ == "__main__":
    main()
