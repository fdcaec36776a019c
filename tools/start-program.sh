#!/usr/bin/env bash
# start-program.sh BUILD_DIR PROGRAM [ARGUMENT...]
# Runs BUILD_DIR/bin/PROGRAM with its arguments in BUILD_DIR/samples. With a desktop (DISPLAY or
# WAYLAND_DISPLAY set) it simply runs there. Without one it runs on a private
# Xvfb, waits until the window is painted, saves a screenshot to
# BUILD_DIR/screenshots/PROGRAM.png, then closes the program and the server.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: start-program.sh BUILD_DIR PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
prog=$2
shift 2
exe=$build/bin/$prog
if [ ! -x "$exe" ]; then
  echo "start-program: $exe is not built" >&2
  exit 1
fi
if [ ! -d "$build/samples" ]; then
  echo "start-program: $build/samples is missing" >&2
  exit 1
fi
cd "$build/samples"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe" "$@"
fi

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "start-program: $tool is not installed" >&2; exit 1; }
done
xshot=$build/bin/xshot
xclose=$build/bin/xclose
for tool in "$xshot" "$xclose"; do
  [ -x "$tool" ] || { echo "start-program: $tool is not built (target xshot)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
prog_pid=
cleanup() {
  if [ -n "$prog_pid" ] && kill -0 "$prog_pid" 2>/dev/null; then kill -KILL "$prog_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 300); do
  grep -q . "$work/display" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "start-program: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
grep -q . "$work/display" || { echo "start-program: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
echo "start-program: $prog on a private X server at $DISPLAY (1366x768)"

"$exe" "$@" &
prog_pid=$!

# The window appears ...
window=
for _ in $(seq 1 600); do
  kill -0 "$prog_pid" 2>/dev/null || break
  window=$(xdotool search --onlyvisible --pid "$prog_pid" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.05
done
if [ -z "$window" ]; then
  if kill -0 "$prog_pid" 2>/dev/null; then
    echo "start-program: $prog showed no window" >&2
  else
    rc=0; wait "$prog_pid" || rc=$?; prog_pid=
    echo "start-program: $prog ended with exit code $rc before showing a window" >&2
  fi
  exit 1
fi

# ... and is painted once the program has gone idle: no CPU time used for a
# second (drawing a large image takes a while).
cpu() { awk '{ print $14 + $15 }' "/proc/$prog_pid/stat" 2>/dev/null || echo gone; }
last=$(cpu); still=0
for _ in $(seq 1 1200); do
  sleep 0.25
  now=$(cpu)
  [ "$now" = gone ] && break
  if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
  last=$now
  [ "$still" -ge 4 ] && break
done

mkdir -p "$build/screenshots"
shot=$build/screenshots/$prog.png
"$xshot" "$shot"
echo "screenshot: $shot"

# Close it the way the desktop's close button does.
rc=0
if kill -0 "$prog_pid" 2>/dev/null; then
  "$xclose" "$prog_pid" || true
  for _ in $(seq 1 200); do
    kill -0 "$prog_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$prog_pid" 2>/dev/null; then
    echo "start-program: $prog did not close; killing it" >&2
    kill -KILL "$prog_pid" 2>/dev/null || true
  fi
fi
wait "$prog_pid" || rc=$?
prog_pid=
echo "start-program: $prog ended with exit code $rc"
exit "$rc"
