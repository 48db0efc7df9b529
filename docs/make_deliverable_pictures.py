"""Draws the README's pictures of what zolv --out delivers: docs/report_page.png
(the top of report.html as Chromium shows it) and docs/results_workbook.png
(the Profiles sheet of results.xlsx, each cell with its number format and its
colour scale, as a spreadsheet shows it).

    python3 docs/make_deliverable_pictures.py build/native/cli/zolv

The data are the iris measurements with the kind of iris as a descriptor
(cases 1-50 setosa, 51-100 versicolor, 101-150 virginica; examples/README.md).
"""

import csv
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import openpyxl
from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parents[1]
KINDS = ["setosa", "versicolor", "virginica"]


def screenshot(page, png, width, height):
    profile = tempfile.mkdtemp()
    command = ["/usr/bin/chromium", "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--hide-scrollbars",
               "--window-size=%d,%d" % (width, height), "--screenshot=" + str(png),
               "file://" + str(page)]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    try:
        subprocess.run(command, check=True, capture_output=True, timeout=120)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def shown(cell):
    """A cell's value as its number format shows it."""
    value = cell.value
    if value is None:
        return ""
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        if cell.number_format == "0.0%":
            return "%.1f%%" % (value * 100)
        if cell.number_format == "0.00":
            return "%.2f" % value
        return "%g" % value
    return str(value)


def scale_colour(value, lo, hi):
    # The sheet's three-colour scale: blue (lowest), white (middle), red (highest).
    if hi <= lo:
        return "#ffffff"
    t = (value - lo) / (hi - lo) * 2 - 1
    to = (0x5B, 0x8F, 0xD6) if t < 0 else (0xE0, 0x6C, 0x5A)
    a = abs(t)
    return "#%02x%02x%02x" % tuple(round(255 + (c - 255) * a) for c in to)


def sheet_page(book, html):
    sheet = book["Profiles"]
    scaled = {}  # row -> the columns of its colour scale
    for rule in sheet.conditional_formatting:
        for cells in rule.sqref.ranges:
            scaled[cells.min_row] = (cells.min_col, cells.max_col)
    rows = []
    for r, row in enumerate(sheet.iter_rows(max_row=40, max_col=7), start=1):
        cells = []
        first, last = scaled.get(r, (0, -1))
        numbers = [c.value for c in row[first - 1:last] if isinstance(c.value, float)]
        for c, cell in enumerate(row, start=1):
            style = ""
            if first <= c <= last and isinstance(cell.value, float) and numbers:
                style = "background:%s;" % scale_colour(cell.value, min(numbers), max(numbers))
            if cell.font is not None and cell.font.b:
                style += "font-weight:bold;"
            if cell.font is not None and cell.font.i:
                style += "font-style:italic;color:#666;"
            align = "right" if isinstance(cell.value, (int, float)) else "left"
            cells.append('<td style="%stext-align:%s">%s</td>' % (style, align, shown(cell)))
        rows.append('<tr><th>%d</th>%s</tr>' % (r, "".join(cells)))
    letters = "".join("<th>%s</th>" % chr(ord("A") + i) for i in range(7))
    html.write_text(
        "<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
        "body{margin:0;font:13px 'DejaVu Sans',sans-serif}"
        "table{border-collapse:collapse;table-layout:fixed;width:760px}"
        "td,th{border:1px solid #d4d4d4;padding:2px 6px;height:20px;white-space:nowrap}"
        "th{background:#efefef;color:#555;font-weight:normal;min-width:24px}"
        "td{overflow:visible}.tabs{padding:4px 8px;background:#efefef;border-top:1px solid #ccc}"
        ".tabs span{padding:2px 10px;margin-right:4px}.tabs .on{background:#fff;font-weight:bold}"
        "</style></head><body><table><col style='width:30px'><col style='width:150px'>"
        "<col style='width:90px'><col span='5' style='width:96px'>"
        "<tr><th></th>%s</tr>%s</table><div class='tabs'>%s</div>"
        "</body></html>" % (letters, "".join(rows), "".join(
            "<span class='%s'>%s</span>" % ("on" if name == "Profiles" else "", name)
            for name in book.sheetnames)), encoding="utf-8")


def main():
    zolv = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        with open(ROOT / "examples" / "iris.csv") as f, open(scratch / "iris.csv", "w") as g:
            rows = list(csv.reader(f))
            g.write(",".join(rows[0] + ["kind"]) + "\n")
            for row in rows[1:]:
                g.write(",".join(row + [KINDS[(int(row[0]) - 1) // 50]]) + "\n")
        subprocess.run([zolv, "kmeans", "iris.csv", "--vars",
                        "sepal_length,sepal_width,petal_length,petal_width", "--min-groups", "2",
                        "--max-groups", "5", "--seed", "7", "--quiet", "--out", "out"],
                       cwd=scratch, check=True, stdout=subprocess.DEVNULL)
        out = scratch / "out"
        screenshot(os.path.realpath(out / "report.html"), scratch / "page.png", 1100, 1700)
        Image.open(scratch / "page.png").convert("RGB").resize((770, 1190), Image.LANCZOS).save(
            ROOT / "docs" / "report_page.png", optimize=True)
        sheet_page(openpyxl.load_workbook(out / "results.xlsx"), scratch / "sheet.html")
        screenshot(scratch / "sheet.html", scratch / "sheet.png", 760, 560)
        Image.open(scratch / "sheet.png").convert("RGB").save(ROOT / "docs" / "results_workbook.png",
                                                             optimize=True)


if __name__ == "__main__":
    main()
