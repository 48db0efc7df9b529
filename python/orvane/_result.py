"""The results of one estimation."""

import numpy as np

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

    def predict(self, X):
        """The group of every case of X (a 2-D array or a DataFrame with the
        variables in the order analysed): the nearest mean by the engines'
        Euclidean distance, ties to the lowest group, groups without members
        skipped, as zolv assign does. -1 only when no group has members.
        ValueError for a case so far away that its distance cannot be
        represented."""
        cases = check.cases(X, min_cases=1)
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
    labels        the variable labels; case_numbers the N case numbers (int32);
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
        self.data = cases.values
        self.solutions = {s.k: s for s in solutions}
        self.seed = seed
        self._merges = merges
        self.ensemble = ensemble
        self.ensemble_groups = ensemble_groups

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

        "memberships"  index the case numbers ("case"), one column per k ("k2",
                       "k3", ...), the 0-based groups, -1 unassigned;
        "means"        index (k, group), group 0-based, a "size" column, then
                       one column per variable;
        "ensemble"     index the case numbers, one column per ensemble solution
                       ("s1:<groups>", ...), the 0-based groups.
        """
        import pandas as pd

        index = pd.Index(self.case_numbers, name="case")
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
