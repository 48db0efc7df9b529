#!/usr/bin/env bash
# Runs the Windows component tests under Wine:
#   run_wine_tests.sh WINDOWS_BUILD_DIR NATIVE_BUILD_DIR
# Creates a throwaway prefix, registers Orvane.dll with regsvr32, runs the host
# test program, compares the fixture dump of Orvane.dll with the native
# build's (time stamps and elapsed times masked), prints "N passed, M failed"
# and removes the prefix. Exits non-zero on any failure.
set -uo pipefail

windows_build=${1:?usage: run_wine_tests.sh WINDOWS_BUILD_DIR NATIVE_BUILD_DIR}
native_build=${2:?usage: run_wine_tests.sh WINDOWS_BUILD_DIR NATIVE_BUILD_DIR}
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}

dll="$windows_build/component/Orvane.dll"
host="$windows_build/tests/component/orvane_host_tests.exe"
native_dump="$native_build/tests/component/native/orvane_report_dump"
for f in "$dll" "$host" "$native_dump"; do
  [ -f "$f" ] || { echo "missing $f (build with make windows native)"; exit 1; }
done

export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/orvane-wine.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
work=$(mktemp -d /tmp/orvane-dump.XXXXXX)
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT

# Every wine call is bounded so a hung prefix cannot stall the build.
run_wine() { timeout 240 "$wine" "$@"; }

passed=0
failed=0
pass() { echo "[  OK  ] $1"; passed=$((passed + 1)); }
fail() { echo "[ FAIL ] $1"; failed=$((failed + 1)); }

echo "Creating the Wine prefix"
if ! timeout 120 "$wine" wineboot --init >/dev/null 2>&1; then
  echo "wineboot failed"
  exit 1
fi

target="$WINEPREFIX/drive_c/orvane"
mkdir -p "$target"
cp "$dll" "$host" "$target/"

if run_wine regsvr32 /s 'C:\orvane\Orvane.dll' >/dev/null 2>&1; then
  pass regsvr32
else
  fail regsvr32
fi

# The host program prints its own per-test lines and a summary line.
host_log="$work/host.log"
run_wine 'C:\orvane\orvane_host_tests.exe' 2>&1 | tr -d '\r' | tee "$host_log"
host_status=${PIPESTATUS[0]}
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$host_log" | tail -1)
if [ -n "$summary" ]; then
  passed=$((passed + $(echo "$summary" | cut -d' ' -f1)))
  failed=$((failed + $(echo "$summary" | cut -d' ' -f3)))
fi
if [ "$host_status" -ne 0 ] && { [ -z "$summary" ] || [ "$(echo "$summary" | cut -d' ' -f3)" = 0 ]; }; then
  fail "host program (exit status $host_status)"
fi

# The same fixture through the native engines and through Orvane.dll.
mask() {
  sed -E -e 's#\([0-9]+/[0-9]+/[0-9]{4} [0-9]+:[0-9]{2}:[0-9]{2} [AP]M\)#(TIME)#g' \
         -e 's#The elapsed time for this solution was [0-9]+:[0-9]{2}:[0-9]{2}\.#The elapsed time for this solution was (ELAPSED).#g' "$1"
}
if "$native_dump" "$work/native.txt" && run_wine 'C:\orvane\orvane_host_tests.exe' --dump 'C:\orvane\wine.txt' >/dev/null 2>&1 \
   && [ -s "$target/wine.txt" ]; then
  if diff -u <(mask "$work/native.txt") <(mask "$target/wine.txt") > "$work/dump.diff"; then
    pass "native and Wine reports and results agree"
  else
    head -60 "$work/dump.diff"
    fail "native and Wine reports and results agree"
  fi
else
  fail "native and Wine reports and results agree (a dump could not be written)"
fi

# The same again after the host has switched its C runtime to a German
# locale (comma as decimal point): the reports must not change.
de_status=0
run_wine 'C:\orvane\orvane_host_tests.exe' --dump 'C:\orvane\wine-de.txt' German > "$work/de.log" 2>&1 || de_status=$?
if [ "$de_status" -eq 3 ]; then
  echo "[ SKIP ] reports under a comma-decimal host locale: $(tr -d '\r' < "$work/de.log")"
elif [ "$de_status" -eq 0 ] && [ -s "$target/wine-de.txt" ] && [ -s "$work/native.txt" ] &&
     diff -u <(mask "$work/native.txt") <(mask "$target/wine-de.txt") > "$work/dump-de.diff"; then
  pass "reports and results agree under a comma-decimal host locale"
else
  head -60 "$work/dump-de.diff" 2>/dev/null
  fail "reports and results agree under a comma-decimal host locale"
fi

# The engines' fast k-means path in the Windows build, each kernel forced in
# turn, against the reference computation of the same build.
kernel_check="$windows_build/tests/component/kernel_check/orvane_kernel_check.exe"
if [ -f "$kernel_check" ]; then
  cp "$kernel_check" "$target/"
  kernel_log="$work/kernel.log"
  if run_wine 'C:\orvane\orvane_kernel_check.exe' 2>&1 | tr -d '\r' | tee "$kernel_log" && [ "${PIPESTATUS[0]}" -eq 0 ]; then
    pass "fast k-means kernels give the reference's bits in the Windows build"
  else
    fail "fast k-means kernels give the reference's bits in the Windows build"
  fi
else
  fail "fast k-means kernels give the reference's bits in the Windows build (missing $kernel_check)"
fi

echo "Wine component tests:"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
