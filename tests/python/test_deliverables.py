"""What an analyst receives from the module: the profiles, tests and
replications are zolv's files to the bit, keep= keeps what zolv's --keep
keeps, and to_excel and to_html write zolv's workbook and page."""

import warnings

import numpy as np
import openpyxl
import pandas as pd
import pytest

import orvane


def descriptors(iris):
    # A text descriptor and a numeric one with gaps, one row per case.
    n = len(iris)
    city = np.array(["Bergen", "Oslo", "Oslo", "Trondheim", "Bergen"] * (n // 5))
    score = np.arange(n, dtype=float) % 7
    score[::9] = np.nan
    return pd.DataFrame({"city": city, "score": score}, index=iris.index)


@pytest.mark.parametrize("engine,args,kwargs", [
    ("kmeans", ["--replications", 6, "--keep", "lowest-ss", "--seed", 3],
     dict(replications=6, keep="lowest-ss", seed=3)),
    ("hierarchical", ["--linkage", "complete"], dict(linkage="complete")),
])
def test_profiles_tests_and_replications_are_zolvs(engine, args, kwargs, iris, zolv, tmp_path):
    extra = descriptors(iris)
    frame = iris.join(extra)
    frame.to_csv(tmp_path / "data.csv", index_label="case")
    zolv(engine, "data.csv", "--vars", ",".join(iris.columns), "--min-groups", 2,
         "--max-groups", 4, *args, "--quiet", "--out", "out", cwd=tmp_path)
    result = getattr(orvane, engine)(iris, min_groups=2, max_groups=4, **kwargs)

    members = pd.read_csv(tmp_path / "out" / "memberships.csv", index_col="case")
    profiles = pd.read_csv(tmp_path / "out" / "profiles.csv", float_precision="round_trip",
                           dtype={"segment": str})
    tests = pd.read_csv(tmp_path / "out" / "profile_tests.csv", float_precision="round_trip")
    for k in result.ks:
        np.testing.assert_array_equal(members[f"k{k}"].to_numpy(), result[k].memberships + 1)
        mine = result.profile(k, data=extra)
        theirs = profiles[profiles.groups == k].reset_index(drop=True)
        assert mine.segment.astype(str).tolist() == theirs.segment.tolist()
        assert mine.variable.tolist() == theirs.variable.tolist()
        assert mine.level.fillna("").tolist() == theirs.level.fillna("").tolist()
        for column in ["count", "share", "mean", "sd"]:
            np.testing.assert_array_equal(mine[column].to_numpy(float), theirs[column].to_numpy(float))
        mine = result.tests(k, data=extra)
        theirs = tests[tests.groups == k].reset_index(drop=True)
        assert mine.test.tolist() == theirs.test.tolist()
        for column in ["statistic", "df1", "df2", "p"]:
            np.testing.assert_array_equal(mine[column].to_numpy(float), theirs[column].to_numpy(float))

    if engine == "kmeans":
        replications = pd.read_csv(tmp_path / "out" / "replications.csv",
                                   float_precision="round_trip")
        mine = result.replications()
        assert mine.kept.astype(int).tolist() == replications.kept.tolist()
        assert mine.start.tolist() == replications.start.tolist()
        np.testing.assert_array_equal(mine.within_ss.to_numpy(), replications.within_ss.to_numpy())
        for k in result.ks:
            kept = mine[(mine.groups == k) & mine.kept]
            assert kept.replication.tolist() == [result[k].replication + 1]
            assert kept.within_ss.iloc[0] == mine[mine.groups == k].within_ss.min()
    else:
        with pytest.raises(ValueError, match="no replications"):
            result.replications()


def test_keep_is_checked_and_capped_runs_are_warned_of(iris):
    with pytest.raises(ValueError, match="keep 'best'"):
        orvane.kmeans(iris, keep="best")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        orvane.kmeans(iris, min_groups=2, max_groups=3, replications=3, iterations=1)
    assert any("stopped at the iteration cap (1)" in str(w.message) for w in caught)


def test_an_ensemble_lists_its_first_consensus_step(iris, zolv, tmp_path):
    iris.to_csv(tmp_path / "iris.csv")
    zolv("ensemble", "iris.csv", "--max-groups", 3, "--kmeans-run", "3:density", "--quiet",
         "--out", "out", cwd=tmp_path)
    result = orvane.ensemble(iris, max_groups=3, kmeans_runs=[(3, "density")])
    theirs = pd.read_csv(tmp_path / "out" / "replications.csv", float_precision="round_trip")
    mine = result.replications()
    assert len(mine) == 60 and mine.iterations.isna().all()
    np.testing.assert_array_equal(mine.score.to_numpy(), theirs.score.to_numpy())
    assert mine.kept.astype(int).tolist() == theirs.kept.tolist()
    result.to_excel(tmp_path / "e.xlsx")
    assert openpyxl.load_workbook(tmp_path / "e.xlsx")["Replications"].max_row == 61


def test_the_workbook_and_the_page_are_zolvs(iris, tmp_path):
    result = orvane.kmeans(iris, min_groups=2, max_groups=3, replications=4)
    extra = descriptors(iris)
    result.to_excel(tmp_path / "r.xlsx", data=extra)
    result.to_html(tmp_path / "r.html", data=extra)
    book = openpyxl.load_workbook(tmp_path / "r.xlsx")
    assert book.sheetnames == ["Summary", "Profiles", "Tests", "Memberships", "Means",
                               "Replications", "Parameters"]
    # Every level of the descriptor appears in the Profiles sheet.
    levels = {row[1] for row in book["Profiles"].iter_rows(values_only=True) if row[0] == "city"}
    assert levels == {"Bergen", "Oslo", "Trondheim"}
    assert book["Memberships"].max_row == len(iris) + 1
    page = (tmp_path / "r.html").read_text(encoding="utf-8")
    assert page.startswith("<!DOCTYPE html>") and "<script" not in page
    assert 'id="k3"' in page and result.report.splitlines()[3] in page
