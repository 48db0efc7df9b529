"""zolv on the files analysts have, written by the tools they use.

One small data set (three clouds of states, text row names, 64-bit
customer numbers, a missing value left out with --missing drop, a labelled
region) is written here as
R's write.csv, with haven's write_sav (plain and zsav), write_dta, write_sas
and write_xpt, with
pandas' to_excel (.xlsx through openpyxl, .xls through xlwt) and gzip; each
must give the same memberships and labels as the plain CSV. Then
--categorical and --missing mean are checked against a CSV that pandas
prepared (get_dummies, fillna with the mean), and zolv assign against the
coding stored in model.json.

Usage: formats_peer_test.py ZOLV
"""
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

import numpy as np
import pandas as pd

from peer_check_support import finish, read_csv

R_SCRIPT = r"""
library(haven)
d <- read.csv("plain.csv", check.names = FALSE)
rownames(d) <- d$state
write.csv(d[, c("murder", "assault", "urban")], "r.csv")
d$region <- labelled(d$region, c(South = 1, West = 2, Northeast = 3))
write_sav(d, "haven.sav")
write_sav(d, "haven.zsav", compress = "zsav")
write_dta(d, "haven.dta")
suppressWarnings(write_sas(d[, c("state", "murder", "assault", "urban")], "haven.sas7bdat"))
write_xpt(d[, c("state", "murder", "assault", "urban")], "haven.xpt")
"""


def fixture():
    rng = np.random.RandomState(20270102)
    centres = np.array([[2.0, 60.0, 40.0], [9.0, 250.0, 60.0], [14.0, 150.0, 90.0]])
    rows = np.vstack([c + rng.normal(scale=[0.8, 10.0, 4.0], size=(12, 3)) for c in centres])
    order = rng.permutation(len(rows))
    rows = np.round(rows[order], 1)
    frame = pd.DataFrame(rows, columns=["murder", "assault", "urban"])
    frame.insert(0, "state", ["State %02d" % i for i in range(len(rows))])
    frame["region"] = [1 + i % 3 for i in range(len(rows))]
    frame["customer"] = [str(9007199254740993 + 17 * i) for i in range(len(rows))]
    return frame


