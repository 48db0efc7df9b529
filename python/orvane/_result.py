"""The results of one estimation."""

import numpy as np

from . import _core

from . import _core
from . import _input as check


def nearest_groups(cases, means, sizes, k, name="X"):
    """The 0-based group of every case of cases (checked Cases) under group
    means k x V with their sizes: the nearest usable mean (a group with members
    and finite means), ties to the lowest group, -1 where no group is usable.
    ValueError for a case whose distance cannot be represented."""
    groups, too_far = _core.nearest_groups(cases.values, means,
                                           np.asarray(sizes, dtype=np.int64))
    if too_far >= 0:
        raise ValueError(f"{name}: {cases.row_text(too_far)} lies too far from the means of the "
                         f"{k}-group solution for its distance to be represented (a value too "
                         "large?)")
    return groups


class Solution:
    """One solution: k groups.

    memberships   N int32, the 0-based group of every case, -1 for a case left
                  unassigned (an outlier of the k-means engine);
    means         k x V float64, row g the means of group g;
    sizes         k int64, the number of cases in each group;
    reproducibility  the agreement the engine ranked the solution by, or None:
                  k-means, the kept replication's average agreement with the
                  others, 1.0 when every other replication found the same
                  solution (None with one replication); ensemble, the consensus
                  reproducibility in the first clustering step;
    scores        k-means: every replication's average agreement with the
                  others (R), or None. These are the agreements themselves; the
                  report's ranking adds a tiny tie-breaking draw to each, so its
                  figures can differ from these in the last digits;
    pairwise      k-means: R x R agreements of the replications (1 on the
                  diagonal), or None;
    replication   k-means: the 0-based replication kept;
    tree_memberships  hierarchical: N int32, the 0-based cluster of every case
                  in the plain cut of the tree at k clusters (the clusters as
                  merged, numbered by their earliest case, before the
                  nearest-mean assignment that memberships shows), what
                  scipy's fcluster gives; None for the other engines.
    """

    def __init__(self, k, means, memberships, reproducibility=None, scores=None,
                 pairwise=None, replication=None, tree_memberships=None):
        self.k = k
        self.means = means
        self.memberships = memberships
        assigned = memberships[memberships >= 0]
        self.sizes = np.bincount(assigned, minlength=k).astype(np.int64)
        self.reproducibility = reproducibility
        self.scores = scores
        self.pairwise = pairwise
        self.replication = replication
        self.tree_memberships = tree_memberships
        # A DataFrame's coding (levels and means), applied to the data predict takes.
        self.coding = None

    def predict(self, X):
        """The group of every case of X (a 2-D array or a DataFrame with the
        variables in the order analysed; a DataFrame's categorical columns are
        coded with the levels, and its NaNs filled with the means, of the
        estimation): the nearest mean by the engines'
        Euclidean distance, ties to the lowest group, groups without members
        skipped, as zolv assign does. -1 only when no group has members.
        ValueError for a case so far away that its distance cannot be
        represented."""
        # A gap is filled in with the estimation's means under missing="mean",
        # else refused: every row of X gets a group.
        rule = "mean" if self.coding is not None and self.coding.missing == "mean" else "refuse"
        cases = check.cases(X, min_cases=1, coding=self.coding, missing=rule)
        if cases.values.shape[1] != self.means.shape[1]:
            raise ValueError(f"X has {cases.values.shape[1]} variables, but the solution has "
                             f"means for {self.means.shape[1]}")
        return nearest_groups(cases, self.means, self.sizes, self.k)

    def __repr__(self):
        return f"<orvane.Solution k={self.k} sizes={self.sizes.tolist()}>"


