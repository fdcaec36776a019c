#!/usr/bin/env bash
# Runs every benchmark executable of a build and prints one table of ratios
# against the peer each figure is measured beside. The benchmarks' own output
# goes to BUILD_DIR/bench-results/bench.log, their JSON beside it.
#   tools/bench.sh BUILD_DIR [--benchmark_filter=...]
set -euo pipefail
# Absolute: benchmarks may change their working directory.
build=$(cd "$1" && pwd); shift
root=$(cd "$(dirname "$0")/.." && pwd)
out=$build/bench-results
mkdir -p "$out"
rm -f "$out"/*.json
log=$out/bench.log
: > "$log"
found=0
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  found=1
  name=$(basename "$b")
  echo "bench: $name" >&2
  echo "== $name" >> "$log"
  if ! "$b" --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@" >> "$log" 2>&1; then
    echo "bench: $name failed; see $log" >&2
  fi
done
[ $found = 1 ] || { echo "bench: no benchmarks built in $build/bin" >&2; exit 1; }
echo "bench: the benchmarks' own output is in $log" >&2
python3 "$root/tools/bench_table.py" "$out"/*.json | tee "$out/table.txt"
