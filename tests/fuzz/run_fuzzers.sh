#!/usr/bin/env bash
# Runs the libFuzzer targets side by side, each for a bounded time:
#   run_fuzzers.sh FUZZ_BUILD_DIR SECONDS [TARGET...]
# Each target starts from its seed corpus in tests/fuzz/corpus/TARGET and
# keeps what it finds in FUZZ_BUILD_DIR/corpus/TARGET for the next run; a
# crash or a broken promise leaves its input in FUZZ_BUILD_DIR/artifacts.
# FUZZ_WORKERS=N runs N processes per target (default 1). Prints each
# target's executions and exits non-zero when any target found something.
set -uo pipefail

build=${1:?usage: run_fuzzers.sh FUZZ_BUILD_DIR SECONDS [TARGET...]}
seconds=${2:?usage: run_fuzzers.sh FUZZ_BUILD_DIR SECONDS [TARGET...]}
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(csv_reader data_file_reader user_starts user_means custom_ensemble engine_fronts
                                gzip_text statistics_file workbook_xlsx workbook_xls
                                model_reader option_parser assign)
workers=${FUZZ_WORKERS:-1}
seeds_root=$(cd "$(dirname "$0")" && pwd)/corpus

mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"
build=$(cd "$build" && pwd)  # the workers run from the log directory
pids=()
for t in "${targets[@]}"; do
  bin="$build/tests/fuzz/${t}_fuzzer"
  [ -x "$bin" ] || { echo "missing $bin (make fuzz builds it)"; exit 1; }
  mkdir -p "$build/corpus/$t"
  rm -f "$build/logs/$t".*log
  args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" "$seeds_root/$t")
  if [ "$workers" -gt 1 ]; then
    # Workers share the corpus directory; each writes fuzz-N.log in the current directory.
    (cd "$build/logs" && exec timeout $((seconds + 60)) "$bin" -jobs="$workers" -workers="$workers" \
       "${args[@]}" > "$t.log" 2>&1; for f in fuzz-*.log; do [ -f "$f" ] && mv "$f" "$t.$f"; done) &
  else
    timeout $((seconds + 60)) "$bin" "${args[@]}" > "$build/logs/$t.log" 2>&1 &
  fi
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "[ FAIL ] fuzz $t"
    grep -h -E 'finding|ERROR|runtime error|SUMMARY|Test unit written' "$build/logs/$t".*log "$build/logs/$t.log" 2>/dev/null | head -20
  fi
  runs=$(cat "$build/logs/$t".*log "$build/logs/$t.log" 2>/dev/null |
         sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
  echo "[ fuzz ] $t: $runs executions in ${seconds} s"
done
exit "$failed"