class Result:
    """What an estimation leaves: the report and a Solution for every number of
    groups that has one.

    engine        "kmeans", "hierarchical" or "ensemble";
    report        the analysis report, as the engine wrote it;
    labels        the variable labels; case_numbers the N case numbers (int32,
                  1..N); case_index the case labels, a DataFrame's own index
                  of the cases analysed (None for an array); coding how a
                  DataFrame's columns became the variables;
    data          the N x V values analysed;
    solutions     {k: Solution}, ascending k; result[k] is solutions[k];
    seed          k-means: the seed the estimation drew from;
    merges        hierarchical: the N - 1 merges down to one cluster, in scipy's
                  linkage format ((N - 1) x 4: the two cluster ids, cases 0..N-1
                  and the cluster of merge i N + i, the distance, the new size),
                  computed when first read; None for the other engines;
    ensemble      ensemble: N x S int32, every case's 0-based group in each
                  ensemble solution; ensemble_groups the S numbers of groups.
    """

    def __init__(self, engine, report, cases, solutions, seed=None, merges=None, ensemble=None,
                 ensemble_groups=None):
        self.engine = engine
        self.report = report
        self.labels = list(cases.labels)
        self.case_numbers = cases.case_numbers
        # The case labels: the DataFrame's own index (of the cases analysed), or None.
        self.case_index = cases.index
        self.coding = cases.coding
        self.data = cases.values
        self.solutions = {s.k: s for s in solutions}
        for s in solutions:
            s.coding = cases.coding
        self.seed = seed
        self._merges = merges
        self.ensemble = ensemble
        self.ensemble_groups = ensemble_groups
        # What the deliverables show: the parameters by name, and for k-means
        # every replication and the per-k figures of the summary.
        self._parameters = []
        self._replications = []
        self._figures = {}

    def __getstate__(self):
        # A pickled result carries its merges, not the engine that computes them.
        state = self.__dict__.copy()
        state["_merges"] = self.merges
        return state

    @property
    def merges(self):
        if callable(self._merges):
            self._merges = self._merges()
        return self._merges

    @property
    def ks(self):
        """The numbers of groups that have a solution, ascending."""
        return list(self.solutions)

    def __getitem__(self, k):
        try:
            return self.solutions[k]
        except KeyError:
            raise KeyError(f"no solution for {k} groups; the solutions are for "
                           f"{self.ks}") from None

    def __repr__(self):
        return f"<orvane.Result {self.engine} k={self.ks} cases={len(self.case_numbers)}>"

    def to_frame(self, what="memberships"):
        """The results as a pandas DataFrame:

        "memberships"  index the case labels (a DataFrame's own index, else the
                       case numbers 1..N as "case"), one column per k ("k2",
                       "k3", ...), the 0-based groups, -1 unassigned;
        "means"        index (k, group), group 0-based, a "size" column, then
                       one column per variable;
        "ensemble"     index the case labels, one column per ensemble solution
                       ("s1:<groups>", ...), the 0-based groups.
        """
        import pandas as pd

        index = (self.case_index if getattr(self, "case_index", None) is not None
                 else pd.Index(self.case_numbers, name="case"))
        if what == "memberships":
            return pd.DataFrame({f"k{k}": s.memberships for k, s in self.solutions.items()},
                                index=index)
        if what == "means":
            rows = [(k, g) for k, s in self.solutions.items() for g in range(k)]
            frame = pd.DataFrame(
                np.vstack([s.means for s in self.solutions.values()]) if rows
                else np.empty((0, len(self.labels))),
                columns=self.labels,
                index=pd.MultiIndex.from_tuples(rows, names=["k", "group"]))
            frame.insert(0, "size", np.concatenate([s.sizes for s in self.solutions.values()])
                         if rows else np.empty(0, dtype=np.int64))
            return frame
        if what == "ensemble":
            if self.ensemble is None:
                raise ValueError("only an ensemble estimation has a stored ensemble")
            columns = [f"s{s + 1}:{g}" for s, g in enumerate(self.ensemble_groups)]
            return pd.DataFrame(self.ensemble, columns=columns, index=index)
        raise ValueError(f"what {what!r}: must be 'memberships', 'means' or 'ensemble'")

    # What an analyst receives: profiles, tests, replications, workbook, page.

    def _columns(self, data):
        """The profile columns: the variables analysed, then data's other columns
        (numbers as numbers, anything else as categories of its text)."""
        columns = [(label, np.ascontiguousarray(self.data[:, v], dtype=np.float64), None, None)
                   for v, label in enumerate(self.labels)]
        if data is None:
            return columns
        import pandas as pd

        frame = data if isinstance(data, pd.DataFrame) else pd.DataFrame(data)
        index = getattr(self, "case_index", None)
        if (len(frame) != len(self.case_numbers) and index is not None
                and frame.index.is_unique and index.isin(frame.index).all()):
            frame = frame.loc[index]  # the data of the cases analysed (missing="drop")
        if len(frame) != len(self.case_numbers):
            raise ValueError(f"data has {len(frame)} rows; the result has "
                             f"{len(self.case_numbers)} cases")
        for name in frame.columns:
            if str(name) in self.labels:
                continue
            column = frame[name]
            if pd.api.types.is_bool_dtype(column) or not pd.api.types.is_numeric_dtype(column):
                texts = ["" if pd.isna(v) else str(v) for v in column]
                levels = sorted(set(t for t in texts if t))
                try:
                    levels.sort(key=float)
                except ValueError:
                    pass
                index = {level: i for i, level in enumerate(levels)}
                codes = np.array([index[t] if t else -1 for t in texts], dtype=np.int32)
                columns.append((str(name), None, codes, levels))
            else:
                columns.append((str(name), column.to_numpy(dtype=np.float64, na_value=np.nan),
                                None, None))
        return columns

    def _profile_tables(self, k, data):
        solution = self[k]
        return _core.profiles([{"k": k, "means": solution.means,
                                "memberships": solution.memberships}], self._columns(data))

    def profile(self, k, data=None):
        """The segment profile of the k-group solution as a DataFrame, the rows of
        zolv's profiles.csv: groups, segment (1-based, or "all": every case,
        assigned or not), variable, level, count, share, mean, sd (divisor
        n - 1). Every variable analysed appears on the scale it was given; data
        (a DataFrame or a mapping of columns, one row per case in order) adds
        descriptors: numeric columns by their mean and sd (missing values left
        out), others by the count and share of each level."""
        import pandas as pd

        rows, _ = self._profile_tables(k, data)
        frame = pd.DataFrame(rows, columns=["groups", "segment", "variable", "level", "count",
                                            "share", "mean", "sd"])
        frame["segment"] = [s if s > 0 else "all" for s in frame["segment"]]
        return frame

    def tests(self, k, data=None):
        """The tests of the k-group profile as a DataFrame, the rows of zolv's
        profile_tests.csv: groups, variable, test ("anova": one-way F across the
        segments, df1 and df2; "chi-square": Pearson's, without continuity
        correction, df1), statistic, df1, df2, p; NaN where undefined."""
        import pandas as pd

        _, tests = self._profile_tables(k, data)
        return pd.DataFrame(tests, columns=["groups", "variable", "test", "statistic", "df1",
                                            "df2", "p"])

    def replications(self):
        """Every replication of every number of groups as a DataFrame, the rows of
        zolv's replications.csv: groups, replication (1-based), start,
        iterations, capped (stopped at the iteration cap without converging),
        within_ss (on the data as analysed), score (its average agreement with
        the others, NaN with one replication), kept. k-means: its replications;
        ensemble: the first consensus step's, with iterations and capped None."""
        import pandas as pd

        if self.engine == "hierarchical":
            raise ValueError("a hierarchical estimation has no replications")
        frame = pd.DataFrame(self._replications,
                             columns=["groups", "replication", "start", "iterations", "capped",
                                      "within_ss", "score", "kept"])
        frame["score"] = frame["score"].astype(float)
        return frame

    def _deliverable(self, data):
        solutions = []
        for k, s in self.solutions.items():
            entry = {"k": k, "means": s.means, "memberships": s.memberships,
                     "reproducibility": s.reproducibility}
            entry.update(self._figures.get(k, {}))
            solutions.append(entry)
        return {"engine": self.engine, "data_file": "(Python data)",
                "cases_used": len(self.case_numbers), "cases_dropped": 0,
                "preparation": "none (the values as given)",
                "parameters": [(name, str(value)) for name, value in self._parameters],
                "labels": self.labels,
                "id_name": str(self.case_index.name) if getattr(self, "case_index", None) is not None
                and self.case_index.name is not None else "case",
                "case_labels": [str(c) for c in (self.case_index if getattr(self, "case_index", None)
                                                 is not None else self.case_numbers)],
                "values": np.ascontiguousarray(self.data, dtype=np.float64),
                "seed": int(self.seed or 1), "solutions": solutions,
                "columns": self._columns(data),
                "replications": self._replications,
                "merges": self.merges if self.engine == "hierarchical" else None,
                "report": self.report}

    def to_excel(self, path, data=None):
        """Writes the workbook zolv writes as results.xlsx (data adds descriptors
        to its profiles, as for profile)."""
        content = _core.workbook(self._deliverable(data))
        with open(path, "wb") as f:
            f.write(content)

    def to_html(self, path, data=None):
        """Writes the page zolv writes as report.html (data as for profile)."""
        content = _core.page(self._deliverable(data))
        with open(path, "w", encoding="utf-8") as f:
            f.write(content)
