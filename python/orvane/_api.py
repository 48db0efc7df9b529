"""orvane.kmeans, orvane.hierarchical and orvane.ensemble."""

import warnings

import numpy as np

from . import _core
from . import _input as check
from ._result import Result, Solution


KEEP_RULES = ("reproducible", "lowest-ss")


def _replication_figures(raw):
    """The k-means replications of raw solutions: the rows of result.replications()
    and, per k, the figures the summary shows."""
    rows, figures = [], {}
    for s in raw:
        for r, (start, iterations, capped, within_ss, score, kept) in enumerate(
                s.get("replications", []), start=1):
            rows.append((s["k"], r, start, iterations, capped, within_ss, score, kept))
        if "agreeing" in s:  # k-means: the figures of the summary
            figures[s["k"]] = {"agreeing": s["agreeing"], "replication_count": len(s["replications"]),
                               "lowest_within_ss": s["lowest_within_ss"],
                               "identical": s["identical"]}
    return rows, figures


def _solutions(raw):
    solutions = []
    for s in raw:
        scores = s.get("scores")
        chosen = s.get("chosen")
        reproducibility = s.get("reproducibility")
        if scores is not None:
            reproducibility = float(scores[chosen])
        solutions.append(Solution(s["k"], s["means"], s["memberships"], reproducibility,
                                  scores, s.get("pairwise"), chosen, s.get("tree_memberships")))
    return solutions


def _threads(threads):
    # None and 0: every core; 1: the calling thread only.
    return 0 if threads is None else check.whole("threads", threads, 0)


def _callback(on_message):
    if on_message is not None and not callable(on_message):
        raise TypeError(f"on_message must be callable as on_message(text, fraction), "
                        f"not {on_message!r}")
    return on_message


def kmeans(X, min_groups=2, max_groups=6, replications=10, iterations=100, min_group_size=1,
           outlier_distance=0.0, start="distance", seed=1, sorted_deviations=False,
           tabulate_all=False, user_starts=None, user_means=None, threads=None, on_message=None,
           keep="reproducible", categorical=None, missing="refuse"):
    """k-means for every number of groups from min_groups to max_groups.

    Each number of groups gets `replications` runs of at most `iterations`
    passes from the starting points `start` ("distance", "hierarchical",
    "density", "mixed", "random", "user-case" with user_starts, "user-means"
    with user_means); the replication that agrees best with the others and has
    no group below min_group_size is kept. outlier_distance 0 assigns every
    case; D >= 1 leaves unassigned a case whose squared distance to its group
    mean exceeds D times the mean square. seed 0 takes a seed from the clock.

    keep: which replication each k keeps, "reproducible" (the engine's rule) or
    "lowest-ss" (the lowest within-group sum of squares among those with
    min_group_size, relabelled after the solution with a group fewer), as
    zolv's --keep; the report shows the engine's choice either way.
    result.replications() lists every replication. Replications that stop at
    the iteration cap and numbers of groups where no replication reaches
    min_group_size are warned of (RuntimeWarning).

    user_starts: every case's starting group for each k, as {k: N 0-based
    groups} or an N x (max_groups - min_groups + 1) array; -1 leaves the case
    out of that start. user_means: {k: k x V means} for every k.

    X: a 2-D array or a pandas DataFrame (see the package's help); its index
    gives the case labels that to_frame() shows. categorical: DataFrame
    columns coded as one 0/1 indicator per level, named VAR=LEVEL, where they
    stood (a pandas categorical column is coded so without being named);
    missing: a NaN is refused ("refuse"), its case left out ("drop"), or
    filled in with its variable's mean over the cases that have it ("mean"),
    as zolv's --categorical and --missing. threads:
    the worker threads, None or 0 every core, 1 the calling thread only (the
    results are the same). Report pieces go to on_message(text, fraction) as
    they are written. Returns a
    Result; raises EngineError when the engine fails, KeyboardInterrupt when
    on_message raised it or Ctrl-C was pressed.
    """
    cases = check.cases(X, categorical=categorical, missing=missing)
    lo, hi = check.group_range(min_groups, max_groups)
    replications = check.whole("replications", replications, 1)
    iterations = check.whole("iterations", iterations, 1)
    work = iterations * replications * (hi - lo + 1)
    if work > check.INT32_MAX:
        raise ValueError(f"iterations x replications x (number of group counts) is {work}, above "
                         f"the limit of {check.INT32_MAX}")
    min_group_size = check.whole("min_group_size", min_group_size, 0)
    distance = check.outlier_distance(outlier_distance)
    start_code = check.choice("start", start, check.STARTS)
    seed = check.whole("seed", seed)
    if keep not in KEEP_RULES:
        raise ValueError(f"keep {keep!r}: must be 'reproducible' or 'lowest-ss'")
    ks = list(range(lo, hi + 1))
    if (start == "user-case") != (user_starts is not None):
        raise ValueError("start='user-case' and user_starts go together: give both or neither")
    if (start == "user-means") != (user_means is not None):
        raise ValueError("start='user-means' and user_means go together: give both or neither")
    starts = None
    if user_starts is not None:
        # The engine takes 1-based groups with 0 for a case left out.
        starts = check.memberships_table("user_starts", user_starts, len(cases.case_numbers), ks,
                                         allow_unassigned=True) + 1
    means = None
    if user_means is not None:
        means = _user_means(user_means, ks, cases)
    raw = _core.kmeans(cases.values, cases.case_numbers, cases.labels, min_groups=lo,
                       max_groups=hi, replications=replications, iterations=iterations,
                       min_group_size=min_group_size, outlier_distance=distance,
                       start=start_code, seed=seed,
                       sorted_deviations=check.flag("sorted_deviations", sorted_deviations),
                       tabulate_all=check.flag("tabulate_all", tabulate_all),
                       user_starts=starts, user_means=means, threads=_threads(threads),
                       on_message=_callback(on_message), keep_lowest_ss=keep == "lowest-ss")
    for warning in raw["warnings"]:
        warnings.warn(warning.replace("warning: ", "", 1), RuntimeWarning, stacklevel=2)
    result = Result("kmeans", raw["report"], cases, _solutions(raw["solutions"]), seed=raw["seed"])
    result._replications, result._figures = _replication_figures(raw["solutions"])
    result._parameters = [("min_groups", lo), ("max_groups", hi), ("replications", replications),
                          ("iterations", iterations), ("min_group_size", min_group_size),
                          ("outlier_distance", distance), ("start", start), ("keep", keep),
                          ("seed", seed), ("seed used", raw["seed"])]
    return result


