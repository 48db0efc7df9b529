"""Checks and conversions of the data and the parameters handed to the engines.

Every fault raises ValueError (TypeError for a value of the wrong kind) with a
message that names the argument and, for the data, the column and the row.
"""

import math
import numbers
import operator

import numpy as np

from . import _core

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1
# Far above any useful number of groups; keeps the engines' per-k tables small.
GROUPS_LIMIT = 100000

# The names of the start strategies, of those an ensemble's k-means run can
# use, of the hierarchical engine's linkages (its "average" is the distance
# between the group means, which scipy calls "centroid", a name it takes too)
# and of an ensemble's hierarchical base runs (whose "average" is the mean
# distance between the members of two groups, scipy's "average"), with their
# engine codes: the engines' own tables, as zolv's options use them.
STARTS = _core.STARTS
RUN_STARTS = _core.RUN_STARTS
LINKAGES = _core.LINKAGES
RUN_LINKAGES = _core.RUN_LINKAGES


MISSING_RULES = ("refuse", "drop", "mean")


class Coding:
    """How a DataFrame's columns became the variables: the columns in order,
    the levels of each categorical one (its indicators VAR=LEVEL), and, under
    missing="mean", the mean that fills in each variable."""

    def __init__(self, columns, levels, means, missing):
        self.columns = columns
        self.levels = levels
        self.means = means
        self.missing = missing


class Cases:
    """The cases as the engines take them.

    values: C-order N x V float64; case_numbers: N int32, 1..N; labels: V
    texts; frame: the DataFrame when X was one, else None; index: the case
    labels, the DataFrame's own index (of the rows analysed), else None;
    coding: how a DataFrame's columns became the variables, else None.
    """

    def __init__(self, values, case_numbers, labels, frame=None, index=None, coding=None):
        self.values = values
        self.case_numbers = case_numbers
        self.labels = labels
        self.frame = frame
        self.index = index
        self.coding = coding

    def row_text(self, row):
        """Row row of the cases as the messages name it, with its index for a DataFrame."""
        return _row_text(row, self.index)

    def frame_or_values(self):
        """The data as given when it was a DataFrame, else the checked values."""
        return self.frame if self.frame is not None else self.values


def _is_pandas(obj, kind):
    module = type(obj).__module__ or ""
    return module.startswith("pandas") and type(obj).__name__ == kind


def _describe(value):
    if isinstance(value, float):
        if math.isnan(value):
            return "NaN"
        if math.isinf(value):
            return "inf" if value > 0 else "-inf"
    text = repr(value)
    return text if len(text) <= 40 else text[:37] + "..."


def _row_text(row, index):
    return f"row {row}" if index is None else f"row {row} (index {index[row]!r})"


def _check_shape(name, rows, columns, min_cases):
    if rows == 0:
        raise ValueError(f"{name} holds no cases (0 samples): give one row per case")
    if columns == 0:
        raise ValueError(f"{name} has no variables: 0 feature(s) (shape=({rows}, 0)) "
                         "while a minimum of 1 is required.")
    if rows == 1 and min_cases > 1:
        raise ValueError(f"{name} holds a single case (1 sample): clustering needs at least 2 cases")
    if rows > INT32_MAX:
        raise ValueError(f"{name} holds {rows} cases, more than the engines take ({INT32_MAX})")
    if columns > INT32_MAX:
        raise ValueError(f"{name} has {columns} variables, more than the engines take ({INT32_MAX})")


def _is_control(ch):
    # C0, DEL and C1: what a report or a terminal would act on.
    code = ord(ch)
    return code < 0x20 or 0x7F <= code < 0xA0


def _check_labels(name, labels):
    """Column names as zolv takes variable names: not empty, no control
    character, each once."""
    seen = {}
    for c, label in enumerate(labels):
        if label == "":
            raise ValueError(f"{name}: column {c} has no name; every variable needs one")
        if any(_is_control(ch) for ch in label):
            raise ValueError(f"{name}: the name of column {c}, {_describe(label)}, holds a control "
                             "character")
        if label in seen:
            raise ValueError(f"{name}: columns {seen[label]} and {c} are both named "
                             f"{_describe(label)}; every variable needs a name of its own")
        seen[label] = c


def _check_finite(name, values, labels, index):
    bad = ~np.isfinite(values)
    if bad.any():
        row, column = (int(i) for i in np.argwhere(bad)[0])
        raise ValueError(
            f"{name}: column {labels[column]!r} at {_row_text(row, index)} holds "
            f"{_describe(float(values[row, column]))}; every value must be a finite number "
            "(NaN and inf are not)")


