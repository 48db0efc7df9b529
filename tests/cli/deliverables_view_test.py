"""results.xlsx and report.html as people see them.

For one run of each engine on a small fixture, opens results.xlsx with
openpyxl (its sheets, the cells of the Memberships sheet, the number formats
of the Profiles sheet, its colour scale, the summary figures against
summary.csv) and renders report.html with Debian's headless Chromium into a
screenshot, which must not be blank and must show the charts' colours, with
no console message and nothing fetched from elsewhere.

Usage: deliverables_view_test.py ZOLV
"""
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import numpy as np
import openpyxl
from PIL import Image

from peer_check_support import finish, read_csv

# The colours report_page.h draws the size bars and the chart markers in.
BAR = (0x4E, 0x79, 0xA7)
MARKER = (0xE1, 0x57, 0x59)
SHEETS = ["Summary", "Profiles", "Tests", "Memberships", "Means", "Replications", "Parameters"]


def write_fixture(path):
    rng = np.random.RandomState(7)
    centres = np.repeat([[0.0, 10.0], [4.0, 30.0], [8.0, 12.0]], 20, axis=0)
    points = centres + rng.normal(scale=[1.0, 3.0], size=centres.shape)
    with open(path, "w") as f:
        f.write("id,height,weight\n")
        for i, (a, b) in enumerate(points, start=1):
            f.write("%d,%.2f,%.1f\n" % (i, a, b))
    return len(points)


def check_workbook(path, out, cases, args, failures):
    with zipfile.ZipFile(path) as z:
        if z.testzip() is not None:
            failures.append("%s: a damaged member in results.xlsx" % args)
    book = openpyxl.load_workbook(path)
    if book.sheetnames != SHEETS:
        failures.append("%s: sheets %s" % (args, book.sheetnames))
        return
    header, members = read_csv(os.path.join(out, "memberships.csv"))
    sheet = book["Memberships"]
    cells = [[c.value for c in row] for row in sheet.iter_rows()]
    if len(cells) != cases + 1 or any(len(row) != len(header) for row in cells):
        failures.append("%s: Memberships holds %d rows" % (args, len(cells)))
    elif [str(v) for v in cells[0]] != header or [[str(v) for v in r] for r in cells[1:]] != members:
        failures.append("%s: Memberships differs from memberships.csv" % args)
    # Means to two decimals, spreads below them, shares as percentages.
    profiles = book["Profiles"]
    formats = {c.number_format for row in profiles.iter_rows(min_row=3) for c in row[2:]
               if isinstance(c.value, float)}
    if "0.00" not in formats or not formats <= {"0.00", "0.0%", "General"}:
        failures.append("%s: Profiles number formats %s" % (args, formats))
    if len(profiles.conditional_formatting) == 0:
        failures.append("%s: Profiles has no colour scale" % args)
    _, summary = read_csv(os.path.join(out, "summary.csv"))
    rows = list(book["Summary"].iter_rows(min_row=4, values_only=True))
    # The workbook holds 15 significant digits, as spreadsheets show them.
    if [r[0] for r in rows] != [int(s[0]) for s in summary] or any(
            abs(r[4] - float(s[4])) > 1e-13 * abs(float(s[4])) for r, s in zip(rows, summary)):
        failures.append("%s: Summary sheet %s, summary.csv %s" % (args, rows, summary))


def render(page, png):
    profile = tempfile.mkdtemp()
    command = ["/usr/bin/chromium", "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--hide-scrollbars", "--window-size=1200,2600",
               "--enable-logging=stderr", "--v=0", "--screenshot=" + png, "file://" + page]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return done


def check_page(page, scratch, args, failures):
    text = open(page, encoding="utf-8").read()
    # Self-contained: no script, no style sheet, font or image from a file or the network.
    for pattern in (r"<script", r"<link", r"url\(", r"<img", r"@import", r"(src|href)="):
        if re.search(pattern, text, re.I):
            failures.append("%s: report.html holds %s" % (args, pattern))
    for section in ("id=\"summary\"", "id=\"report\"", "class=\"heat\""):
        if section not in text:
            failures.append("%s: report.html lacks %s" % (args, section))
    png = os.path.join(scratch, "page.png")
    done = render(page, png)
    if done.returncode != 0 or not os.path.exists(png):
        failures.append("%s: chromium failed: %s" % (args, done.stderr[-2000:]))
        return
    console = [line for line in done.stderr.splitlines() if "CONSOLE" in line]
    if console:
        failures.append("%s: console messages %s" % (args, console))
    pixels = np.asarray(Image.open(png).convert("RGB")).reshape(-1, 3)
    inked = (pixels < 200).any(axis=1).mean()
    if inked < 0.02:
        failures.append("%s: the page looks blank (%.3f inked)" % (args, inked))
    for name, colour in (("size bars", BAR), ("chart markers", MARKER)):
        if (pixels == colour).all(axis=1).sum() < 50:
            failures.append("%s: no %s in the picture" % (args, name))


def main():
    zolv = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        data_file = os.path.join(scratch, "people.csv")
        cases = write_fixture(data_file)
        runs = [
            ["kmeans", "--min-groups", "2", "--max-groups", "4", "--outlier-distance", "3"],
            ["hierarchical", "--min-groups", "2", "--max-groups", "4"],
            ["ensemble", "--min-groups", "2", "--max-groups", "3"],
        ]
        for args in runs:
            out = tempfile.mkdtemp(dir=scratch)
            subprocess.run([zolv] + args + [data_file, "--quiet", "--out", out], check=True,
                           stdout=subprocess.DEVNULL)
            check_workbook(os.path.join(out, "results.xlsx"), out, cases, args, failures)
            check_page(os.path.realpath(os.path.join(out, "report.html")), scratch, args, failures)
    finish(failures)


if __name__ == "__main__":
    main()
