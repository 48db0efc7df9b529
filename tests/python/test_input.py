"""What the module takes as data and parameters, and how it refuses the rest."""

import numpy as np
import pandas as pd
import pytest

import orvane

GOOD = [[1.0, 2.0], [1.5, 1.0], [8.0, 9.0], [9.0, 8.5], [4.0, 4.0]]


@pytest.mark.parametrize("data, message", [
    ([[1.0, 2.0], [3.0, 4.0], [5.0]], r"X is ragged: row 2 has 1 values where row 0 has 2"),
    (pd.DataFrame({"a": [1.0, 2.0, 3.0], "species": ["x", "setosa", "y"]}, index=[7, 8, 9]),
     r"column 'species' is not numeric \(object\): row 0 \(index 7\) holds 'x'"),
    (pd.DataFrame({"a": [1.0, 2.0, 3.0], "b": [1.0, np.nan, 3.0]}, index=[7, 8, 9]),
     r"column 'b' at row 1 \(index 8\) holds NaN"),
    (np.array([[1.0, 2.0], [3.0, np.inf], [5.0, 6.0]]), r"column 1 at row 1 holds inf"),
    ([[1.0, "a"], [3.0, 4.0]], r"column 1 at row 0 holds 'a', which is not a number"),
    (np.empty((0, 3)), r"X holds no cases"),
    ([], r"X holds no cases"),
    (None, r"X must be a 2-D table of numbers .*, not NoneType"),
    ({"a": [1.0, 2.0], "b": [3.0, 4.0]}, r"X must be a 2-D table of numbers .*, not dict"),
    (np.empty((4, 0)), r"X has no variables"),
    ([[1.0, 2.0]], r"X holds a single case"),
    (np.arange(5.0), r"X must be 2-D.*shape \(5,\)"),
    (pd.Series([1.0, 2.0]), r"X must be 2-D.*Series"),
    # zolv's rules for case labels and variable names.
    (pd.DataFrame({"a": [1.0, 2.0, 3.0, 4.0]}, index=[5, 7, 7, 5]),
     r"the index gives the case labels, and rows 1 and 2 both have 7"),
    (pd.DataFrame({"a": [1.0, 2.0, 3.0]}, index=["x", "y", "x"]),
     r"the index gives the case labels, and rows 0 and 2 both have 'x'"),
    (pd.DataFrame({"a\x1b[2J": [1.0, 2.0]}), r"the name of column 0, 'a\\x1b\[2J', holds a control"),
    (pd.DataFrame({"a": [1.0, 2.0], "b\x85": [1.0, 2.0]}), r"the name of column 1, .*holds a control"),
    (pd.DataFrame({"": [1.0, 2.0]}), r"X: column 0 has no name"),
    (pd.DataFrame([[1.0, 2.0], [3.0, 4.0]], columns=["a", "a"]), r"columns 0 and 1 are both named 'a'"),
    # A view of 2^31 columns that holds one value: refused before anything is
    # allocated for it.
    (np.broadcast_to(np.float64(1.0), (2, 2**31)),
     r"X has 2147483648 variables, more than the engines take \(2147483647\)"),
], ids=["ragged", "string-column", "nan", "inf", "string-cell", "empty", "empty-list", "none",
         "dict", "no-variables",
        "one-case", "one-dimensional", "series", "index-repeated", "text-index-repeated",
        "name-escape", "name-c1", "name-empty", "names-repeated", "too-many-columns"])
def test_bad_data_raises_a_clear_value_error(data, message):
    for run in (orvane.kmeans, orvane.hierarchical):
        with pytest.raises(ValueError, match=message):
            run(data)


@pytest.mark.parametrize("run, kwargs, message", [
    (orvane.kmeans, dict(start="furthest"), r"start 'furthest': must be one of 'distance'"),
    (orvane.kmeans, dict(min_groups=4, max_groups=3), r"max_groups 3 is below min_groups 4"),
    (orvane.kmeans, dict(min_groups=0), r"min_groups 0: must be in 1..100000"),
    (orvane.kmeans, dict(replications=0), r"replications 0"),
    (orvane.kmeans, dict(outlier_distance=0.5), r"outlier_distance 0.5: use 0"),
    (orvane.kmeans, dict(start="user-case"), r"start='user-case' and user_starts go together"),
    (orvane.kmeans, dict(max_groups=2, start="user-case", user_starts={2: [0, 1, 0, 1]}),
     r"user_starts\[2\] must hold one group per case \(5\)"),
    (orvane.kmeans, dict(max_groups=2, start="user-case", user_starts={2: [0, 1, 2, 1, -1]}),
     r"group 2 of case row 2 for k=2 is outside -1 \(left out\) or 0..1"),
    (orvane.kmeans, dict(max_groups=3, start="user-means", user_means={2: np.ones((2, 2))}),
     r"user_means has no means for k=3"),
    (orvane.kmeans, dict(seed=1.5), r"seed must be a whole number"),
    (orvane.hierarchical, dict(linkage="median"), r"linkage 'median': must be one of"),
    (orvane.ensemble, dict(kmeans_runs=[(2, "distance")], min_groups=1),
     r"min_groups 1: a consensus solution needs at least 2 groups"),
    (orvane.ensemble, dict(), r"ensemble needs base runs"),
    (orvane.ensemble, dict(kmeans_runs=[(2, "random")]), r"kmeans_runs start 'random'"),
    (orvane.ensemble, dict(custom_ensemble=np.zeros((4, 2), dtype=int)),
     r"custom_ensemble must be 5 x S"),
    (orvane.ensemble, dict(custom_ensemble=(np.array([[0, 0], [1, 2], [1, 0], [0, 1], [1, 1]]),
                                            [2, 2])),
     r"case row 1 is in group 2 of solution 1, which has 2 groups \(0..1\)"),
], ids=lambda v: v if isinstance(v, str) else None)
def test_bad_parameters_are_named(run, kwargs, message):
    with pytest.raises((ValueError, TypeError), match=message):
        run(GOOD, **kwargs)


