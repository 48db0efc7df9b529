"""The estimators: scikit-learn's own checks, and the same results as the
functions they wrap."""

import numpy as np
import pytest
from sklearn.utils.estimator_checks import parametrize_with_checks

import orvane
from report_lines import without_clock


# The checks that do not apply are listed, with their reasons, in each
# estimator's _xfail_checks tag; scikit-learn marks them as expected failures.
@parametrize_with_checks([orvane.KMeansSegmentation(), orvane.HierarchicalSegmentation(),
                          orvane.ConsensusSegmentation()])
def test_scikit_learn_checks(estimator, check):
    check(estimator)


def test_each_estimator_keeps_the_functions_solution(iris):
    fits = [
        (orvane.KMeansSegmentation(n_groups=4, replications=5, seed=7),
         orvane.kmeans(iris, 4, 4, replications=5, seed=7)),
        (orvane.HierarchicalSegmentation(n_groups=4, linkage="complete"),
         orvane.hierarchical(iris, 4, 4, linkage="complete")),
        (orvane.ConsensusSegmentation(n_groups=3, kmeans_runs=[(3, "density"), (4, "distance")]),
         orvane.ensemble(iris, 3, 3, kmeans_runs=[(3, "density"), (4, "distance")])),
    ]
    for estimator, result in fits:
        k = estimator.n_groups
        assert estimator.fit(iris) is estimator
        np.testing.assert_array_equal(estimator.labels_, result[k].memberships)
        np.testing.assert_array_equal(estimator.cluster_centers_, result[k].means)
        assert estimator.reproducibility_ == result[k].reproducibility
        assert without_clock(estimator.result_.report) == without_clock(result.report)
        assert list(estimator.feature_names_in_) == list(iris.columns)
        np.testing.assert_array_equal(estimator.fit_predict(iris), result[k].memberships)
    np.testing.assert_array_equal(fits[1][0].merges_, fits[1][1].merges)
    np.testing.assert_array_equal(fits[2][0].ensemble_, fits[2][1].ensemble)


def test_predict_takes_the_nearest_mean_and_the_lower_group_on_a_tie():
    X = np.array([[0.0, 0.0], [0.0, 1.0], [10.0, 0.0], [10.0, 1.0]])
    model = orvane.KMeansSegmentation(n_groups=2, replications=2).fit(X)
    centres = model.cluster_centers_
    np.testing.assert_array_equal(np.sort(centres[:, 0]), [0.0, 10.0])
    left = int(np.argmin(centres[:, 0]))
    new = np.array([[1.0, 0.5], [9.0, 7.0], [5.0, 0.5], [5.0, -3.0]])
    # The last two lie halfway between the centres: the lower group takes them.
    np.testing.assert_array_equal(model.predict(new), [left, 1 - left, 0, 0])
    np.testing.assert_array_equal(model.predict(X), model.labels_)
    with pytest.raises(ValueError, match="X has 3 features, but KMeansSegmentation is expecting 2"):
        model.predict(np.ones((2, 3)))
    for centres in (model.cluster_centers_[:, :1], np.empty((0, 2))):
        model.cluster_centers_ = centres
        with pytest.raises(ValueError, match="the group means must be a k x 2 array"):
            model.predict(new)


def test_outliers_are_unassigned_in_labels_but_predicted(iris):
    model = orvane.KMeansSegmentation(n_groups=3, outlier_distance=2.0).fit(iris)
    outliers = model.labels_ == -1
    assert outliers.any()
    predicted = model.predict(iris)
    np.testing.assert_array_equal(predicted[~outliers], model.labels_[~outliers])
    assert (predicted[outliers] >= 0).all()


def test_more_groups_than_cases_is_refused():
    with pytest.raises(ValueError, match="n_groups 4 is more than the 3 cases in X"):
        orvane.HierarchicalSegmentation(n_groups=4).fit([[0.0], [1.0], [2.0]])
