"""The result object's figures against the report that the engine wrote, and
the merges against scipy."""

import re

import numpy as np
import pytest
from scipy.cluster import hierarchy

import orvane
from report_lines import without_clock


def numbers(line):
    return [float(x) for x in re.findall(r"-?\d+\.\d", line)]


def test_kmeans_ranking_is_the_one_reported(iris):
    result = orvane.kmeans(iris, max_groups=4, replications=4, seed=3)
    sections = result.report.split("Pairwise Reproducibility of Replicates")[1:]
    assert len(sections) == len(result.ks) == 3
    for (k, s), section in zip(result.solutions.items(), sections):
        lines = section.split("\n")
        assert lines[0] == f" ({k} Groups)"
        rule = next(i for i, line in enumerate(lines) if line.startswith("----+"))
        rows = lines[rule + 1:rule + 1 + len(s.scores)]
        shown = np.array([[float(c) if c != "-----" else 100.0 for c in row.split("|")[1].split()]
                          for row in rows])
        np.testing.assert_array_equal(np.round(s.pairwise * 100, 1), shown)
        np.testing.assert_array_equal(s.pairwise, s.pairwise.T)
        # The report shows the ranking's scores: each agreement plus a
        # tie-breaking draw in [0, 0.001) / (R - 1), rounded to 0.1 percent.
        def near(shown, agreement):
            return -0.05 - 1e-9 <= shown - 100 * agreement <= 0.05 + 0.1 / (len(s.scores) - 1) + 1e-9
        avg = next(line for line in lines if line.startswith("Avg |"))
        assert len(numbers(avg)) == len(s.scores)
        assert all(near(shown, v) for shown, v in zip(numbers(avg), s.scores))
        best = next(line for line in lines if "has the best reproducibility" in line)
        assert best.startswith(f"Replication {s.replication + 1} ")
        assert near(float(re.search(r"\((\d+\.\d)%\)$", best).group(1)), s.reproducibility)
        assert s.reproducibility == s.scores[s.replication]


def test_one_replication_has_no_ranking(iris):
    s = orvane.kmeans(iris, max_groups=2, replications=1)[2]
    assert (s.reproducibility, s.scores, s.pairwise, s.replication) == (None, None, None, 0)


def test_consensus_reproducibility_is_the_one_reported(iris):
    result = orvane.ensemble(iris, max_groups=4, kmeans_runs=[(3, "distance"), (5, "density")],
                             hierarchical_runs=[(4, "complete")])
    shown = re.findall(r"Reproducibility in first clustering step is (\d+\.\d)%", result.report)
    assert shown == [f"{100 * result[k].reproducibility:.1f}" for k in result.ks]
    assert result.to_frame("ensemble").columns.tolist() == ["s1:3", "s2:5", "s3:4"]


# The engine's average linkage joins the clusters whose means are closest and
# gives the merged cluster the size-weighted mean: scipy calls that centroid.
# Ward's heights are sqrt(2 * the growth of the within-group sum of squares)
# in scipy and in fastcluster alike.
@pytest.mark.parametrize("linkage, scipy_method, rtol", [
    ("single", "single", 1e-12), ("complete", "complete", 1e-12), ("average", "centroid", 1e-12),
    ("centroid", "centroid", 1e-12), ("ward", "ward", 1e-9)])
def test_merges_are_scipys_linkage_matrix(linkage, scipy_method, rtol):
    X = np.random.default_rng(2).normal(size=(40, 3))
    merges = orvane.hierarchical(X, linkage=linkage).merges
    expected = hierarchy.linkage(X, scipy_method)
    assert hierarchy.is_valid_linkage(merges)
    np.testing.assert_array_equal(merges[:, :2], np.sort(expected[:, :2], axis=1))
    np.testing.assert_allclose(merges[:, 2], expected[:, 2], rtol=rtol)
    np.testing.assert_array_equal(merges[:, 3], expected[:, 3])


def test_ward_heights_are_fastclusters():
    fastcluster = pytest.importorskip("fastcluster")
    X = np.random.default_rng(5).normal(size=(300, 4))
    merges = orvane.hierarchical(X, linkage="ward").merges
    expected = fastcluster.linkage_vector(X, method="ward")
    np.testing.assert_array_equal(merges[:, [0, 1, 3]], np.c_[np.sort(expected[:, :2], axis=1),
                                                              expected[:, 3]])
    np.testing.assert_allclose(merges[:, 2], expected[:, 2], rtol=1e-9)


def test_results_do_not_depend_on_the_threads(iris):
    for run in (lambda t: orvane.kmeans(iris, max_groups=4, threads=t),
                lambda t: orvane.hierarchical(iris, max_groups=4, threads=t),
                lambda t: orvane.ensemble(iris, max_groups=3, threads=t,
                                          kmeans_runs=[(3, "distance")])):
        one, four = run(1), run(4)
        assert without_clock(one.report) == without_clock(four.report)
        assert all(one[k].memberships.tolist() == four[k].memberships.tolist() for k in one.ks)
    with pytest.raises(ValueError, match="threads -1"):
        orvane.kmeans(iris, threads=-1)


@pytest.mark.parametrize("linkage, scipy_method", [("complete", "complete"), ("ward", "ward")])
def test_tree_memberships_are_fclusters_cut(linkage, scipy_method):
    X = np.random.default_rng(7).normal(size=(60, 2))
    result = orvane.hierarchical(X, min_groups=2, max_groups=8, linkage=linkage)
    Z = hierarchy.linkage(X, scipy_method)
    for k in result.ks:
        labels = hierarchy.fcluster(Z, k, criterion="maxclust")
        order = {}
        expected = [order.setdefault(g, len(order)) for g in labels]
        assert result[k].tree_memberships.tolist() == expected
    assert orvane.kmeans(X, max_groups=2)[2].tree_memberships is None


def test_a_perfectly_reproducible_solution_reads_exactly_one():
    # Two far-apart groups: every replication finds them, so every agreement is
    # 1 and so is every average, with no tie-breaking draw added.
    X = np.array([[0.0, 0.0], [0.0, 1.0], [1.0, 0.0], [50.0, 50.0], [50.0, 51.0], [51.0, 50.0]])
    s = orvane.kmeans(X, 2, 2, replications=6, start="random", seed=4)[2]
    np.testing.assert_array_equal(s.pairwise, np.ones((6, 6)))
    assert s.scores.tolist() == [1.0] * 6
    assert s.reproducibility == 1.0


def test_scores_are_the_average_agreements_with_the_others(iris):
    s = orvane.kmeans(iris, 3, 3, replications=7, start="random", seed=9)[3]
    R = len(s.scores)
    others = (s.pairwise.sum(axis=1) - 1.0) / (R - 1)
    np.testing.assert_allclose(s.scores, others, rtol=0, atol=1e-15)
    assert s.reproducibility == s.scores[s.replication]


def test_a_ward_base_run_is_fclusters_cut():
    # The ensemble's hierarchical base run is the tree's own cut, the cases
    # numbered by their cluster's earliest case.
    X = np.random.default_rng(11).normal(size=(80, 3))
    result = orvane.ensemble(X, min_groups=2, max_groups=3, hierarchical_runs=[(4, "ward")])
    labels = hierarchy.fcluster(hierarchy.linkage(X, "ward"), 4, criterion="maxclust")
    order = {}
    expected = [order.setdefault(g, len(order)) for g in labels]
    assert result.ensemble[:, 0].tolist() == expected
