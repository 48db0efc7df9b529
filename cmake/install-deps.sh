#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when any is
# missing. As root it installs them with apt-get; otherwise it names them and
# fails, so that a fresh machine never half-builds.
set -euo pipefail

#
# Usage: install-deps.sh [native|all|bench|r]
#   native  what the native build needs (make demo, make install);
#   all     also the cross compiler and Wine for the Windows component, the
#           fuzzing toolchain, the comma-decimal locale and the Python
#           libraries that the tests compare zolv with (the default);
#   r       R with its headers, Rcpp and testthat, for the R package (make r);
#   bench   the native build plus the peers that bench/peers.py runs zolv
#           against, with Debian's serial OpenBLAS (make bench).
set_name=${1:-all}

native_packages=(
  cmake ninja-build g++ make
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  nlohmann-json3-dev libssl-dev libboost-dev libxlsxwriter-dev
  python3-dev pybind11-dev pkg-config
  zlib1g-dev libzip-dev libxml2-dev libfreexl-dev libreadstat-dev
)
test_packages=(
  g++-mingw-w64-x86-64 mingw-w64-tools libwine-dev wine64
  clang libfuzzer-14-dev libclang-rt-14-dev locales
  python3 python3-numpy python3-scipy python3-sklearn
  python3-pandas python3-matplotlib python3-pytest python3-openpyxl chromium
  python3-pip python3-setuptools python3-pybind11 python3-mypy
  python3-xlwt r-base-core r-cran-haven
)

r_packages=(r-base-dev r-cran-rcpp r-cran-testthat)

bench_packages=(
  python3 python3-numpy python3-scipy python3-sklearn python3-threadpoolctl
  python3-fastcluster libopenblas0-serial
)

case "$set_name" in
  native) packages=("${native_packages[@]}") ;;
  bench) packages=("${native_packages[@]}" "${bench_packages[@]}") ;;
  r) packages=("${r_packages[@]}") ;;
  all) packages=("${native_packages[@]}" "${test_packages[@]}" "${r_packages[@]}") ;;
  *) echo "usage: $0 [native|all|bench|r]" >&2; exit 2 ;;
esac

# The report tests run once under a comma-decimal locale: generate it when
# it is missing (as root; otherwise those tests say that they are skipped).
ensure_comma_locale() {
  [ "$set_name" = all ] || return 0
  if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then return 0; fi
  if [ "$(id -u)" -eq 0 ] && command -v localedef >/dev/null; then
    localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 || echo "Could not generate de_DE.UTF-8" >&2
  fi
  return 0
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  ensure_comma_locale
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
ensure_comma_locale
