# The compiled engines. The package's functions check and convert the input
# before they call these.
from typing import Any, Callable, Optional

import numpy as np
import numpy.typing as npt

__version__: str
STARTS: dict[str, int]
RUN_STARTS: dict[str, int]
LINKAGES: dict[str, int]
RUN_LINKAGES: dict[str, int]

_OnMessage = Optional[Callable[[str, float], object]]

class MergeSource:
    def __call__(self) -> npt.NDArray[np.float64]: ...

def kmeans(values: npt.NDArray[np.float64], case_numbers: npt.NDArray[np.int32],
           labels: list[str], *, min_groups: int, max_groups: int, replications: int,
           iterations: int, min_group_size: int, outlier_distance: float, start: int,
           seed: int, sorted_deviations: bool, tabulate_all: bool,
           user_starts: Optional[npt.NDArray[np.int32]],
           user_means: Optional[list[npt.NDArray[np.float64]]], threads: int,
           on_message: _OnMessage, keep_lowest_ss: bool = ...) -> dict[str, Any]: ...
def hierarchical(values: npt.NDArray[np.float64], case_numbers: npt.NDArray[np.int32],
                 labels: list[str], *, min_groups: int, max_groups: int, linkage: int,
                 sorted_deviations: bool, tabulate_all: bool, threads: int,
                 on_message: _OnMessage) -> dict[str, Any]: ...
def ensemble(values: npt.NDArray[np.float64], case_numbers: npt.NDArray[np.int32],
             labels: list[str], *, min_groups: int, max_groups: int, seed: int,
             sorted_deviations: bool, tabulate_all: bool, runs: list[tuple[int, int, int]],
             custom: Optional[tuple[list[int], npt.NDArray[np.int32]]], threads: int,
             on_message: _OnMessage) -> dict[str, Any]: ...
def nearest_groups(values: npt.NDArray[np.float64], means: npt.NDArray[np.float64],
                   sizes: list[int]) -> tuple[npt.NDArray[np.int32], int]: ...
def profiles(solutions: list[dict[str, Any]], columns: list[Any]) -> tuple[list[Any], list[Any]]: ...
def workbook(deliverable: dict[str, Any]) -> bytes: ...
def page(deliverable: dict[str, Any]) -> str: ...
