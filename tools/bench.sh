#!/usr/bin/env bash
# Runs every benchmark executable of a build and prints one table of ratios
# against the peer each figure is measured beside.
#   tools/bench.sh BUILD_DIR [--benchmark_filter=...]
set -euo pipefail
build=$1; shift
root=$(cd "$(dirname "$0")/.." && pwd)
out=$build/bench-results
mkdir -p "$out"
rm -f "$out"/*.json
found=0
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  found=1
  name=$(basename "$b")
  echo "== $name" >&2
  "$b" --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@" >&2
done
[ $found = 1 ] || { echo "bench: no benchmarks built in $build/bin" >&2; exit 1; }
python3 "$root/tools/bench_table.py" "$out"/*.json
