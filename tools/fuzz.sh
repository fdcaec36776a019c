#!/usr/bin/env bash
# Runs libFuzzer targets for a bounded time. What a run finds is kept in the
# build folder, so the next run starts from there.
#   tools/fuzz.sh BUILD_DIR NAME SECONDS   one target
#   tools/fuzz.sh BUILD_DIR all SECONDS    every target at once, one core each
# Kept in BUILD_DIR: corpus/NAME (inputs found so far), crashes/NAME (inputs
# that failed) and fuzz-logs/NAME.log (the last run's output).
set -euo pipefail
build=$(cd "$1" && pwd) name=$2 seconds=$3
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "$name" = all ]; then
  pids=() names=()
  for bin in "$build"/bin/fuzz_*; do
    [ -x "$bin" ] || continue
    n=${bin##*/fuzz_}
    nice -n 10 "$0" "$build" "$n" "$seconds" &
    pids+=($!) names+=("$n")
  done
  [ ${#pids[@]} -gt 0 ] || { echo "fuzz: no targets in $build/bin" >&2; exit 2; }
  status=0
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || { status=1; echo "fuzz: ${names[$i]} failed" >&2; }
  done
  exit $status
fi

bin=$build/bin/fuzz_$name
[ -x "$bin" ] || { echo "fuzz: no target $name (looked for $bin)" >&2; exit 2; }
corpus=$build/corpus/$name crashes=$build/crashes/$name log=$build/fuzz-logs/$name.log
mkdir -p "$corpus" "$crashes" "${log%/*}"
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
# Seeds: the target's own seed folder, then the shared BMP corpus and samples.
[ -d "$root/fuzz/$name/seeds" ] && cp -r "$root/fuzz/$name/seeds/." "$seeds/"
if [ "$name" != form ]; then
  find "$root/../shared/testdata/bmpsuite" -name '*.bmp' -exec cp {} "$seeds/" \; 2>/dev/null || true
  cp "$build"/../build/samples/*.bmp "$seeds/" 2>/dev/null || true
fi
# A target's word list and its own flags (one per line, # for comments).
flags=()
for d in "$root/fuzz/$name"/*.dict; do [ -f "$d" ] && flags+=(-dict="$d"); done
if [ -f "$root/fuzz/$name/flags" ]; then
  while read -r f; do [ -n "$f" ] && [ "${f#\#}" = "$f" ] && flags+=("$f"); done <"$root/fuzz/$name/flags"
fi
# New inputs go to the first folder, the kept corpus; the seeds are only read.
cd "$seeds"
found_before=$(find "$crashes" -type f | wc -l)
status=0
"$bin" "${flags[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$crashes/" -print_final_stats=1 "$corpus" "$seeds" >"$log" 2>&1 || status=$?
if [ $status -ne 0 ]; then
  tail -40 "$log" >&2
  if [ "$(find "$crashes" -type f | wc -l)" -gt "$found_before" ]; then
    echo "fuzz: $name found a failure; inputs kept in $crashes (log: $log)" >&2
  else
    echo "fuzz: $name stopped with status $status before its time, finding nothing (log: $log)" >&2
  fi
  exit 1
fi
done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
cov=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) corp: \([^ ]*\).*/cov \1, features \2, corpus \3/p' <<<"$done_line")
echo "fuzz $name: ${runs:-?} runs in $seconds s (${rate:-?}/s), ${cov:-no coverage line}, no failure"
