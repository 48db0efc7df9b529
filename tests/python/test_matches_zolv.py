"""The module and zolv run the same engines on the same data: the report (apart
from the clock's lines) and every result file agree to the bit."""

import numpy as np
import pandas as pd
import pytest

import orvane
from report_lines import without_clock


def expect_same_as_zolv(result, out, report_file):
    members = pd.read_csv(out / "memberships.csv", index_col="case")
    assert list(members.columns) == [f"k{k}" for k in result.ks]
    assert members.index.tolist() == result.case_numbers.tolist()
    for k, s in result.solutions.items():
        # Files: 1-based groups and 0 for an unassigned case; numpy: 0-based and -1.
        np.testing.assert_array_equal(members[f"k{k}"].to_numpy(), s.memberships + 1)

    means = pd.read_csv(out / "means.csv", float_precision="round_trip")
    assert list(means.columns) == ["k", "group", "size", *result.labels]
    for k, s in result.solutions.items():
        rows = means[means.k == k]
        assert rows.group.tolist() == list(range(1, k + 1))
        assert rows["size"].tolist() == s.sizes.tolist()
        # Exactly the same doubles: %.17g reads back to the value written.
        assert rows[result.labels].to_numpy().tobytes() == s.means.tobytes()

    # zolv ends the report with a line break when the engine's last piece does not.
    report = result.report if result.report.endswith("\n") else result.report + "\n"
    assert without_clock(report_file.read_text(encoding="utf-8")) == without_clock(report)


def outliers_mixed(tmp_path, iris):
    # Outliers on: the unassigned cases are 0 in the file and -1 in numpy.
    return (["--min-groups", 2, "--max-groups", 5, "--replications", 5, "--start", "mixed",
             "--outlier-distance", 2.0, "--seed", 7, "--sorted-deviations", "--tabulate-all"],
            dict(min_groups=2, max_groups=5, replications=5, start="mixed",
                 outlier_distance=2.0, seed=7, sorted_deviations=True, tabulate_all=True))


def one_replication(tmp_path, iris):
    return (["--min-groups", 3, "--max-groups", 4, "--replications", 1, "--iterations", 3,
             "--min-group-size", 40, "--start", "random", "--seed", 11],
            dict(min_groups=3, max_groups=4, replications=1, iterations=3, min_group_size=40,
                 start="random", seed=11))


def user_case(tmp_path, iris):
    # Case i starts in group i mod k, and every seventh case is left out.
    n = len(iris)
    starts = {k: np.where(np.arange(n) % 7 == 0, -1, np.arange(n) % k) for k in (2, 3)}
    lines = ["case,k2,k3"] + [f"{c},{starts[2][i] + 1},{starts[3][i] + 1}"
                              for i, c in enumerate(iris.index)]
    (tmp_path / "starts.csv").write_text("\n".join(lines) + "\n")
    return (["--max-groups", 3, "--replications", 2, "--start", "user-case",
             "--user-starts", "starts.csv"],
            dict(max_groups=3, replications=2, start="user-case", user_starts=starts))


def user_means(tmp_path, iris):
    means = {k: iris.to_numpy()[:k] + 0.25 for k in (2, 3)}
    lines = ["k,group," + ",".join(iris.columns)] + [
        f"{k},{g + 1}," + ",".join(repr(v) for v in means[k][g]) for k in means for g in range(k)]
    (tmp_path / "means.csv").write_text("\n".join(lines) + "\n")
    return (["--max-groups", 3, "--replications", 3, "--start", "user-means",
             "--user-means", "means.csv"],
            dict(max_groups=3, replications=3, start="user-means", user_means=means))


@pytest.mark.parametrize("make_run", [outliers_mixed, one_replication, user_case, user_means])
def test_kmeans_matches_zolv(tmp_path, iris, iris_csv, zolv, make_run):
    args, kwargs = make_run(tmp_path, iris)
    zolv("kmeans", iris_csv, "--quiet", "--out", "out", "--report", "report.txt", *args,
         cwd=tmp_path)
    result = orvane.kmeans(iris, **kwargs)
    if kwargs.get("outlier_distance"):
        assert any((s.memberships == -1).any() for s in result.solutions.values())
    expect_same_as_zolv(result, tmp_path / "out", tmp_path / "report.txt")


@pytest.mark.parametrize("linkage", ["single", "average", "complete"])
def test_hierarchical_matches_zolv(tmp_path, iris, iris_csv, zolv, linkage):
    zolv("hierarchical", iris_csv, "--quiet", "--out", "out", "--report", "report.txt",
         "--min-groups", 1, "--max-groups", 5, "--linkage", linkage, "--sorted-deviations",
         cwd=tmp_path)
    result = orvane.hierarchical(iris, min_groups=1, max_groups=5, linkage=linkage,
                                 sorted_deviations=True)
    expect_same_as_zolv(result, tmp_path / "out", tmp_path / "report.txt")
    merges = pd.read_csv(tmp_path / "out" / "merges.csv", float_precision="round_trip")
    assert list(merges.columns) == ["first", "second", "distance", "size"]
    assert merges.to_numpy(dtype=float).tobytes() == result.merges.tobytes()


