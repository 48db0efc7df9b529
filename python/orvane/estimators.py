"""scikit-learn-style estimators around the three engines.

Each one fits a single number of groups, n_groups, and keeps the whole
orvane Result as result_ (with the report). Parameters are those of
orvane.kmeans, orvane.hierarchical and orvane.ensemble.
"""

from sklearn.base import BaseEstimator, ClusterMixin
from sklearn.utils.validation import check_is_fitted

from . import _input as check
from ._api import ensemble, hierarchical, kmeans
from ._result import nearest_groups

_SKIPPED_CHECKS = {
    "check_dtype_object": "a value that is not a number raises ValueError naming its row and "
                          "column, as for every bad value, not numpy's TypeError",
}


class _Segmentation(ClusterMixin, BaseEstimator):
    """What the three share: fitting one solution and keeping its figures."""

    def _more_tags(self):
        return {"_xfail_checks": _SKIPPED_CHECKS}

    def _fit_result(self, X, estimate):
        self._check_feature_names(X, reset=True)
        cases = check.cases(X)
        self._check_n_features(cases.values, reset=True)
        n = len(cases.case_numbers)
        if check.whole("n_groups", self.n_groups, 1, check.GROUPS_LIMIT) > n:
            raise ValueError(f"n_groups {self.n_groups} is more than the {n} cases in X")
        result = estimate(cases.frame_or_values())
        solution = result[self.n_groups]
        self.result_ = result
        self.labels_ = solution.memberships
        self.cluster_centers_ = solution.means
        self.reproducibility_ = solution.reproducibility
        self._group_sizes = solution.sizes
        return self


class _NearestMean:
    def predict(self, X):
        """The nearest of cluster_centers_ for every case of X: the engines'
        Euclidean distance, ties to the lowest group, a group left without
        members skipped (the rule of zolv assign). Every case gets a group,
        also where an outlier distance left fitted cases unassigned; a case
        too far away for its distance to be represented raises ValueError."""
        check_is_fitted(self)
        self._check_feature_names(X, reset=False)
        cases = check.cases(X, min_cases=1)
        self._check_n_features(cases.values, reset=False)
        return nearest_groups(cases, self.cluster_centers_, self._group_sizes, self.n_groups)


class KMeansSegmentation(_NearestMean, _Segmentation):
    """k-means for n_groups groups with replications ranked by their agreement.

    Attributes: labels_ (0-based groups, -1 for a case an outlier distance
    left unassigned), cluster_centers_, reproducibility_ (the kept
    replication's average agreement with the others; None with one
    replication), result_ (the orvane Result, with the report).
    """

    def __init__(self, n_groups=3, replications=10, iterations=100, min_group_size=1,
                 outlier_distance=0.0, start="distance", seed=1, threads=None):
        self.n_groups = n_groups
        self.replications = replications
        self.iterations = iterations
        self.min_group_size = min_group_size
        self.outlier_distance = outlier_distance
        self.start = start
        self.seed = seed
        self.threads = threads

    def fit(self, X, y=None):
        return self._fit_result(X, lambda data: kmeans(
            data, self.n_groups, self.n_groups, self.replications, self.iterations,
            self.min_group_size, self.outlier_distance, self.start, self.seed,
            threads=self.threads))


class HierarchicalSegmentation(_NearestMean, _Segmentation):
    """Agglomerative clustering cut at n_groups groups.

    Attributes: labels_, cluster_centers_ (the group means; every case is in
    the group of its nearest mean), merges_ (the whole merge sequence in
    scipy's linkage format, computed when first read), result_.
    reproducibility_ is None.
    """

    def __init__(self, n_groups=3, linkage="average", threads=None):
        self.n_groups = n_groups
        self.linkage = linkage
        self.threads = threads

    def fit(self, X, y=None):
        return self._fit_result(X, lambda data: hierarchical(
            data, self.n_groups, self.n_groups, self.linkage, threads=self.threads))

    @property
    def merges_(self):
        check_is_fitted(self)
        return self.result_.merges


class ConsensusSegmentation(_Segmentation):
    """Consensus clustering into n_groups groups (at least 2) over an ensemble
    of base runs.

    kmeans_runs [(k, start), ...] and hierarchical_runs [(k, linkage), ...] as
    for orvane.ensemble; when both are None the ensemble is the k-means runs
    for n_groups and n_groups + 1 groups from each of the "distance",
    "hierarchical" and "density" starts, and the average-linkage runs for the
    same two numbers of groups.

    Attributes: labels_, cluster_centers_ (the means of the consensus groups),
    reproducibility_ (the consensus reproducibility in the first clustering
    step), ensemble_ (N x S, every case's group in each base solution),
    result_. There is no predict: the consensus groups are not defined by
    their means.
    """

    def __init__(self, n_groups=3, kmeans_runs=None, hierarchical_runs=None, seed=1,
                 threads=None):
        self.n_groups = n_groups
        self.kmeans_runs = kmeans_runs
        self.hierarchical_runs = hierarchical_runs
        self.seed = seed
        self.threads = threads

    def fit(self, X, y=None):
        k = self.n_groups
        kmeans_runs, hierarchical_runs = self.kmeans_runs, self.hierarchical_runs
        if kmeans_runs is None and hierarchical_runs is None:
            kmeans_runs = [(g, s) for g in (k, k + 1) for s in ("distance", "hierarchical",
                                                                  "density")]
            hierarchical_runs = [(k, "average"), (k + 1, "average")]
        self._fit_result(X, lambda data: ensemble(
            data, k, k, self.seed, kmeans_runs=kmeans_runs, hierarchical_runs=hierarchical_runs,
            threads=self.threads))
        self.ensemble_ = self.result_.ensemble
        return self
