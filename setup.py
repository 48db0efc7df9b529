"""Builds the orvane package: the extension orvane._core from the engines'
sources and python/*.cc, and the Python files of python/orvane.

    pip install --no-build-isolation .

builds offline with setuptools and Debian's pybind11 (python3-pybind11).
ORVANE_BUILD_JOBS sets the parallel compiles (default 4). The compile flags are
the CMake build's: C++20, -O3, -ffp-contract=off (no fused multiply-adds, no
fast-math), so that the package's results have the same bits as zolv's.
"""

import pathlib
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

ROOT = pathlib.Path(__file__).resolve().parent
ENGINE_FOLDERS = ("foundation", "model", "report", "kmeans", "hierarchical", "ensemble")
# What an analyst receives (profiles, workbook, page): zolv's writers, which the
# package calls too; the workbook through Debian's libxlsxwriter.
DELIVERABLE_SOURCES = ["cli/output/cluster_quality.cc", "cli/output/replication_records.cc",
                       "cli/output/segment_profiles.cc", "cli/output/workbook_file.cc",
                       "cli/output/report_page.cc"]
# The kernels compiled for an instruction set of their own; each runs only
# where the processor has it (chosen at run time), as in CMakeLists.txt.
KERNEL_FLAGS = {
    "assignment_kernel_avx2.cc": ["-mavx2", "-mno-fma"],
    "assignment_kernel_avx512.cc": ["-mavx512f"],
    "squared_sums_sse2.cc": ["-fno-math-errno"],
    "squared_sums_avx2.cc": ["-mavx2", "-mno-fma", "-fno-math-errno"],
    "squared_sums_avx512.cc": ["-mavx512f", "-fno-math-errno"],
}


def project_version():
    """The one version number, from the project() line of CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*Orvane\s+VERSION\s+([0-9.]+)", text)
    if not match:
        raise RuntimeError("CMakeLists.txt: no 'project(Orvane VERSION x.y.z)' line")
    return match.group(1)


def sources():
    found = [p for folder in ENGINE_FOLDERS for p in sorted((ROOT / folder).glob("*.cc"))]
    found += sorted((ROOT / "python").glob("*.cc"))
    return [str(p.relative_to(ROOT)) for p in found] + DELIVERABLE_SOURCES


class BuildWithKernelFlags(build_ext):
    """build_ext that adds each kernel's instruction-set flags to its file only."""

    def build_extensions(self):
        compile_one = self.compiler._compile

        def compile_with_flags(obj, src, ext, cc_args, extra_postargs, pp_opts):
            extra = KERNEL_FLAGS.get(pathlib.Path(src).name, [])
            compile_one(obj, src, ext, cc_args, list(extra_postargs) + extra, pp_opts)

        self.compiler._compile = compile_with_flags
        super().build_extensions()


VERSION = project_version()
# Every file compiled afresh: a modification time says nothing of the headers
# a source includes, and an object left from an older tree must not be reused.
ParallelCompile("ORVANE_BUILD_JOBS", default=4, needs_recompile=lambda obj, src: True).install()

setup(
    version=VERSION,
    ext_modules=[
        Pybind11Extension(
            "orvane._core",
            sources(),
            cxx_std=20,
            include_dirs=[str(ROOT)],
            define_macros=[("ORVANE_VERSION", f'"{VERSION}"'), ("NDEBUG", None)],
            extra_compile_args=["-O3", "-ffp-contract=off", "-Wall", "-Wextra"],
            extra_link_args=["-pthread"],
            libraries=["xlsxwriter"],
        )
    ],
    cmdclass={"build_ext": BuildWithKernelFlags},
    # setuptools' work files beside the CMake trees, not in the source folders.
    options={"build": {"build_base": "build/setuptools", "force": True},
             "egg_info": {"egg_base": "build/setuptools"}},
)
