from typing import Any, Callable, Iterable, Literal, Mapping, Optional, Union

import numpy as np
import numpy.typing as npt

from . import plot as plot
from .estimators import (ConsensusSegmentation as ConsensusSegmentation,
                         HierarchicalSegmentation as HierarchicalSegmentation,
                         KMeansSegmentation as KMeansSegmentation)

__version__: str
__all__ = ["__version__", "kmeans", "hierarchical", "ensemble", "Result", "Solution",
           "EngineError", "E_FAIL", "E_INVALIDARG", "E_OUTOFMEMORY", "KMeansSegmentation",
           "HierarchicalSegmentation", "ConsensusSegmentation", "plot"]

E_FAIL: int
E_INVALIDARG: int
E_OUTOFMEMORY: int

# A 2-D array of numbers, a list of rows, or a pandas DataFrame.
_Data = Any
_Missing = Literal["refuse", "drop", "mean"]
_OnMessage = Optional[Callable[[str, float], object]]
_Start = Literal["distance", "hierarchical", "density", "mixed", "random", "user-case",
                "user-means"]
_Linkage = str

class EngineError(Exception):
    message: str
    code: int
    def __init__(self, message: str, code: int) -> None: ...

class Solution:
    k: int
    means: npt.NDArray[np.float64]
    memberships: npt.NDArray[np.int32]
    sizes: npt.NDArray[np.int64]
    reproducibility: Optional[float]
    scores: Optional[npt.NDArray[np.float64]]
    pairwise: Optional[npt.NDArray[np.float64]]
    replication: Optional[int]
    tree_memberships: Optional[npt.NDArray[np.int32]]
    coding: Any
    def __init__(self, k: int, means: npt.NDArray[np.float64],
                 memberships: npt.NDArray[np.int32], reproducibility: Optional[float] = ...,
                 scores: Optional[npt.NDArray[np.float64]] = ...,
                 pairwise: Optional[npt.NDArray[np.float64]] = ...,
                 replication: Optional[int] = ...,
                 tree_memberships: Optional[npt.NDArray[np.int32]] = ...) -> None: ...
    def predict(self, X: _Data) -> npt.NDArray[np.int32]: ...

class Result:
    engine: str
    report: str
    labels: list[str]
    case_numbers: npt.NDArray[np.int32]
    case_index: Any
    coding: Any
    data: npt.NDArray[np.float64]
    solutions: dict[int, Solution]
    seed: Optional[int]
    ensemble: Optional[npt.NDArray[np.int32]]
    ensemble_groups: Optional[list[int]]
    def __init__(self, engine: str, report: str, cases: Any, solutions: Iterable[Solution],
                 seed: Optional[int] = ..., merges: Any = ..., ensemble: Any = ...,
                 ensemble_groups: Optional[list[int]] = ...) -> None: ...
    @property
    def merges(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def ks(self) -> list[int]: ...
    def __getitem__(self, k: int) -> Solution: ...
    def to_frame(self, what: Literal["memberships", "means", "ensemble"] = ...) -> Any: ...
    def profile(self, k: int, data: Any = ...) -> Any: ...
    def tests(self, k: int, data: Any = ...) -> Any: ...
    def replications(self) -> Any: ...
    def to_excel(self, path: Any, data: Any = ...) -> None: ...
    def to_html(self, path: Any, data: Any = ...) -> None: ...

def kmeans(X: _Data, min_groups: int = ..., max_groups: int = ..., replications: int = ...,
           iterations: int = ..., min_group_size: int = ..., outlier_distance: float = ...,
           start: _Start = ..., seed: int = ..., sorted_deviations: bool = ...,
           tabulate_all: bool = ...,
           user_starts: Union[Mapping[int, Any], npt.ArrayLike, None] = ...,
           user_means: Optional[Mapping[int, npt.ArrayLike]] = ...,
           threads: Optional[int] = ..., on_message: _OnMessage = ...,
           keep: Literal["reproducible", "lowest-ss"] = ...,
           categorical: Optional[Iterable[str]] = ..., missing: _Missing = ...) -> Result: ...
def hierarchical(X: _Data, min_groups: int = ..., max_groups: int = ..., linkage: _Linkage = ...,
                 sorted_deviations: bool = ..., tabulate_all: bool = ...,
                 threads: Optional[int] = ..., on_message: _OnMessage = ...,
                 categorical: Optional[Iterable[str]] = ..., missing: _Missing = ...) -> Result: ...
def ensemble(X: _Data, min_groups: int = ..., max_groups: int = ..., seed: int = ...,
             sorted_deviations: bool = ..., tabulate_all: bool = ...,
             kmeans_runs: Optional[Iterable[tuple[int, str]]] = ...,
             hierarchical_runs: Optional[Iterable[tuple[int, _Linkage]]] = ...,
             custom_ensemble: Any = ..., threads: Optional[int] = ...,
             on_message: _OnMessage = ...,
             categorical: Optional[Iterable[str]] = ..., missing: _Missing = ...) -> Result: ...
