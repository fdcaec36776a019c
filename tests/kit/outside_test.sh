#!/usr/bin/env bash
# outside_test.sh staged|pkgconfig|subdir BUILD_DIR SOURCE_DIR CMAKE KIT_E2E
#   staged:    the kit installed with DESTDIR into a temporary root; the
#              examples it installs built there as their own project with
#              only find_package(pixgraph) pointing at it.
#   pkgconfig: the tutorial programs built with g++ (and gcc -c for the C
#              one) and the flags pkg-config gives for the staged kit.
#   subdir:    another project that adds the source tree with add_subdirectory.
# Each program built is then checked on the screen by the kit's end-to-end
# test, run against the folder it was built into.
set -euo pipefail

mode=$1
build=$2
src=$3
cmake=$4
kit_e2e=$5

# (No blank in the name: pkg-config output is split at blanks by the shell.)
work=$(mktemp -d "${TMPDIR:-/tmp}/pixgraph-outside.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
run_logged() {  # LOG COMMAND...: runs it, shows the log when it fails
  local log=$1; shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "$*"; }
}

stage() {
  DESTDIR=$work/stage run_logged "$work/install.log" "$cmake" --install "$build" --prefix /usr --component dev
  # No installed text file may point back into the build or the source tree.
  if grep -rlIF -e "$build" -e "$src" "$work/stage"; then
    fail "installed files name the build or source tree"
  fi
  kit_prefix=$work/stage/usr
}

configure_and_build() {  # SOURCE BINARY TARGETS ARGS... (TARGETS: "all" or a list)
  local source=$1 binary=$2 targets=$3; shift 3
  run_logged "$work/configure.log" "$cmake" -S "$source" -B "$binary" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "$@"
  # shellcheck disable=SC2086
  run_logged "$work/build.log" "$cmake" --build "$binary" -j 2 --target $targets
}

case $mode in
  staged)
    stage
    configure_and_build "$kit_prefix/share/doc/pixgraph-dev/examples" "$work/examples" all -DCMAKE_PREFIX_PATH="$kit_prefix" \
      -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$work/examples/bin"
    programs=$work/examples/bin
    filter='Example.*'
    ;;
  pkgconfig)
    command -v pkg-config >/dev/null || fail "pkg-config is not installed"
    stage
    export PKG_CONFIG_PATH=$(dirname "$(find "$kit_prefix" -name pixgraph.pc)")
    programs=$work/pc
    mkdir -p "$programs"
    cd "$programs"
    run_logged "$work/hellowin.log" bash -c \
      "g++ -o hellowin '$src/tests/kit/programs/hellowin.cpp' \$(pkg-config --cflags --libs pixgraph)"
    run_logged "$work/bounce.log" bash -c \
      "g++ -o bounce '$src/tests/kit/programs/bounce.cpp' \$(pkg-config --cflags --libs pixgraph)"
    run_logged "$work/scribble.log" bash -c \
      "gcc -std=c99 -c '$src/tests/kit/programs/scribble.c' \$(pkg-config --cflags pixgraph) &&
       g++ -o scribble scribble.o \$(pkg-config --libs pixgraph)"
    filter='TutorialProgram.*'
    ;;
  subdir)
    configure_and_build "$src/tests/kit/subdir" "$work/subdir" "hellowin red_form" -DPIXGRAPH_SOURCE_DIR="$src" \
      -DPROGRAMS_DIR="$src/tests/kit/programs"
    programs=$work/subdir/bin
    filter='TutorialProgram.HelloWin*:Example.FormProgram*'
    ;;
  *)
    echo "usage: outside_test.sh staged|pkgconfig|subdir BUILD_DIR SOURCE_DIR CMAKE KIT_E2E" >&2
    exit 2
    ;;
esac

KIT_PROGRAMS_DIR=$programs "$kit_e2e" --gtest_filter="$filter"