def _numeric_column(name, column, label, index):
    """The column as float64, or ValueError naming its first non-number."""
    import pandas as pd

    dtype = column.dtype
    if pd.api.types.is_numeric_dtype(dtype) and not pd.api.types.is_complex_dtype(dtype):
        return column.to_numpy(dtype=np.float64, na_value=np.nan)
    raw = column.to_numpy(dtype=object)
    for row, value in enumerate(raw):
        if not isinstance(value, numbers.Real) or isinstance(value, bool):
            raise ValueError(
                f"{name}: column {label!r} is not numeric ({dtype}): {_row_text(row, index)} "
                f"holds {_describe(value)}; select the numeric columns, for example "
                f"{name}.select_dtypes('number')")
    return raw.astype(np.float64)


def _level_name(value):
    """A level's name as zolv names it: numbers by their shortest form that
    reads back (2.0 is "2"), anything else by its text."""
    if isinstance(value, numbers.Real) and not isinstance(value, bool):
        for digits in (15, 16, 17):
            text = format(float(value), f".{digits}g")
            if float(text) == float(value):
                return text
    return str(value)


def _levels(column, fixed):
    """The levels of a categorical column and each row's level (-1 where
    missing): a pandas Categorical's in its categories' order, numbers by
    value, texts by their UTF-8 bytes; only the levels that occur. fixed: the
    levels of a model (a level outside them raises)."""
    import pandas as pd

    present = ~column.isna().to_numpy()
    raw = column.to_numpy(dtype=object)
    key = _level_name
    if isinstance(column.dtype, pd.CategoricalDtype):
        used = set(raw[present])
        names = [key(c) for c in column.cat.categories if c in used]
    elif all(isinstance(v, numbers.Real) and not isinstance(v, bool) for v in raw[present]):
        names = [key(v) for v in sorted(set(float(v) for v in raw[present]))]
    else:
        key = str
        names = sorted(set(str(v) for v in raw[present]), key=lambda t: t.encode("utf-8"))
    code_of = {}
    for n in names:
        code_of.setdefault(n, len(code_of))
    names = list(code_of)
    rows = np.full(len(column), -1, dtype=np.int64)
    for r in np.flatnonzero(present):
        rows[r] = code_of[key(raw[r])]
    if fixed is None:
        return names, rows
    remap = [fixed.index(n) if n in fixed else -1 for n in names]
    for r in np.flatnonzero(present):
        code = remap[rows[r]]
        if code < 0:
            raise ValueError(f"level {names[rows[r]]!r} at row {r} is not one of the "
                             f"model's levels {fixed[:10]}")
        rows[r] = code
    return list(fixed), rows


def _frame_cases(name, frame, min_cases, categorical=None, missing="refuse", coding=None):
    import pandas as pd

    rows, columns = frame.shape
    _check_shape(name, rows, columns, min_cases)
    names = [str(c) for c in frame.columns]
    _check_labels(name, names)
    index = frame.index
    if index.has_duplicates:
        repeated = index.duplicated(keep="first")
        again = int(np.argmax(repeated))
        first = int(np.flatnonzero(index == index[again])[0])
        raise ValueError(f"{name}: the index gives the case labels, and rows {first} and {again} "
                         f"both have {index[again]!r}; every case needs a label of its own "
                         f"({name}.reset_index(drop=True) labels them 0, 1, ...)")
    wanted = [str(c) for c in categorical] if categorical is not None else []
    for c in wanted:
        if c not in names:
            raise ValueError(f"categorical names {c!r}, which is no column of {name}")
    if coding is not None:
        wanted = list(coding.levels)
    blocks, labels = [], []
    levels = {}
    for c in range(columns):
        column = frame.iloc[:, c]
        label = names[c]
        if label in wanted or (coding is None and isinstance(column.dtype, pd.CategoricalDtype)):
            level_names, codes = _levels(column, None if coding is None else coding.levels[label])
            levels[label] = level_names
            block = np.zeros((rows, len(level_names)), dtype=np.float64)
            block[np.flatnonzero(codes >= 0), codes[codes >= 0]] = 1.0
            block[codes < 0, :] = np.nan
            blocks.append(block)
            labels += [f"{label}={level}" for level in level_names]
            continue
        blocks.append(_numeric_column(name, column, label, list(index)).reshape(rows, 1))
        labels.append(label)
    values = np.hstack(blocks) if blocks else np.empty((rows, 0))
    _check_labels(name, labels)
    fixed = None if coding is None else coding.means
    values, kept, means = _apply_missing(name, values, labels, list(index), missing, fixed)
    _check_shape(name, len(kept), values.shape[1], min_cases)
    case_numbers = np.arange(1, len(kept) + 1, dtype=np.int32)
    used = Coding(names, levels, None if means is None else means.tolist(), missing)
    return Cases(values, case_numbers, labels, frame, index[kept], used)


