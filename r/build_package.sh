#!/usr/bin/env bash
# Assembles the R package orvane from r/ and the engine sources in
# build/r-pkg/orvane, builds its source tarball there and installs it into
# build/r-lib. Usage: r/build_package.sh [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-4}
stage=$root/build/r-pkg
package=$stage/orvane

rm -rf "$package"
mkdir -p "$package/src"
cp -r "$root"/r/DESCRIPTION "$root"/r/NAMESPACE "$root"/r/LICENSE "$root"/r/configure \
  "$root"/r/cleanup "$root"/r/R "$root"/r/man "$root"/r/tests "$package/"
cp "$root"/r/src/*.cpp "$root"/r/src/*.h "$root"/r/src/Makevars.in "$package/src/"
# The engines, compiled into the package from the same sources as zolv, and
# zolv's reading of the results (the quality figures of the summary, the
# replications) and its UTF-8 encoding; standard library only.
for folder in foundation model report kmeans hierarchical ensemble; do
  mkdir -p "$package/src/$folder"
  cp "$root/$folder"/*.h "$root/$folder"/*.cc "$package/src/$folder/"
done
mkdir -p "$package/src/cli/input" "$package/src/cli/output" "$package/src/cli/session"
cp "$root"/cli/input/utf8.h "$root"/cli/input/utf8.cc "$package/src/cli/input/"
for file in cluster_quality.h cluster_quality.cc replication_records.h replication_records.cc \
    result_files.h staged_files.h; do
  cp "$root/cli/output/$file" "$package/src/cli/output/"
done
cp "$root"/cli/session/work_threads.h "$package/src/cli/session/"
Rscript -e "Rcpp::compileAttributes('$package')" >/dev/null

version=$(sed -n 's/^Version: *//p' "$root/r/DESCRIPTION")
(cd "$stage" && rm -f orvane_*.tar.gz && R CMD build --no-build-vignettes orvane >/dev/null)
mkdir -p "$root/build/r-lib"
log=$stage/install.log
if ! MAKEFLAGS="-j$jobs" R CMD INSTALL -l "$root/build/r-lib" "$stage/orvane_$version.tar.gz" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
echo "orvane $version installed into build/r-lib (log: build/r-pkg/install.log)"
