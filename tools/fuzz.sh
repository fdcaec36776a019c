#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time on a fresh copy of its seeds.
#   tools/fuzz.sh BUILD_DIR NAME SECONDS
set -euo pipefail
build=$1 name=$2 seconds=$3
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$build/bin/fuzz_$name
[ -x "$bin" ] || { echo "fuzz: no target $name (looked for $bin)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
# Seeds: the project's own seed folder, then the shared BMP corpus and samples.
[ -d "$root/fuzz/$name/seeds" ] && cp -r "$root/fuzz/$name/seeds/." "$work/corpus/"
if [ "$name" != form ]; then
  find "$root/../shared/testdata/bmpsuite" -name '*.bmp' -exec cp {} "$work/corpus/" \; 2>/dev/null || true
  cp "$build"/../build/samples/*.bmp "$work/corpus/" 2>/dev/null || true
fi
dict=()
for d in "$root/fuzz/$name"/*.dict; do [ -f "$d" ] && dict=(-dict="$d"); done
cd "$work"
"$bin" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 corpus >"$work/log" 2>&1 || {
  status=$?
  tail -40 "$work/log" >&2
  mkdir -p "$root/build-fuzz/crashes/$name"
  cp "$work"/artifacts/* "$root/build-fuzz/crashes/$name/" 2>/dev/null || true
  echo "fuzz: $name found a failure; inputs kept in build-fuzz/crashes/$name" >&2
  exit $status
}
grep -E '^stat::number_of_executed_units|^Done' "$work/log" | sed "s/^/fuzz $name: /" || true
