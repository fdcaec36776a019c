#!/usr/bin/env bash
# install_test.sh tree|deb BUILD_DIR CMAKE CPACK
#   tree: cmake --install into a temporary prefix (with a blank in its name,
#         so the desktop entries' quoting is exercised).
#   deb:  build the Debian packages (pixgraph, pixgraph-dev) into a temporary
#         folder, check their control fields and contents and unpack them
#         with dpkg -x.
# Then: every installed file in place, the desktop entries valid and pointing
# at installed files, each program started the way its entry starts it
# (headless) staying up and ending cleanly, and the noiseframe launcher
# preparing the user's folder.
set -euo pipefail

mode=$1
build=$2
cmake=$3
cpack=$4

fail=0
pass() { echo "ok: $*"; }
bad() { echo "FAIL: $*" >&2; fail=1; }
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then pass "$what"; else bad "$what"; fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/pixgraph install.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Files appear under $root$prefix; the entries name them by $prefix.
case $mode in
  tree)
    prefix=$work/root
    root=
    "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
      { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
    ;;
  deb)
    command -v dpkg-deb >/dev/null || { echo "skip: dpkg-deb is not installed"; exit 77; }
    "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
      { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
    debs=("$work"/pkg/pixgraph_*.deb)
    devdebs=("$work"/pkg/pixgraph-dev_*.deb)
    [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no pixgraph .deb" >&2; exit 1; }
    [ -f "${devdebs[0]}" ] || { echo "FAIL: cpack made no pixgraph-dev .deb" >&2; exit 1; }
    deb=${debs[0]}
    devdeb=${devdebs[0]}
    check "package name" test "$(dpkg-deb -f "$deb" Package)" = pixgraph
    check "kit package name" test "$(dpkg-deb -f "$devdeb" Package)" = pixgraph-dev
    devdepends=$(dpkg-deb -f "$devdeb" Depends)
    echo "pixgraph-dev Depends: $devdepends"
    for lib in libsdl2-dev libsdl2-ttf-dev libpng-dev libfontconfig-dev libx11-dev libxrandr-dev libwayland-dev fonts-dejavu-core; do
      check "kit package depends on $lib" grep -Eq "(^|, )$lib( |,|$)" <<<"$devdepends"
    done
    # What each package holds, as dpkg lists it: the kit's files in the kit
    # package only, and no file in both.
    dpkg -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort >"$work/programs.list"
    dpkg -c "$devdeb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort >"$work/dev.list"
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
    for f in /usr/include/pixgraph/windows.h /usr/include/pixgraph/Windows.h /usr/include/pixgraph/tchar.h \
             /usr/include/pixgraph/vcl.h /usr/include/pixgraph/Graph.h /usr/include/pixgraph/WinGr.h \
             /usr/include/pixgraph/win32/names.h /usr/include/pixgraph/win32/resources.h \
             /usr/lib/$multiarch/libpixgraph-win32.a /usr/lib/$multiarch/libpixgraph-main.a \
             /usr/lib/$multiarch/libpixgraph-graph.a /usr/lib/$multiarch/libpixgraph-vcl.a \
             /usr/lib/$multiarch/cmake/pixgraph/pixgraphConfig.cmake \
             /usr/lib/$multiarch/cmake/pixgraph/pixgraphConfigVersion.cmake \
             /usr/lib/$multiarch/cmake/pixgraph/pixgraphTargets.cmake \
             /usr/lib/$multiarch/cmake/pixgraph/pixgraph_program.cmake \
             /usr/lib/$multiarch/pkgconfig/pixgraph.pc /usr/libexec/pixgraph/rtti_gen \
             /usr/share/pixgraph/MAINICON.ico /usr/share/man/man7/pixgraph.7.gz \
             /usr/share/doc/pixgraph-dev/copyright /usr/share/doc/pixgraph-dev/changelog.gz \
             /usr/share/doc/pixgraph-dev/examples/CMakeLists.txt; do
      check "pixgraph-dev holds $f" grep -qx "$f" "$work/dev.list"
      check "pixgraph does not hold $f" test -z "$(grep -x "$f" "$work/programs.list")"
    done
    check "pixgraph-dev holds no test hooks or private headers" \
      test -z "$(grep -E 'testing|/src/|internal' "$work/dev.list")"
    check "the packages share no file" test -z "$(comm -12 "$work/programs.list" "$work/dev.list")"
    check "pixgraph still holds the programs" grep -qx /usr/bin/noiseframe "$work/programs.list"
    dpkg-deb --fsys-tarfile "$devdeb" | tar -xO ./usr/lib/$multiarch/libpixgraph-win32.a >"$work/win32.a"
    check "the kit's static library keeps the calls' symbols" \
      grep -qw RegisterClassA <(nm -g --defined-only "$work/win32.a" 2>/dev/null)
    check "the kit's static library carries no debug information" \
      test -z "$(objdump -h "$work/win32.a" 2>/dev/null | grep -w '\.debug_info')"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for lib in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 libpng16-16 fonts-dejavu-core libc6; do
      check "package depends on $lib" grep -Eq "(^|, )$lib( |,|$)" <<<"$depends"
    done
    check "the programs do without SDL_image" test -z "$(grep -o 'libsdl2-image[^,]*' <<<"$depends")"
    root=$work/unpacked
    dpkg -x "$deb" "$root"
    dpkg -x "$devdeb" "$root"
    prefix=/usr
    ;;
  *)
    echo "usage: install_test.sh tree|deb BUILD_DIR CMAKE CPACK" >&2
    exit 2
    ;;
esac
inst=$root$prefix
bin=$inst/bin
samples=$inst/share/pixgraph/samples
apps=$inst/share/applications
icons=$inst/share/icons/hicolor
icon_name=pixgraph
launcher=$inst/libexec/pixgraph/start-noiseframe
doc=$inst/share/doc/pixgraph
man1=$inst/share/man/man1

# --- installed files -------------------------------------------------------

programs=(pixshow-CAT256 pixshow-TC pixshow-CAT16 noiseframe)
for p in "${programs[@]}"; do
  check "program $p installed" test -x "$bin/$p"
done
for s in CAT256.bmp TC.bmp CAT16.bmp; do
  check "sample $s installed unchanged" cmp -s "$build/samples/$s" "$samples/$s"
done
check "launcher installed" test -x "$launcher"

# Width and height from the PNG's IHDR chunk, which always comes first.
png_size() {
  local sig ihdr
  sig=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
  ihdr=$(od -An -c -j12 -N4 "$1" | tr -d ' \n')
  [ "$sig" = 89504e470d0a1a0a ] && [ "$ihdr" = IHDR ] || return 1
  echo "$(od -An -tu4 --endian=big -j16 -N4 "$1" | tr -d ' ')x$(od -An -tu4 --endian=big -j20 -N4 "$1" | tr -d ' ')"
}
for size in 16 22 24 32 48 64 128 256; do
  check "icon $size x $size is a PNG of that size" \
    test "$(png_size "$icons/${size}x${size}/apps/$icon_name.png" 2>/dev/null)" = "${size}x${size}"
done

# --- documentation -----------------------------------------------------------

check "copyright file in the machine-readable format" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright"
check "copyright file names its files and licence" grep -q '^Files: \*$' "$doc/copyright"
check "changelog.gz is gzip without a name or time stamp" \
  test "$(od -An -tx1 -j3 -N5 "$doc/changelog.gz" 2>/dev/null | tr -d ' ')" = 0000000000
if command -v dpkg-parsechangelog >/dev/null; then
  zcat "$doc/changelog.gz" >"$work/changelog" 2>/dev/null || : >"$work/changelog"
  check "changelog.gz parses as a Debian changelog of pixgraph" \
    test "$(dpkg-parsechangelog -l "$work/changelog" -S Source 2>/dev/null)" = pixgraph
fi
for p in "${programs[@]}"; do
  page=$man1/$p.1.gz
  if [ ! -f "$page" ]; then bad "manual page $p.1.gz installed"; continue; fi
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  check "manual page $p renders without warnings${warnings:+: $warnings}" test -z "$warnings"
  check "manual page $p is named $p" grep -q "^ *$p - " <(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null)
done
# man -k reads the index mandb makes of the installed pages.
if command -v mandb >/dev/null; then
  mandb -q -c "$inst/share/man" >/dev/null 2>&1 || true
  found=$(MANPATH=$inst/share/man man -k 'pixshow|noiseframe' 2>/dev/null)
  for p in "${programs[@]}"; do
    check "man -k lists $p" grep -q "^$p (1)" <<<"$found"
  done
fi

# --- desktop entries -------------------------------------------------------

# The value of KEY in the [Desktop Entry] group, string escapes undone.
entry_value() {  # FILE KEY
  sed -n '/^\[Desktop Entry\]/,/^\[/p' "$1" | sed -n "s/^$2=//p" | head -n1 |
    sed -e 's/\\\\/\x01/g' -e 's/\\s/ /g' -e 's/\x01/\\/g'
}
# The program of an Exec value: its first argument, unquoted.
exec_program() {
  local v=$1
  if [ "${v:0:1}" = '"' ]; then
    v=${v#\"}
    v=${v%%\"*}  # our paths hold no escaped quote
    printf '%s' "$v" | sed -e 's/\\\([`$\\]\)/\1/g'
  else
    printf '%s' "${v%% *}"
  fi
}

declare -A entry_program=(
  [pixshow-CAT256]=$prefix/bin/pixshow-CAT256
  [pixshow-TC]=$prefix/bin/pixshow-TC
  [pixshow-CAT16]=$prefix/bin/pixshow-CAT16
  [noiseframe]=$prefix/libexec/pixgraph/start-noiseframe
)
declare -A entry_image=([pixshow-CAT256]=CAT256.bmp [pixshow-TC]=TC.bmp [pixshow-CAT16]=CAT16.bmp)
# The entry that opens a file given by the desktop ("Open with").
entry_program[pixshow]=$prefix/bin/pixshow-TC

have_validator=0
command -v desktop-file-validate >/dev/null && have_validator=1
[ $have_validator = 1 ] || echo "note: desktop-file-validate is not installed; entries not validated"

for id in "${!entry_program[@]}"; do
  f=$apps/$id.desktop
  if [ ! -f "$f" ]; then bad "desktop entry $id.desktop installed"; continue; fi
  if [ $have_validator = 1 ]; then
    out=$(desktop-file-validate "$f" 2>&1) && [ -z "$out" ] && pass "$id.desktop validates" ||
      bad "$id.desktop validates: $out"
  fi
  check "$id.desktop is an application" test "$(entry_value "$f" Type)" = Application
  check "$id.desktop has a name" test -n "$(entry_value "$f" Name)"
  exe=$(exec_program "$(entry_value "$f" Exec)")
  check "$id.desktop Exec is $prefix's program" test "$exe" = "${entry_program[$id]}"
  check "$id.desktop Exec is installed" test -x "$root$exe"
  ic=$(entry_value "$f" Icon)
  check "$id.desktop names the icon by its name" test "$ic" = "$icon_name"
  path=$(entry_value "$f" Path)
  if [ -n "${entry_image[$id]:-}" ]; then
    check "$id.desktop Path holds ${entry_image[$id]}" test -f "$root$path/${entry_image[$id]}"
  fi
done

f=$apps/pixshow.desktop
if [ -f "$f" ]; then
  check "pixshow.desktop passes the file" grep -q ' %f$' <<<"$(entry_value "$f" Exec)"
  check "pixshow.desktop opens BMP images" test "$(entry_value "$f" MimeType)" = "image/bmp;image/x-bmp;"
  check "pixshow.desktop is named pixshow" test "$(entry_value "$f" Name)" = pixshow
fi

# --- the kit's documentation ---------------------------------------------------

page=$inst/share/man/man7/pixgraph.7.gz
if [ -f "$page" ]; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  check "manual page pixgraph(7) renders without warnings${warnings:+: $warnings}" test -z "$warnings"
  check "manual page pixgraph(7) is named pixgraph" grep -q "^ *pixgraph - " <(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null)
  check "manual page pixgraph(7) says the text's code page" grep -q "code page 1251" <(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null)
else
  bad "manual page pixgraph.7.gz installed"
fi
check "kit copyright file in the machine-readable format" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$inst/share/doc/pixgraph-dev/copyright"

# --- lintian on the packages -------------------------------------------------

if [ "$mode" = deb ]; then
  if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 -I "$deb" "$devdeb" >"$work/lintian.log" 2>&1 || true
    cat "$work/lintian.log"
    check "lintian finds no errors" test -z "$(grep '^E: ' "$work/lintian.log")"
    check "lintian finds no warnings" test -z "$(grep '^W: ' "$work/lintian.log")"
  else
    echo "note: lintian is not installed; package not checked"
  fi
fi

# --- starting the programs ---------------------------------------------------

# start DIR PROGRAM [ENV...]: starts PROGRAM in DIR headless, with a private
# HOME and the arguments in program_args; sets $started.
program_args=()
start() {
  local dir=$1 exe=$2; shift 2
  (cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$work/home" \
    LAYER_BACKEND=headless "$@" "$exe" "${program_args[@]}") >"$work/out.log" 2>&1 </dev/null &
  started=$!
  pids+=("$started")
}

# stays_up_then_ends NAME: the program must still run a moment after start,
# and end on SIGTERM through its own close, exiting 0.
stays_up_then_ends() {
  local name=$1 i status
  for i in $(seq 15); do
    sleep 0.1
    kill -0 "$started" 2>/dev/null || break
  done
  if ! kill -0 "$started" 2>/dev/null; then
    status=0
    wait "$started" || status=$?
    bad "$name stays up (ended with status $status): $(head -c 600 "$work/out.log")"
    return
  fi
  pass "$name stays up"
  kill -TERM "$started"
  status=0
  wait "$started" || status=$?
  if [ $status = 0 ]; then
    pass "$name ends cleanly on SIGTERM (status $status)"
  else
    bad "$name ends cleanly on SIGTERM (status $status): $(head -c 600 "$work/out.log")"
  fi
}

mkdir -p "$work/home"
for id in pixshow-CAT256 pixshow-TC pixshow-CAT16; do
  f=$apps/$id.desktop
  [ -f "$f" ] || continue
  start "$root$(entry_value "$f" Path)" "$root$(exec_program "$(entry_value "$f" Exec)")"
  stays_up_then_ends "$id from its desktop entry"
  # pixshow names on standard error an image it cannot read.
  check "$id from its desktop entry finds its image" test ! -s "$work/out.log"
done
# As a file manager starts it for a picture: Exec with %f, in some other folder.
f=$apps/pixshow.desktop
if [ -f "$f" ]; then
  mkdir -p "$work/somewhere"
  program_args=("$samples/CAT16.bmp")
  start "$work/somewhere" "$root$(exec_program "$(entry_value "$f" Exec)")"
  program_args=()
  stays_up_then_ends "pixshow.desktop with a file"
  check "pixshow.desktop with a file shows it without a word" test ! -s "$work/out.log"
fi
# ...which it does when started anywhere else, so the check above means something.
mkdir -p "$work/elsewhere"
start "$work/elsewhere" "$bin/pixshow-CAT256"
stays_up_then_ends "pixshow-CAT256 outside the samples folder"
check "pixshow-CAT256 outside the samples folder reports its missing image" test -s "$work/out.log"

# noiseframe through its launcher: the user's folder, made once.
sample16=$samples/CAT16.bmp
if [ -x "$launcher" ]; then
  # Where the copy lands for each XDG_DATA_HOME (relative ones are ignored).
  cases=(
    "unset|$work/home/.local/share/noiseframe"
    "$work/xdg data|$work/xdg data/noiseframe"
    "relative/data|$work/home/.local/share/noiseframe"
  )
  for c in "${cases[@]}"; do
    xdg=${c%%|*}
    want=${c#*|}
    rm -rf "$work/home" "$work/xdg data"
    mkdir -p "$work/home"
    if [ "$xdg" = unset ]; then
      start "$work" "$launcher"
    else
      start "$work" "$launcher" XDG_DATA_HOME="$xdg"
    fi
    stays_up_then_ends "noiseframe via launcher (XDG_DATA_HOME $xdg)"
    check "launcher copied CAT16.bmp to $want" cmp -s "$sample16" "$want/CAT16.bmp"
    check "launcher left no temporary file in $want" test -z "$(find "$want" -name '.CAT16*')"
  done

  # The user's own picture is never replaced.
  folder=$work/home/.local/share/noiseframe
  printf 'mine' >"$folder/CAT16.bmp"
  start "$work" "$launcher"
  stays_up_then_ends "noiseframe via launcher with the user's own picture"
  check "launcher kept the user's CAT16.bmp" test "$(cat "$folder/CAT16.bmp")" = mine
  # Also under another spelling, which would lose to a copy named CAT16.bmp.
  rm -f "$folder"/* && printf 'mine' >"$folder/cat16.bmp"
  start "$work" "$launcher"
  stays_up_then_ends "noiseframe via launcher with the user's own cat16.bmp"
  check "launcher made no CAT16.bmp beside the user's cat16.bmp" test "$(ls "$folder")" = cat16.bmp

  # Where no folder can be had: a clear error, and noiseframe not started.
  refuses() {  # WHAT MESSAGE ENV-ARGUMENT...
    local what=$1 message=$2 status=0; shift 2
    # (timeout only so a launcher that starts noiseframe anyway can't hang us)
    (cd "$work" && env -u XDG_DATA_HOME "$@" LAYER_BACKEND=headless timeout 20 "$launcher") \
      >"$work/out.log" 2>&1 </dev/null || status=$?
    check "launcher refuses when $what (status $status)" test $status = 1
    check "launcher explains when $what" grep -qF "$message" "$work/out.log"
  }
  rm -rf "$work/home" && mkdir -p "$work/home/.local" && : >"$work/home/.local/share"
  refuses "its folder can't be made" "cannot create the folder $work/home/.local/share/noiseframe" HOME="$work/home"
  refuses "neither HOME nor XDG_DATA_HOME is set" "neither XDG_DATA_HOME nor HOME is set" -u HOME
fi

exit $fail
