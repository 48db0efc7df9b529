from typing import Any, Optional

import numpy as np
import numpy.typing as npt

from . import Result

class _Segmentation:
    n_groups: int
    threads: Optional[int]
    labels_: npt.NDArray[np.int32]
    cluster_centers_: npt.NDArray[np.float64]
    reproducibility_: Optional[float]
    result_: Result
    def fit_predict(self, X: Any, y: Any = ...) -> npt.NDArray[np.int32]: ...
    def get_params(self, deep: bool = ...) -> dict[str, Any]: ...
    def set_params(self, **params: Any) -> Any: ...

class _NearestMean:
    def predict(self, X: Any) -> npt.NDArray[np.int32]: ...

class KMeansSegmentation(_NearestMean, _Segmentation):
    replications: int
    iterations: int
    min_group_size: int
    outlier_distance: float
    start: str
    seed: int
    def __init__(self, n_groups: int = ..., replications: int = ..., iterations: int = ...,
                 min_group_size: int = ..., outlier_distance: float = ..., start: str = ...,
                 seed: int = ..., threads: Optional[int] = ...) -> None: ...
    def fit(self, X: Any, y: Any = ...) -> KMeansSegmentation: ...

class HierarchicalSegmentation(_NearestMean, _Segmentation):
    linkage: str
    def __init__(self, n_groups: int = ..., linkage: str = ...,
                 threads: Optional[int] = ...) -> None: ...
    def fit(self, X: Any, y: Any = ...) -> HierarchicalSegmentation: ...
    @property
    def merges_(self) -> npt.NDArray[np.float64]: ...

class ConsensusSegmentation(_Segmentation):
    kmeans_runs: Optional[list[tuple[int, str]]]
    hierarchical_runs: Optional[list[tuple[int, str]]]
    seed: int
    ensemble_: npt.NDArray[np.int32]
    def __init__(self, n_groups: int = ..., kmeans_runs: Optional[list[tuple[int, str]]] = ...,
                 hierarchical_runs: Optional[list[tuple[int, str]]] = ..., seed: int = ...,
                 threads: Optional[int] = ...) -> None: ...
    def fit(self, X: Any, y: Any = ...) -> ConsensusSegmentation: ...