def _apply_missing(name, values, labels, index, rule, fixed_means=None):
    """values (N x V, NaN where missing) under the rule: refused, the rows
    with a gap dropped, or each gap filled with its variable's mean over the
    rows that have it (fixed_means: a model's). Returns the values, the rows
    kept and the means (None unless rule is "mean")."""
    if np.isinf(values).any():
        _check_finite(name, values, labels, index)
    gaps = np.isnan(values)
    kept = np.arange(values.shape[0])
    means = None
    if gaps.any() and rule == "refuse":
        try:
            _check_finite(name, values, labels, index)
        except ValueError as e:
            raise ValueError(f"{e}; missing='drop' leaves such cases out, missing='mean' fills in "
                             "the variable's mean") from None
    if gaps.any() and rule == "drop":
        kept = np.flatnonzero(~gaps.any(axis=1))
        if kept.size == 0:
            raise ValueError(f"{name}: every case has a missing value, none is left to analyse")
        values = values[kept]
    if rule == "mean":
        if fixed_means is not None:
            means = np.asarray(fixed_means, dtype=np.float64)
        else:
            present = ~gaps
            counts = present.sum(axis=0)
            empty = np.flatnonzero(counts == 0)
            if empty.size:
                raise ValueError(f"{name}: {labels[int(empty[0])]!r} is missing for every case, so "
                                 "it has no mean to fill in")
            means = np.where(present, values, 0.0).sum(axis=0) / counts
        values = np.where(np.isnan(values), means, values)
    return np.ascontiguousarray(values), kept, means


def _ragged_row(rows):
    """The first row whose length differs from row 0's, as (row, length, first length)."""
    try:
        lengths = [len(r) for r in rows]
    except TypeError:
        return None
    for i, n in enumerate(lengths):
        if n != lengths[0]:
            return i, n, lengths[0]
    return None


def _array_cases(name, data, min_cases, missing="refuse"):
    if isinstance(data, (list, tuple)):
        ragged = _ragged_row(data)
        if ragged is not None:
            row, n, first = ragged
            raise ValueError(f"{name} is ragged: row {row} has {n} values where row 0 has "
                             f"{first}; every case needs one value per variable")
    try:
        array = np.asarray(data)
    except ValueError as e:
        raise ValueError(f"{name} is not a rectangular table of numbers: {e}") from None
    if array.dtype.kind in "US" and isinstance(data, (list, tuple)):
        # Numbers and texts mixed in lists: keep each cell as it was given.
        array = np.asarray(data, dtype=object)
    if array.ndim == 0:
        # None, a number, a dict...: nothing that numpy reads as a table.
        raise ValueError(f"{name} must be a 2-D table of numbers (an array, a list of rows or a "
                         f"pandas DataFrame), not {type(data).__name__}")
    if array.ndim != 2 and array.size == 0:
        raise ValueError(f"{name} holds no cases (0 samples): give one row per case")
    if array.ndim != 2:
        raise ValueError(f"{name} must be 2-D, one row per case and one column per variable; "
                         f"got an array of shape {array.shape}. Reshape your data with "
                         f"{name}.reshape(-1, 1) for a single variable or {name}.reshape(1, -1) "
                         "for a single case")
    rows, columns = array.shape
    _check_shape(name, rows, columns, min_cases)
    labels = [f"V{c + 1}" for c in range(columns)]
    if array.dtype.kind == "c":
        raise ValueError(f"{name} holds complex numbers: Complex data not supported, the "
                         "engines take real numbers")
    if array.dtype.kind in "biuf":
        values = array.astype(np.float64, order="C")
    else:
        cells = array.astype(object)
        for row in range(rows):
            for column in range(columns):
                value = cells[row, column]
                if not isinstance(value, numbers.Real) or isinstance(value, bool):
                    raise ValueError(f"{name}: column {column} at row {row} holds "
                                     f"{_describe(value)}, which is not a number")
        values = cells.astype(np.float64)
    values, kept, _ = _apply_missing(name, np.asarray(values, dtype=np.float64), list(range(columns)),
                                     None, missing)
    _check_shape(name, len(kept), columns, min_cases)
    return Cases(values, np.arange(1, len(kept) + 1, dtype=np.int32), labels)


