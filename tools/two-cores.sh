#!/usr/bin/env bash
# The two-core check: ./run tests, N times in a row (default 3), on cores 0
# and 1 only, as on a fresh two-core machine. Each run's output goes to a log
# of its own; at the end a table gives every stage's time in each run.
#   tools/two-cores.sh [N] [ARGS...]   ARGS go on to ./run tests (and ctest)
# Logs: build-two-cores/run-1.log, ... (PIX_TWO_CORES_LOGS names another
# folder). PIX_QUICK=1 and the other settings of ./run tests pass through.
# Fails when any run fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

runs=3
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  runs=$1
  shift
fi
if [ "$runs" -lt 1 ]; then
  echo "two-cores: N must be 1 or more" >&2
  exit 2
fi
if ! command -v taskset >/dev/null; then
  echo "two-cores: taskset (util-linux) is missing" >&2
  exit 2
fi
if ! taskset -c 0,1 true 2>/dev/null; then
  echo "two-cores: this machine has no cores 0 and 1 to run on" >&2
  exit 2
fi

logs=${PIX_TWO_CORES_LOGS:-$root/build-two-cores}
mkdir -p "$logs"
logs=$(cd "$logs" && pwd)

results=()
files=()
failed=0
for ((i = 1; i <= runs; i++)); do
  log=$logs/run-$i.log
  files+=("$log")
  echo "two-cores: run $i of $runs (log: $log)" >&2
  t0=$SECONDS
  if taskset -c 0,1 "$root/run" tests "$@" >"$log" 2>&1; then
    results+=(passed)
  else
    results+=(FAILED)
    failed=$((failed + 1))
  fi
  echo "two-cores: run $i ${results[-1]} after $((SECONDS - t0)) s" >&2
done

# One row per stage in the order the runs printed them; a cell is the
# stage's seconds, "FAIL n" when it failed, "-" when the run had no such stage.
awk -v results="${results[*]}" '
  FNR == 1 { run++ }
  /^==== .*: passed in [0-9]+ s$/ || /^==== .*: FAILED after [0-9]+ s$/ {
    line = substr($0, 6)
    failed = line ~ /: FAILED after [0-9]+ s$/
    stage = line
    sub(/: (passed in|FAILED after) [0-9]+ s$/, "", stage)
    secs = line
    sub(/^.*: (passed in|FAILED after) /, "", secs)
    sub(/ s$/, "", secs)
    if (!(stage in known)) { known[stage] = 1; order[++stages] = stage }
    cell[stage, run] = failed ? "FAIL " secs : secs
  }
  /^==== all stages done in [0-9]+ s$/ {
    secs = $6
    cell["all stages", run] = secs
  }
  END {
    split(results, result, " ")
    width = length("stage (seconds)")
    for (s = 1; s <= stages; s++) if (length(order[s]) > width) width = length(order[s])
    printf "%-" width "s", "stage (seconds)"
    for (r = 1; r <= run; r++) printf "  %9s", "run " r
    printf "\n"
    order[++stages] = "all stages"
    for (s = 1; s <= stages; s++) {
      printf "%-" width "s", order[s]
      for (r = 1; r <= run; r++) printf "  %9s", ((order[s], r) in cell) ? cell[order[s], r] : "-"
      printf "\n"
    }
    printf "%-" width "s", "result"
    for (r = 1; r <= run; r++) printf "  %9s", result[r]
    printf "\n"
  }
' "${files[@]}"

if [ "$failed" -gt 0 ]; then
  echo "two-cores: $failed of $runs runs failed; the failed stages:" >&2
  for log in "${files[@]}"; do
    grep -H '^==== .*: FAILED after' "$log" >&2 || true
  done
  exit 1
fi
echo "two-cores: all $runs runs passed" >&2