def _user_means(user_means, ks, cases):
    if not isinstance(user_means, dict):
        raise TypeError("user_means must be a dict {k: k x V array of group means}")
    extra = [k for k in user_means if k not in ks]
    if extra:
        raise ValueError(f"user_means has an entry for k={extra[0]!r}, outside the groups "
                         f"estimated ({ks[0]} to {ks[-1]})")
    means = []
    n_variables = len(cases.labels)
    for k in ks:
        if k not in user_means:
            raise ValueError(f"user_means has no means for k={k}; give them for every k in "
                             f"{ks[0]}..{ks[-1]}")
        m = np.asarray(user_means[k], dtype=np.float64)
        if m.shape != (k, n_variables):
            raise ValueError(f"user_means[{k}] must be {k} x {n_variables} (one row per group); "
                             f"got shape {m.shape}")
        if not np.all(np.isfinite(m)):
            raise ValueError(f"user_means[{k}] holds a value that is not a finite number")
        means.append(np.ascontiguousarray(m))
    return means


def hierarchical(X, min_groups=2, max_groups=6, linkage="average", sorted_deviations=False,
                 tabulate_all=False, threads=None, on_message=None, categorical=None,
                 missing="refuse"):
    """Agglomerative clustering with "single", "average" (the distance between the
    group means; "centroid" is the same), "complete" or "ward" linkage, cut at
    every number of groups from min_groups to max_groups.

    X, categorical, missing, threads, on_message and the exceptions as for kmeans. The Result also
    holds the merges in scipy's linkage format.
    """
    cases = check.cases(X, categorical=categorical, missing=missing)
    lo, hi = check.group_range(min_groups, max_groups)
    raw = _core.hierarchical(cases.values, cases.case_numbers, cases.labels, min_groups=lo,
                             max_groups=hi,
                             linkage=check.choice("linkage", linkage, check.LINKAGES),
                             sorted_deviations=check.flag("sorted_deviations", sorted_deviations),
                             tabulate_all=check.flag("tabulate_all", tabulate_all),
                             threads=_threads(threads), on_message=_callback(on_message))
    result = Result("hierarchical", raw["report"], cases, _solutions(raw["solutions"]),
                    merges=raw.get("merges"))
    result._parameters = [("min_groups", lo), ("max_groups", hi), ("linkage", linkage)]
    return result


def _runs(name, runs, table, kind):
    if runs is None:
        return []
    out = []
    for run in runs:
        try:
            k, what = run
        except (TypeError, ValueError):
            raise ValueError(f"{name}: every run is a pair (k, name); got {run!r}") from None
        out.append((kind, check.whole(f"{name} k", k, 1, check.GROUPS_LIMIT),
                    check.choice(f"{name} {'start' if kind == 0 else 'linkage'}", what, table)))
    return out


