"""Plots of orvane results with matplotlib; every function returns its Axes.

    reproducibility(result)   reproducibility and within-group error by k
    profiles(result, k)       the standardised group means, one line (or bar
                              group) per group
    split(result, k)          how the groups of the k - 1 solution spread over
                              those of the k solution
    dendrogram(result)        the hierarchical merges, with scipy

Each takes ax=None (a new figure) or the Axes to draw on.
"""

import numpy as np


def _axes(ax):
    if ax is not None:
        return ax
    import matplotlib.pyplot as plt
    return plt.subplots()[1]


def _solution(result, k):
    return result[k]


def within_group_error(result, k):
    """The sum, over the cases assigned in the k-group solution, of the squared
    distance to their group's mean."""
    s = result[k]
    assigned = s.memberships >= 0
    diff = result.data[assigned] - s.means[s.memberships[assigned]]
    return float(np.sum(diff * diff))


def reproducibility(result, ax=None):
    """Reproducibility (percent, left axis; where the engine has one) and
    within-group error (right axis, ax.right_ax) by number of groups."""
    ax = _axes(ax)
    ks = result.ks
    rated = [k for k in ks if result[k].reproducibility is not None]
    if rated:
        ax.plot(rated, [100 * result[k].reproducibility for k in rated], "o-", color="C0",
                label="reproducibility")
        ax.set_ylabel("reproducibility (%)", color="C0")
    else:
        ax.set_yticks([])
    right = ax.twinx()
    right.plot(ks, [within_group_error(result, k) for k in ks], "s--", color="C1",
               label="within-group error")
    right.set_ylabel("within-group sum of squares", color="C1")
    ax.right_ax = right
    ax.set_xlabel("number of groups")
    ax.set_xticks(ks)
    ax.set_title(f"{result.engine}: solutions by number of groups")
    return ax


def profiles(result, k, ax=None, kind="line"):
    """The k group means standardised by variable (the difference from the mean
    of all cases, in standard deviations of all cases; a constant variable
    shows 0): one line per group, or with kind="bar" one group of bars per
    group."""
    ax = _axes(ax)
    s = _solution(result, k)
    centre = result.data.mean(axis=0)
    spread = result.data.std(axis=0, ddof=1)
    z = np.divide(s.means - centre, spread, out=np.zeros_like(s.means), where=spread > 0)
    x = np.arange(len(result.labels))
    for g in range(k):
        label = f"group {g} ({s.sizes[g]} cases)"
        if kind == "line":
            ax.plot(x, z[g], "o-", label=label)
        elif kind == "bar":
            width = 0.8 / k
            ax.bar(x - 0.4 + width * (g + 0.5), z[g], width, label=label)
        else:
            raise ValueError(f"kind {kind!r}: must be 'line' or 'bar'")
    ax.axhline(0.0, color="grey", linewidth=0.8)
    ax.set_xticks(x)
    ax.set_xticklabels(result.labels, rotation=30, ha="right")
    ax.set_ylabel("standardised mean")
    ax.set_title(f"Profiles of the {k} groups")
    ax.legend(fontsize="small")
    return ax


def split(result, k, ax=None):
    """The tabulation of the k - 1 against the k solution as stacked bars: one
    bar per group of the k - 1 solution, divided into the groups of the k
    solution that its cases went to (unassigned cases form a group of their
    own on either side when there are any)."""
    ax = _axes(ax)
    before, after = _solution(result, k - 1).memberships, _solution(result, k).memberships
    rows = (["unassigned"] if (before < 0).any() else []) + [str(g) for g in range(k - 1)]
    columns = (["unassigned"] if (after < 0).any() else []) + [str(g) for g in range(k)]
    row_of = before + (1 if rows[0] == "unassigned" else 0)
    column_of = after + (1 if columns[0] == "unassigned" else 0)
    table = np.zeros((len(rows), len(columns)), dtype=np.int64)
    np.add.at(table, (row_of, column_of), 1)
    bottom = np.zeros(len(rows))
    x = np.arange(len(rows))
    for c, name in enumerate(columns):
        ax.bar(x, table[:, c], bottom=bottom, label=f"{k}-group solution: {name}")
        bottom += table[:, c]
    ax.set_xticks(x)
    ax.set_xticklabels(rows)
    ax.set_xlabel(f"group in the {k - 1}-group solution")
    ax.set_ylabel("cases")
    ax.set_title(f"From {k - 1} to {k} groups")
    ax.legend(fontsize="small")
    return ax


def dendrogram(result, ax=None, k=None, **kwargs):
    """The merges of a hierarchical result drawn by scipy's dendrogram, the
    leaves labelled by case number. With k, the links below the k-group cut
    are coloured by group. Further keyword arguments go to scipy's dendrogram
    (truncate_mode="lastp", p=30 for many cases, for example)."""
    from scipy.cluster.hierarchy import dendrogram as draw

    if result.merges is None:
        raise ValueError(f"a dendrogram needs the merges of a hierarchical result, not a "
                         f"{result.engine} result")
    ax = _axes(ax)
    kwargs.setdefault("labels", [str(c) for c in result.case_numbers])
    if k is not None:
        n = len(result.case_numbers)
        if not 2 <= k <= n:
            raise ValueError(f"k {k}: must be in 2..{n}")
        kwargs.setdefault("color_threshold", result.merges[n - k, 2])
    else:
        kwargs.setdefault("color_threshold", 0)
    draw(result.merges, ax=ax, **kwargs)
    ax.set_ylabel("merge distance")
    ax.set_title("Merges")
    return ax