def expect_ensemble_as_zolv(result, out):
    stored = pd.read_csv(out / "ensemble.csv", index_col="case")
    assert list(stored.columns) == [f"s{s + 1}:{g}" for s, g in enumerate(result.ensemble_groups)]
    assert stored.index.tolist() == result.case_numbers.tolist()
    np.testing.assert_array_equal(stored.to_numpy(), result.ensemble + 1)


def test_ensemble_from_runs_matches_zolv(tmp_path, iris, iris_csv, zolv):
    zolv("ensemble", iris_csv, "--quiet", "--out", "out", "--report", "report.txt",
         "--min-groups", 2, "--max-groups", 4, "--seed", 5, "--tabulate-all",
         "--kmeans-run", "3:distance", "--kmeans-run", "4:density",
         "--hierarchical-run", "3:average", "--hierarchical-run", "5:single", cwd=tmp_path)
    result = orvane.ensemble(iris, max_groups=4, seed=5, tabulate_all=True,
                             kmeans_runs=[(3, "distance"), (4, "density")],
                             hierarchical_runs=[(3, "average"), (5, "single")])
    assert result.ensemble_groups == [3, 4, 3, 5]
    expect_same_as_zolv(result, tmp_path / "out", tmp_path / "report.txt")
    expect_ensemble_as_zolv(result, tmp_path / "out")


def test_custom_ensemble_matches_zolv(tmp_path, iris, iris_csv, zolv):
    # Three base solutions; the third declares 4 groups of which only 3 are used.
    n = len(iris)
    table = np.column_stack([np.arange(n) % 2, (np.arange(n) // 50) % 3, np.arange(n) % 3])
    groups = [2, 3, 4]
    lines = ["case," + ",".join(map(str, groups))] + [
        f"{c}," + ",".join(str(g + 1) for g in table[i]) for i, c in enumerate(iris.index)]
    (tmp_path / "custom.csv").write_text("\n".join(lines) + "\n")
    zolv("ensemble", iris_csv, "--quiet", "--out", "out", "--report", "report.txt",
         "--max-groups", 3, "--custom-ensemble", "custom.csv", cwd=tmp_path)
    result = orvane.ensemble(iris, max_groups=3, custom_ensemble=(table, groups))
    expect_same_as_zolv(result, tmp_path / "out", tmp_path / "report.txt")
    expect_ensemble_as_zolv(result, tmp_path / "out")


def test_predict_assigns_as_zolv_assign_with_an_emptied_group(tmp_path, zolv):
    # The user means (100, 100) draw no case, so group 1 empties and keeps the
    # engine's placeholder (0, 0); a new case there still belongs to group 0.
    X = np.array([[0.0, 1.0], [1.0, 0.0], [1.0, 1.0], [0.2, 0.8]])
    data = pd.DataFrame(X, columns=["x", "y"], index=pd.RangeIndex(1, 5, name="case"))
    data.to_csv(tmp_path / "d.csv")
    (tmp_path / "means.csv").write_text("k,group,x,y\n2,1,0.5,0.5\n2,2,100,100\n")
    new = np.array([[0.0, 0.0], [0.55, 0.7], [50.0, 50.0]])
    pd.DataFrame(new, columns=["x", "y"], index=pd.RangeIndex(1, 4, name="case")).to_csv(
        tmp_path / "new.csv")
    zolv("kmeans", "d.csv", "--quiet", "--out", "out", "--min-groups", 2, "--max-groups", 2,
         "--replications", 1, "--start", "user-means", "--user-means", "means.csv", cwd=tmp_path)
    zolv("assign", "out/model.json", "new.csv", "--out", "assigned", cwd=tmp_path)
    assigned = pd.read_csv(tmp_path / "assigned" / "memberships.csv", index_col="case")

    solution = orvane.kmeans(data, 2, 2, replications=1, start="user-means",
                             user_means={2: [[0.5, 0.5], [100.0, 100.0]]})[2]
    assert solution.sizes.tolist() == [4, 0]
    np.testing.assert_array_equal(solution.means[1], [0.0, 0.0])
    np.testing.assert_array_equal(solution.predict(new), [0, 0, 0])
    np.testing.assert_array_equal(assigned["k2"].to_numpy(), [1, 1, 1])
    with pytest.raises(ValueError, match=r"X: row 1 \(index 8\) lies too far from the means of "
                                         "the 2-group solution"):
        solution.predict(pd.DataFrame([[0.0, 0.0], [1e200, 0.0]], index=[7, 8]))
