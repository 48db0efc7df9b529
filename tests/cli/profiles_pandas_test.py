"""zolv's profiles.csv and profile_tests.csv against pandas and scipy.

Runs zolv as a process, one row of the table per engine, on a fixture with
numeric variables on different scales (analysed standardised, profiled as
read) and descriptors that are not analysed (a text column, a numeric one
with missing values), then recomputes every segment's mean and standard deviation with
pandas' groupby, the level counts and shares with pandas' crosstab, the
one-way ANOVA with scipy's f_oneway and the chi-square with
chi2_contingency(correction=False), from memberships.csv and the data file,
and compares them within 1e-9 relative.

Usage: profiles_pandas_test.py ZOLV
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
import pandas as pd
from scipy.stats import chi2_contingency, f_oneway

from peer_check_support import finish


def write_fixture(path):
    rng = np.random.RandomState(20270102)
    n = 90
    centres = np.repeat([[0.0, 100.0], [3.0, 400.0], [1.0, 250.0]], n // 3, axis=0)
    values = centres + rng.normal(scale=[1.0, 60.0], size=(n, 2))
    frame = pd.DataFrame({"id": np.arange(1, n + 1), "score": values[:, 0].round(2),
                          "income": values[:, 1].round(1)})
    # Descriptors that are not analysed: a text column, and a numeric one with
    # missing values.
    frame["city"] = rng.choice(["Bergen", "Oslo", "Troms\u00f8"], size=n)
    frame.loc[: n // 3 - 1, "city"] = rng.choice(["Bergen", "Oslo"], size=n // 3, p=[0.8, 0.2])
    age = (30 + 10 * (centres[:, 0] / 3) + rng.normal(scale=5, size=n)).round(0)
    age[rng.rand(n) < 0.1] = np.nan
    frame["age"] = age
    frame.to_csv(path, index=False)
    return frame


def close(got, expected):
    if isinstance(expected, float) and math.isnan(expected):
        return got == ""
    if got == "":
        return False
    value = float(got)
    return abs(value - expected) <= 1e-9 * max(1e-300, abs(expected)) or value == expected


def check_run(zolv, data_file, frame, args, failures):
    out = tempfile.mkdtemp(dir=os.path.dirname(data_file))
    variables = [] if "--vars" in args else ["--vars", "score,income"]
    subprocess.run([zolv] + args + [data_file] + variables + ["--quiet",
                                    "--standardize", "z", "--out", out],
                   check=True, stdout=subprocess.DEVNULL)
    members = pd.read_csv(os.path.join(out, "memberships.csv"))
    profiles = pd.read_csv(os.path.join(out, "profiles.csv"), dtype=str, keep_default_na=False)
    tests = pd.read_csv(os.path.join(out, "profile_tests.csv"), dtype=str, keep_default_na=False)
    numeric = [c for c in frame.columns if c != "id" and frame[c].dtype != object]
    text = [c for c in frame.columns if c != "id" and frame[c].dtype == object]
    outliers = 0
    for name in members.columns[1:]:
        k = int(name[1:])
        segment = members[name].to_numpy()
        outliers += int((segment == 0).sum())
        rows = profiles[profiles.groups == str(k)]
        assigned = frame[segment > 0]
        groups = segment[segment > 0]
        for column in numeric:
            by = frame[column].groupby(segment)
            expected = {str(g): (by.count()[g], by.mean()[g], by.std()[g]) for g in range(1, k + 1)
                        if g in by.groups}
            expected["all"] = (frame[column].count(), frame[column].mean(), frame[column].std())
            for seg, (count, mean, sd) in expected.items():
                got = rows[(rows.segment == seg) & (rows.variable == column)]
                if len(got) != 1 or int(got["count"].iloc[0]) != count or not close(
                        got["mean"].iloc[0], mean) or not close(got["sd"].iloc[0], sd):
                    failures.append("%s k=%d %s segment %s: zolv %s, pandas %r"
                                    % (args, k, column, seg, got.values.tolist(), (count, mean, sd)))
            got = tests[(tests.groups == str(k)) & (tests.variable == column)]
            if len(set(groups)) < 2:  # no test across one segment
                if got.statistic.tolist() != [""] or got.p.tolist() != [""]:
                    failures.append("%s k=%d %s: zolv %s for one segment"
                                    % (args, k, column, got.values.tolist()))
                continue
            f = f_oneway(*[assigned[column][groups == g].dropna() for g in sorted(set(groups))])
            if (got.test.tolist() != ["anova"] or not close(got.statistic.iloc[0], f.statistic)
                    or not close(got.p.iloc[0], f.pvalue)):
                failures.append("%s k=%d %s: zolv %s, scipy %r"
                                % (args, k, column, got.values.tolist(), f))
        for column in text:
            table = pd.crosstab(segment, frame[column])
            for g in list(range(1, k + 1)):
                for level in table.columns:
                    count = table.loc[g, level] if g in table.index else 0
                    share = count / table.loc[g].sum() if g in table.index else float("nan")
                    got = rows[(rows.segment == str(g)) & (rows.variable == column)
                               & (rows.level == level)]
                    if len(got) != 1 or int(got["count"].iloc[0]) != count or not close(
                            got.share.iloc[0], share):
                        failures.append("%s k=%d %s=%s segment %d: zolv %s, pandas %r"
                                        % (args, k, column, level, g, got.values.tolist(), count))
            got = tests[(tests.groups == str(k)) & (tests.variable == column)]
            if len(set(groups)) < 2:  # scipy's 0 with p 1 for one segment: no test
                if got.statistic.tolist() != [""] or got.p.tolist() != [""]:
                    failures.append("%s k=%d %s: zolv %s for one segment"
                                    % (args, k, column, got.values.tolist()))
                continue
            observed = pd.crosstab(groups, assigned[column]).to_numpy()
            chi, p, dof, _ = chi2_contingency(observed, correction=False)
            if (got.test.tolist() != ["chi-square"] or not close(got.statistic.iloc[0], chi)
                    or not close(got.p.iloc[0], p) or int(got.df1.iloc[0]) != dof):
                failures.append("%s k=%d %s: zolv %s, scipy %r"
                                % (args, k, column, got.values.tolist(), (chi, p, dof)))
    return outliers


def main():
    zolv = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        data_file = os.path.join(scratch, "segments.csv")
        frame = write_fixture(data_file)
        runs = [
            ["kmeans", "--min-groups", "2", "--max-groups", "4"],
            ["kmeans", "--min-groups", "3", "--max-groups", "4", "--outlier-distance", "2"],
            ["hierarchical", "--linkage", "complete", "--min-groups", "1", "--max-groups", "4"],
            ["ensemble", "--min-groups", "2", "--max-groups", "3"],
            # The text column analysed as a categorical variable: profiled by its levels.
            ["kmeans", "--min-groups", "2", "--max-groups", "3", "--vars", "score,income,city",
             "--categorical", "city"],
        ]
        for args in runs:
            outliers = check_run(zolv, data_file, frame, args, failures)
            if "--outlier-distance" in args and outliers == 0:
                failures.append("%s: the fixture must have outliers for this run" % args)
    finish(failures)


if __name__ == "__main__":
    main()