def _custom_ensemble(value, n_cases):
    """(the S numbers of groups, an N x S array of 1-based groups) from an N x S
    array of 0-based groups, or from a pair (that array, the numbers of groups);
    without them each solution has its largest group + 1 groups."""
    groups = None
    if isinstance(value, tuple):
        if len(value) != 2:
            raise ValueError("custom_ensemble is an N x S array of groups, or a pair (that array, "
                             "the S numbers of groups)")
        value, groups = value
    table = np.asarray(value.to_numpy() if hasattr(value, "to_numpy") else value)
    if table.ndim != 2 or table.shape[0] != n_cases or table.shape[1] == 0:
        raise ValueError(f"custom_ensemble must be {n_cases} x S (one row per case, one column "
                         f"per ensemble solution); got shape {table.shape}")
    table = check.whole_numbers("custom_ensemble", table)
    if groups is None:
        groups = [int(g) + 1 for g in table.max(axis=0)]
    elif len(groups) != table.shape[1]:
        raise ValueError(f"custom_ensemble has {table.shape[1]} solutions but {len(groups)} "
                         "numbers of groups")
    groups = [check.whole("custom_ensemble groups", g, 1, check.GROUPS_LIMIT) for g in groups]
    for s, g in enumerate(groups):
        bad = (table[:, s] < 0) | (table[:, s] >= g)
        if bad.any():
            row = int(np.argmax(bad))
            raise ValueError(f"custom_ensemble: case row {row} is in group {table[row, s]} of "
                             f"solution {s}, which has {g} groups (0..{g - 1})")
    return groups, (table + 1).astype(np.int32)


def ensemble(X, min_groups=2, max_groups=6, seed=1, sorted_deviations=False, tabulate_all=False,
             kmeans_runs=None, hierarchical_runs=None, custom_ensemble=None, threads=None,
             on_message=None, categorical=None, missing="refuse"):
    """Consensus clustering over an ensemble of base solutions, for every number
    of groups from min_groups (at least 2) to max_groups.

    The ensemble is built from base runs, kmeans_runs [(k, start)] with start
    "distance", "hierarchical" or "density" followed by hierarchical_runs
    [(k, linkage)] with linkage "single", "average" (the mean distance between the
    members of two groups), "complete" or "ward", in that order; or it is given as custom_ensemble, an N x S
    array of every case's 0-based group in each solution (the numbers of groups
    taken as each column's largest group + 1, or given as a pair (array,
    groups)). seed 0 takes a seed from the clock.

    X, categorical, missing, threads, on_message and the exceptions as for kmeans. The Result also
    holds the stored ensemble.
    """
    cases = check.cases(X, categorical=categorical, missing=missing)
    lo, hi = check.group_range(min_groups, max_groups)
    if lo < 2:
        raise ValueError(f"min_groups {lo}: a consensus solution needs at least 2 groups")
    runs = (_runs("kmeans_runs", kmeans_runs, check.RUN_STARTS, 0)
            + _runs("hierarchical_runs", hierarchical_runs, check.RUN_LINKAGES, 1))
    if not runs and custom_ensemble is None:
        raise ValueError("ensemble needs base runs (kmeans_runs=[(k, start)], "
                         "hierarchical_runs=[(k, linkage)]) or custom_ensemble")
    if runs and custom_ensemble is not None:
        raise ValueError("custom_ensemble replaces the base runs: give one or the other")
    custom = None
    if custom_ensemble is not None:
        custom = _custom_ensemble(custom_ensemble, len(cases.case_numbers))
    raw = _core.ensemble(cases.values, cases.case_numbers, cases.labels, min_groups=lo,
                         max_groups=hi, seed=check.whole("seed", seed),
                         sorted_deviations=check.flag("sorted_deviations", sorted_deviations),
                         tabulate_all=check.flag("tabulate_all", tabulate_all), runs=runs,
                         custom=custom, threads=_threads(threads),
                         on_message=_callback(on_message))
    result = Result("ensemble", raw["report"], cases, _solutions(raw["solutions"]),
                    ensemble=raw["ensemble"], ensemble_groups=list(raw["ensemble_groups"]))
    result._replications, _ = _replication_figures(raw["solutions"])
    result._parameters = [("min_groups", lo), ("max_groups", hi), ("seed", seed),
                          ("runs", "custom" if custom is not None else repr(runs))]
    return result
