"""orvane: the Orvane cluster-analysis engines from Python.

    orvane.kmeans(X, ...), orvane.hierarchical(X, ...), orvane.ensemble(X, ...)

run one estimation each and return a Result with the report and a Solution for
every number of groups. X is a 2-D array of numbers (cases x variables) or a
pandas DataFrame, whose columns become the variable labels and whose index
(any dtype) holds the case labels that Result.to_frame() gives back.
categorical= codes columns as indicators, missing= refuses, drops or fills in
NaNs, as zolv's --categorical and --missing; every other value must be a
finite number.

The estimators KMeansSegmentation, HierarchicalSegmentation and
ConsensusSegmentation follow scikit-learn's conventions, and orvane.plot draws
the results with matplotlib. Group numbers are 0-based everywhere in Python;
-1 marks a case left unassigned.
"""

from ._api import ensemble, hierarchical, kmeans
from ._core import __version__
from ._errors import E_FAIL, E_INVALIDARG, E_OUTOFMEMORY, EngineError
from ._result import Result, Solution

__all__ = ["__version__", "kmeans", "hierarchical", "ensemble", "Result", "Solution", "EngineError",
           "E_FAIL", "E_INVALIDARG", "E_OUTOFMEMORY", "KMeansSegmentation",
           "HierarchicalSegmentation", "ConsensusSegmentation", "plot"]

_ESTIMATORS = ("KMeansSegmentation", "HierarchicalSegmentation", "ConsensusSegmentation")


def __getattr__(name):
    # scikit-learn and matplotlib are imported only when their parts are used.
    if name in _ESTIMATORS:
        from . import estimators
        return getattr(estimators, name)
    if name == "plot":
        import importlib
        return importlib.import_module(".plot", __name__)
    raise AttributeError(f"module 'orvane' has no attribute {name!r}")
