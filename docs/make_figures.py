"""Draws docs/iris_kmeans.png, the figure of the README's Python section
(or the file named as the first argument).

    PYTHONPATH=build/native/python python3 docs/make_figures.py
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import pandas as pd  # noqa: E402

import orvane  # noqa: E402
import orvane.plot  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[1]

data = pd.read_csv(ROOT / "examples" / "iris.csv", index_col="case")
result = orvane.kmeans(data, min_groups=2, max_groups=5, replications=10, seed=7)

figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4.2))
orvane.plot.reproducibility(result, ax=left)
orvane.plot.profiles(result, 3, ax=right)
figure.tight_layout()
figure.savefig(sys.argv[1] if len(sys.argv) > 1 else ROOT / "docs" / "iris_kmeans.png", dpi=90)