def cases(X, name="X", min_cases=2, categorical=None, missing="refuse", coding=None):
    """X (a 2-D array-like or a pandas DataFrame) as Cases, with at least
    min_cases cases.

    A DataFrame's columns become the variable labels and its index (any
    dtype, unique) the case labels; its columns named in categorical, and
    those of pandas' categorical dtype, are coded as one 0/1 indicator per
    level (VAR=LEVEL) where they stood. Otherwise the variables are labelled
    V1, V2, ... The engines number the cases 1, 2, ... in row order. missing:
    a NaN is refused ("refuse"), its row left out ("drop"), or filled in with
    its variable's mean over the rows that have it ("mean"). coding: a
    result's Coding, applied instead (its levels and means).
    """
    if missing not in MISSING_RULES:
        raise ValueError(f"missing {missing!r}: must be 'refuse', 'drop' or 'mean'")
    if _is_pandas(X, "DataFrame"):
        return _frame_cases(name, X, min_cases, categorical, missing, coding)
    if categorical:
        raise ValueError(f"categorical names columns of a DataFrame, and {name} is not one")
    if type(X).__module__.startswith("scipy.sparse"):
        raise TypeError(f"{name} is a sparse matrix; the engines take dense data: pass "
                        f"{name}.toarray()")
    if _is_pandas(X, "Series"):
        raise ValueError(f"{name} must be 2-D, one row per case and one column per variable; "
                         "got a Series (use series.to_frame())")
    return _array_cases(name, X, min_cases, missing)


def whole(name, value, low=INT32_MIN, high=INT32_MAX):
    """value as an int in low..high."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be a whole number, not {value!r}")
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be a whole number, not {value!r}") from None
    if not low <= number <= high:
        raise ValueError(f"{name} {number}: must be in {low}..{high}")
    return number


def flag(name, value):
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be True or False, not {value!r}")
    return bool(value)


def choice(name, value, table):
    if not isinstance(value, str) or value not in table:
        raise ValueError(f"{name} {value!r}: must be one of {', '.join(map(repr, table))}")
    return table[value]


def group_range(min_groups, max_groups, low=1):
    lo = whole("min_groups", min_groups, low, GROUPS_LIMIT)
    hi = whole("max_groups", max_groups, 1, GROUPS_LIMIT)
    if hi < lo:
        raise ValueError(f"max_groups {hi} is below min_groups {lo}")
    return lo, hi


def outlier_distance(value):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"outlier_distance must be a number, not {value!r}")
    d = float(value)
    if not (d == 0.0 or (d >= 1.0 and math.isfinite(d))):
        raise ValueError(f"outlier_distance {d:g}: use 0 (no outliers) or a finite distance of "
                         "at least 1")
    return d


def whole_numbers(name, table):
    """table as int64, or ValueError when it holds anything but whole numbers."""
    if table.dtype.kind in "iu":
        return table.astype(np.int64)
    if table.dtype.kind == "f" and np.all(np.isfinite(table)) and np.all(table == np.round(table)):
        return table.astype(np.int64)
    raise ValueError(f"{name} must hold whole numbers (0-based groups)")


def memberships_table(name, value, n_cases, ks, allow_unassigned):
    """Per-case groups for every k of ks, from a mapping {k: N groups} or an N x len(ks)
    array (one column per k, in order): an N x len(ks) int32 array of 0-based groups,
    -1 for a case left out when allow_unassigned."""
    if isinstance(value, dict):
        missing = [k for k in ks if k not in value]
        if missing:
            raise ValueError(f"{name} has no entry for {len(missing)} number(s) of groups, "
                             f"the first k={missing[0]}; give one for every k in "
                             f"{ks[0]}..{ks[-1]}")
        extra = [k for k in value if k not in ks]
        if extra:
            raise ValueError(f"{name} has an entry for k={extra[0]!r}, outside the groups "
                             f"estimated ({ks[0]} to {ks[-1]})")
        columns = [np.asarray(value[k]) for k in ks]
        for k, column in zip(ks, columns):
            if column.shape != (n_cases,):
                raise ValueError(f"{name}[{k}] must hold one group per case ({n_cases}); "
                                 f"got shape {column.shape}")
        table = np.column_stack(columns) if columns else np.empty((n_cases, 0))
    else:
        table = np.asarray(value.to_numpy() if hasattr(value, "to_numpy") else value)
        if table.shape != (n_cases, len(ks)):
            raise ValueError(f"{name} must be {n_cases} x {len(ks)} (one row per case, one "
                             f"column per k from {ks[0]} to {ks[-1]}); got shape {table.shape}")
    table = whole_numbers(name, table)
    lowest = -1 if allow_unassigned else 0
    for j, k in enumerate(ks):
        bad = (table[:, j] < lowest) | (table[:, j] >= k)
        if bad.any():
            row = int(np.argmax(bad))
            span = "-1 (left out) or 0.." if allow_unassigned else "0.."
            raise ValueError(f"{name}: group {table[row, j]} of case row {row} for k={k} is "
                             f"outside {span}{k - 1}")
    return table.astype(np.int32)