def zolv_run(zolv, workdir, args, stdin=None, missing="drop"):
    out = tempfile.mkdtemp(dir=workdir)
    shutil.rmtree(out)
    run = subprocess.run([zolv] + args + ["--quiet", "--out", out, "--max-groups", "4", "--missing", missing], cwd=workdir,
                         stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        return None, run.stderr
    return read_csv(os.path.join(out, "memberships.csv")), os.path.join(out, "model.json")


def main():
    zolv = os.path.abspath(sys.argv[1])
    failures = []
    workdir = tempfile.mkdtemp()
    frame = fixture()
    analysed = ["--vars", "murder,assault,urban"]
    # One missing value, which every format must give as missing.
    with_gap = frame.copy()
    with_gap.loc[7, "murder"] = np.nan
    with_gap.drop(columns=["customer"]).to_csv(os.path.join(workdir, "plain.csv"), index=False)
    reference, _ = zolv_run(zolv, workdir, ["kmeans", "plain.csv", "--id", "state"] + analysed)
    if reference is None:
        finish(["the plain CSV fails: " + _])
    subprocess.run(["Rscript", "-e", R_SCRIPT], cwd=workdir, check=True, stdout=subprocess.DEVNULL)
    indexed = with_gap.set_index("state")[["murder", "assault", "urban"]]
    indexed.to_excel(os.path.join(workdir, "pandas.xlsx"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FutureWarning)  # pandas' notice that xlwt is old
        with pd.ExcelWriter(os.path.join(workdir, "pandas.xls"), engine="xlwt") as writer:
            indexed.to_excel(writer, sheet_name="states")
    with open(os.path.join(workdir, "plain.csv"), "rb") as f, gzip.open(os.path.join(workdir, "plain.csv.gz"), "wb") as g:
        g.write(f.read())

    # Each file as its tool wrote it; R's row names need no option.
    table = [
        ("R write.csv", ["kmeans", "r.csv"], None),
        ("haven write_sav", ["kmeans", "haven.sav", "--id", "state"] + analysed, None),
        ("haven write_sav, zsav compression", ["kmeans", "haven.zsav", "--id", "state"] + analysed, None),
        ("haven write_dta", ["kmeans", "haven.dta", "--id", "state"] + analysed, None),
        ("haven write_sas", ["kmeans", "haven.sas7bdat", "--id", "state"], None),
        ("haven write_xpt", ["kmeans", "haven.xpt", "--id", "state"], None),
        ("pandas to_excel xlsx", ["kmeans", "pandas.xlsx"], None),
        ("pandas to_excel xls, by sheet name", ["kmeans", "pandas.xls", "--sheet", "states"], None),
        ("gzip", ["kmeans", "plain.csv.gz", "--id", "state"] + analysed, None),
        ("standard input", ["kmeans", "-", "--id", "state"] + analysed, "plain.csv"),
    ]
    for name, args, stdin in table:
        with open(os.path.join(workdir, stdin), "rb") if stdin else open(os.devnull, "rb") as f:
            got, err = zolv_run(zolv, workdir, args, stdin=f)
        if got is None:
            failures.append("%s: zolv failed: %s" % (name, err))
            continue
        # The labels and groups, whatever the first column is called.
        if got[1] != reference[1]:
            failures.append("%s: memberships differ from the plain CSV's" % name)
    # The first column carries the id column's name, "case" for R's row names.
    if reference[0][0] != "state":
        failures.append("plain CSV: memberships.csv starts with %r, not the id column's name" % reference[0][0])

    # Customer numbers beyond 2^53 are labels, kept digit for digit.
    frame.drop(columns=["state"]).to_csv(os.path.join(workdir, "customers.csv"), index=False,
                                         columns=["customer", "murder", "assault", "urban", "region"])
    got, err = zolv_run(zolv, workdir, ["kmeans", "customers.csv", "--exclude", "region"])
    if got is None or [row[0] for row in got[1]] != list(frame["customer"]):
        failures.append("64-bit customer numbers: not kept as labels (%s)" % err)

    # A labelled SPSS variable as categories: its value labels name the levels.
    got, model = zolv_run(zolv, workdir, ["kmeans", "haven.sav", "--id", "state", "--categorical", "region"])
    if got is None:
        failures.append("haven write_sav, categorical region: zolv failed: %s" % model)
    else:
        with open(model) as f:
            variables = json.load(f)["variables"]
        if variables[3:] != ["region=South", "region=West", "region=Northeast"]:
            failures.append("haven write_sav: the region's indicators are %r" % variables[3:])

    # --categorical and --missing mean against pandas' own preparation.
    raw = frame.drop(columns=["customer"]).copy()
    raw["colour"] = [["red", "green", "blue"][i % 3] for i in range(len(raw))]
    raw.loc[3, "murder"] = np.nan
    raw.loc[5, "colour"] = np.nan
    raw = raw[["state", "murder", "colour", "assault", "urban"]]
    raw.to_csv(os.path.join(workdir, "raw.csv"), index=False)
    prepared = raw.copy()
    prepared["murder"] = prepared["murder"].fillna(prepared["murder"].mean())
    dummies = pd.get_dummies(prepared["colour"], prefix="colour", prefix_sep="=").astype(float)
    dummies[prepared["colour"].isna()] = np.nan
    dummies = dummies.fillna(dummies.mean())
    prepared = pd.concat([prepared[["state", "murder"]], dummies, prepared[["assault", "urban"]]], axis=1)
    prepared.to_csv(os.path.join(workdir, "prepared.csv"), index=False, float_format="%.17g")
    coded, model = zolv_run(zolv, workdir, ["kmeans", "raw.csv", "--categorical", "colour"], missing="mean")
    expected, _ = zolv_run(zolv, workdir, ["kmeans", "prepared.csv"])
    if coded is None or expected is None or coded[1] != expected[1]:
        failures.append("--categorical and --missing mean differ from pandas' get_dummies and fillna")
    notice = subprocess.run([zolv, "kmeans", "raw.csv", "--categorical", "colour", "--missing", "mean",
                             "--quiet", "--max-groups", "2"], cwd=workdir, capture_output=True, text=True)
    if ("4 missing values filled in with the variable's mean (murder 1, colour=blue 1, colour=green 1, "
            "colour=red 1)") not in notice.stderr:
        failures.append("--missing mean does not say what it filled in: " + notice.stderr)
    else:
        # New cases coded with the model's levels and means; an unseen level refused.
        new = raw.iloc[[3, 5, 8]].copy()
        new.to_csv(os.path.join(workdir, "new.csv"), index=False, columns=["state", "urban", "assault", "colour", "murder"])
        run = subprocess.run([zolv, "assign", model, "new.csv"], cwd=workdir, capture_output=True, text=True)
        rows = [line.split(",") for line in run.stdout.splitlines()[1:]]
        wanted = {row[0]: row for row in coded[1]}
        if run.returncode != 0 or [r for r in rows] != [wanted[r[0]] for r in rows] or len(rows) != 3:
            failures.append("assign does not put the model's own cases where the run did: %s %s" % (run.stdout, run.stderr))
        new.loc[new.index[0], "colour"] = "purple"
        new.to_csv(os.path.join(workdir, "unseen.csv"), index=False, columns=["state", "urban", "assault", "colour", "murder"])
        run = subprocess.run([zolv, "assign", model, "unseen.csv"], cwd=workdir, capture_output=True, text=True)
        if run.returncode != 2 or 'level "purple" of "colour"' not in run.stderr:
            failures.append("assign takes an unseen level: %s" % run.stderr)
    shutil.rmtree(workdir)
    finish(failures)


if __name__ == "__main__":
    main()
