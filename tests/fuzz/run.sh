#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a set time, several at once:
#   tests/fuzz/run.sh <fuzz build folder> <seconds per target> <targets at once> [target...]
# Each target starts from its seed corpus (written by kv_fuzz_seeds on first use) and
# its own corpus of earlier runs in <build>/fuzz/corpus/. The first crash, leak, hang or
# out-of-memory stops the run: its input is saved in <build>/fuzz/crashes/ and the log
# of that target is shown (with FUZZ_KEEP_GOING=1 the other targets still run). Prints
# executions and coverage of every target at the end. FUZZ_SEED fixes libFuzzer's random
# seed, so that a short run tries the same inputs every time.
set -uo pipefail

build=${1:?fuzz build folder}
seconds=${2:-180}
jobs=${3:-8}
shift 3 || shift $#
fuzz="$build/fuzz"
seeds="$fuzz/seeds"
logs="$fuzz/logs"
crashes="$fuzz/crashes"

if [ ! -d "$seeds" ] || [ "$fuzz/kv_fuzz_seeds" -nt "$seeds" ]; then
  rm -rf "$seeds"
  "$fuzz/kv_fuzz_seeds" "$seeds" "$build/data" "$build/game/zzzz.saf" || exit 1
fi
mkdir -p "$logs" "$crashes" "$fuzz/corpus"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for t in "$fuzz"/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $fuzz"; exit 1; }

run_one() {
  local name=$1 seconds=$2 fuzz=$3
  local short=${name#fuzz_}
  local corpus="$fuzz/corpus/$short" seed="$fuzz/seeds/$short"
  mkdir -p "$corpus" "$seed"
  # Leaks are checked at the end of each input; -timeout catches a hang, -rss_limit_mb
  # an input that makes a reader allocate without bound.
  local seed_flag=()
  [ -n "${FUZZ_SEED:-}" ] && seed_flag=(-seed="$FUZZ_SEED")
  "$fuzz/$name" "${seed_flag[@]}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -max_len=1048576 \
    -print_final_stats=1 -artifact_prefix="$fuzz/crashes/$short-" "$corpus" "$seed" \
    > "$fuzz/logs/$short.log" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "FAILED: $name (exit $rc); input saved as:"
    ls -t "$fuzz/crashes/$short-"* 2>/dev/null | head -1
    grep -m1 -B2 -A25 -E 'ERROR|runtime error|Timeout|out-of-memory|round trip' "$fuzz/logs/$short.log" | head -40
    [ "${FUZZ_KEEP_GOING:-0}" = 1 ] && return 1
    return 255  # xargs starts no further target
  fi
  echo "ok: $name"
}
export -f run_one

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$fuzz"
status=$?

printf '\n%-28s %12s %8s %8s\n' target executions cov features
for name in "${targets[@]}"; do
  log="$logs/${name#fuzz_}.log"
  [ -f "$log" ] || continue
  runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1)
  line=$(grep -E '#[0-9]+[[:space:]]+(DONE|NEW|pulse|REDUCE|INITED)' "$log" | tail -1)
  cov=$(echo "$line" | grep -oE 'cov: [0-9]+' | grep -oE '[0-9]+')
  ft=$(echo "$line" | grep -oE 'ft: [0-9]+' | grep -oE '[0-9]+')
  printf '%-28s %12s %8s %8s\n' "${name#fuzz_}" "${runs:--}" "${cov:--}" "${ft:--}"
done
if [ $status -ne 0 ]; then
  echo "fuzzing stopped at a failure (inputs in $crashes)"
  exit 1
fi
echo "${#targets[@]} fuzz targets ran ${seconds}s each without a failure"