def test_a_data_frame_index_of_any_dtype_labels_the_cases():
    frame = pd.DataFrame(GOOD, columns=["spend", "visits"], index=[101, 205, 7, 8, 2**40])
    result = orvane.hierarchical(frame, max_groups=3)
    assert result.labels == ["spend", "visits"]
    assert "   1. spend" in result.report
    # The engines number the cases in row order; to_frame carries the index itself.
    assert result.case_numbers.tolist() == [1, 2, 3, 4, 5]
    members = result.to_frame()
    assert members.index.equals(frame.index)
    assert list(members.columns) == ["k2", "k3"]
    np.testing.assert_array_equal(members["k2"], result[2].memberships)
    for index in (pd.Index(list("abcde"), name="state"), pd.date_range("2027-01-01", periods=5),
                  pd.MultiIndex.from_tuples([(1, "a"), (1, "b"), (2, "a"), (2, "b"), (3, "a")])):
        labelled = orvane.hierarchical(frame.set_axis(index), max_groups=3)
        assert labelled.to_frame().index.equals(index)
        np.testing.assert_array_equal(labelled[3].memberships, result[3].memberships)
    # A plain array: cases 1, 2, ... and variables V1, V2, ...
    plain = orvane.hierarchical(np.array(GOOD), max_groups=3)
    assert plain.to_frame().index.tolist() == [1, 2, 3, 4, 5]
    assert plain.labels == ["V1", "V2"]


def test_categorical_columns_and_missing_values_as_zolv_codes_them():
    frame = pd.DataFrame({"spend": [1.0, np.nan, 8.0, 9.0, 4.0, 2.0],
                          "colour": ["red", "blue", np.nan, "red", "green", "blue"],
                          "size": pd.Categorical(["L", "S", "S", "L", "M", "S"], categories=["S", "M", "L"]),
                          "visits": [2.0, 1.0, 9.0, 8.5, 4.0, 1.0]},
                         index=pd.Index(list("abcdef"), name="shop"))
    result = orvane.kmeans(frame, max_groups=2, categorical=["colour"], missing="mean")
    # Indicators where the variable stood: text levels sorted, a pandas
    # categorical's in its categories' order.
    assert result.labels == ["spend", "colour=blue", "colour=green", "colour=red", "size=S", "size=M",
                             "size=L", "visits"]
    # spend's gap gets the mean of the five others (24 / 5); colour's, each
    # indicator's mean over the five rows with a colour.
    np.testing.assert_allclose(result.data[1, 0], 24.0 / 5.0)
    np.testing.assert_allclose(result.data[2, 1:4], [2 / 5, 1 / 5, 2 / 5])
    np.testing.assert_array_equal(result.data[0, 1:7], [0, 0, 1, 0, 0, 1])
    # get_dummies and fillna with the mean give the same data.
    dummies = pd.get_dummies(frame, columns=["colour", "size"], prefix_sep="=", dtype=float)
    dummies.loc[frame["colour"].isna(), [c for c in dummies.columns if c.startswith("colour=")]] = np.nan
    dummies = dummies.fillna(dummies.mean())[result.labels]
    np.testing.assert_allclose(result.data, dummies.to_numpy())
    # predict codes new rows with the estimation's levels and means.
    new = frame.iloc[[1, 2]]
    np.testing.assert_array_equal(result[2].predict(new), result[2].memberships[[1, 2]])
    with pytest.raises(ValueError, match=r"level 'pink' at row 0 is not one of the model's levels"):
        result[2].predict(frame.iloc[[0]].assign(colour="pink"))
    # drop: the rows with a gap leave, the others keep their labels.
    dropped = orvane.kmeans(frame, max_groups=2, categorical=["colour"], missing="drop")
    assert dropped.to_frame().index.tolist() == ["a", "d", "e", "f"]
    # The whole frame describes the cases analysed in the profiles.
    assert dropped.profile(2, data=frame) is not None
    with pytest.raises(ValueError, match=r"missing='drop' leaves such cases out"):
        orvane.kmeans(frame, max_groups=2, categorical=["colour"])
    with pytest.raises(ValueError, match=r"categorical names 'nope', which is no column of X"):
        orvane.kmeans(frame, categorical=["nope"], missing="drop")


def test_numeric_columns_of_every_kind_are_taken():
    frame = pd.DataFrame({"i": pd.array([1, 2, 9, 8], dtype="Int64"), "f": [1.0, 2.0, 9.0, 8.0],
                          "b": [True, True, False, False], "o": pd.Series([1, 2, 9, 8], dtype=object)})
    result = orvane.hierarchical(frame, max_groups=2)
    np.testing.assert_array_equal(result.data[:, 2], [1.0, 1.0, 0.0, 0.0])
    np.testing.assert_array_equal(result[2].memberships, [0, 0, 1, 1])
    frame.loc[1, "i"] = pd.NA
    with pytest.raises(ValueError, match=r"column 'i' at row 1 \(index 1\) holds NaN"):
        orvane.hierarchical(frame, max_groups=2)
