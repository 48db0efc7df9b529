"""Each plot draws what it shows: the expected number of lines, bars or links."""

import matplotlib
import numpy as np
import pytest

import orvane
import orvane.plot

matplotlib.use("Agg")


@pytest.fixture(autouse=True)
def close_figures():
    yield
    import matplotlib.pyplot as plt
    plt.close("all")


@pytest.fixture(scope="module")
def kmeans_result(iris):
    # Outliers on, so that the tabulation has an unassigned row and column.
    return orvane.kmeans(iris, max_groups=5, replications=5, outlier_distance=2.0)


def test_reproducibility_and_error_by_k(kmeans_result):
    ax = orvane.plot.reproducibility(kmeans_result)
    (rep,), (err,) = ax.lines, ax.right_ax.lines
    np.testing.assert_array_equal(rep.get_xdata(), [2, 3, 4, 5])
    np.testing.assert_array_equal(rep.get_ydata(),
                                  [100 * kmeans_result[k].reproducibility for k in range(2, 6)])
    # The within-group error by hand for k = 2: squared distances to the group means.
    s = kmeans_result[2]
    by_hand = sum(float(np.sum((kmeans_result.data[i] - s.means[g]) ** 2))
                  for i, g in enumerate(s.memberships) if g >= 0)
    assert err.get_ydata()[0] == pytest.approx(by_hand, rel=1e-12)
    # Hierarchical solutions have no reproducibility: the error alone.
    hier = orvane.plot.reproducibility(orvane.hierarchical(kmeans_result.data))
    assert (len(hier.lines), len(hier.right_ax.lines)) == (0, 1)


def test_profiles_one_line_or_bar_group_per_group(kmeans_result):
    ax = orvane.plot.profiles(kmeans_result, 3)
    groups = [line for line in ax.lines if line.get_label().startswith("group")]
    assert len(groups) == 3
    data = kmeans_result.data
    expected = (kmeans_result[3].means[1] - data.mean(axis=0)) / data.std(axis=0, ddof=1)
    np.testing.assert_allclose(groups[1].get_ydata(), expected, rtol=1e-12)
    bars = orvane.plot.profiles(kmeans_result, 4, kind="bar")
    assert len(bars.patches) == 4 * 4  # four groups of four variables


def test_split_stacks_the_tabulation(kmeans_result):
    ax = orvane.plot.split(kmeans_result, 4)
    before, after = kmeans_result[3].memberships, kmeans_result[4].memberships
    assert (before < 0).any() and (after < 0).any()
    # Rows: unassigned and the 3 groups; segments: unassigned and the 4 groups.
    assert len(ax.patches) == 4 * 5
    heights = np.array([p.get_height() for p in ax.patches]).reshape(5, 4)
    np.testing.assert_array_equal(heights[:, 0], [np.sum((before < 0) & (after == g))
                                                  for g in (-1, 0, 1, 2, 3)])
    assert heights.sum() == len(before)


def test_dendrogram_draws_every_merge(iris):
    result = orvane.hierarchical(iris.iloc[:40], linkage="complete")
    ax = orvane.plot.dendrogram(result, k=3)
    assert sum(len(c.get_segments()) for c in ax.collections) == 39
    assert [t.get_text() for t in ax.get_xticklabels()][:1] != [""]
    with pytest.raises(ValueError, match="needs the merges of a hierarchical result"):
        orvane.plot.dendrogram(orvane.kmeans(iris, max_groups=2))
