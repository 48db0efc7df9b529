"""merges.csv read by scipy: a valid linkage matrix whose cut at k groups
gives the agglomeration's clusters at k groups.

For each linkage, zolv hierarchical runs on a tie-free fixture (four clouds
of random coordinates, so no two distances are equal) for every number of
groups from 1 to N. scipy's cut_tree takes the merges in the order of their
distances, so the fixture is one on which the distance between group means
(the average linkage) never decreases from one merge to the next. The
clusters that cut_tree makes from merges.csv at k groups, ordered by their
earliest case, must have the group means of means.csv for k: those are the
agglomeration's cluster means, taken before the cases are moved to their
nearest mean. scipy's own linkage of the data (its centroid method for the
distance between means) must give the same matrix too, and scipy's fcluster
on that linkage the clusters of treecut.csv.

Usage: merges_scipy_test.py ZOLV
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.cluster.hierarchy import cut_tree, fcluster, is_valid_linkage, linkage

from peer_check_support import finish, read_csv, write_points

N = 24


def check(zolv, scratch, data_file, points, method, failures):
    out = os.path.join(scratch, method)
    subprocess.run([zolv, "hierarchical", data_file, "--linkage", method, "--min-groups", "1",
                    "--max-groups", str(N), "--quiet", "--out", out],
                   check=True, stdout=subprocess.DEVNULL)
    header, rows = read_csv(os.path.join(out, "merges.csv"))
    if header != ["first", "second", "distance", "size"]:
        failures.append("%s: header %r" % (method, header))
    Z = np.array([[float(v) for v in row] for row in rows])
    if Z.shape != (N - 1, 4) or not is_valid_linkage(Z):
        failures.append("%s: not a valid linkage matrix:\n%r" % (method, Z))
        return
    if np.any(np.diff(Z[:, 2]) < 0):
        failures.append("%s: the fixture has a merge below the one before it" % method)
        return
    _, means = read_csv(os.path.join(out, "means.csv"))
    for k in range(1, N + 1):
        labels = cut_tree(Z, n_clusters=k)[:, 0]
        order = sorted(set(labels), key=lambda g: np.flatnonzero(labels == g)[0])
        expected = np.array([points[labels == g].mean(axis=0) for g in order])
        written = np.array([[float(v) for v in row[3:]] for row in means if int(row[0]) == k])
        if written.shape != expected.shape or not np.allclose(written, expected, rtol=0, atol=1e-9):
            failures.append("%s k=%d: the clusters of cut_tree are not those of means.csv" % (method, k))
    # The engine's average is scipy's centroid; Ward's heights are
    # sqrt(2 * the growth of the within-group sum of squares) in both.
    reference = linkage(points, method="centroid" if method == "average" else method)
    rtol = 1e-9 if method == "ward" else 1e-12
    if not (np.array_equal(Z[:, [0, 1, 3]], reference[:, [0, 1, 3]])
            and np.allclose(Z[:, 2], reference[:, 2], rtol=rtol, atol=0)):
        failures.append("%s: merges differ from scipy's linkage:\n%r\n%r" % (method, Z, reference))
    header, rows = read_csv(os.path.join(out, "treecut.csv"))
    if header != ["case"] + ["k%d" % k for k in range(1, N + 1)]:
        failures.append("%s: treecut.csv header %r" % (method, header))
        return
    cut = np.array([[int(v) for v in row] for row in rows])
    compared = 0
    for k in range(1, N + 1):
        labels = fcluster(reference, k, criterion="maxclust")
        # fcluster cuts at a merge height, so it can give fewer clusters than
        # asked for; where it gives k, the cuts must agree.
        if len(set(labels)) != k:
            continue
        compared += 1
        # Clusters numbered from 1 in the order of their earliest case.
        order = {}
        expected = [order.setdefault(g, len(order) + 1) for g in labels]
        if cut[:, k].tolist() != expected:
            failures.append("%s k=%d: treecut.csv %r, scipy's fcluster %r"
                            % (method, k, cut[:, k].tolist(), expected))
    if compared < N - 3:
        failures.append("%s: fcluster gave the asked number of clusters only %d times" % (method, compared))


def main():
    zolv = sys.argv[1]
    failures = []
    rng = np.random.RandomState(0)
    centres = rng.uniform(0.0, 20.0, size=(4, 2))
    points = np.vstack([c + rng.normal(size=(N // 4, 2)) for c in centres])
    with tempfile.TemporaryDirectory() as scratch:
        data_file = os.path.join(scratch, "points.csv")
        write_points(data_file, "case,x,y", range(1, N + 1), points)
        for method in ("single", "average", "centroid", "complete", "ward"):
            check(zolv, scratch, data_file, points, method, failures)
    finish(failures)


if __name__ == "__main__":
    main()
