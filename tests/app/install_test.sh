#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree: every file in its place, the desktop
# entry and the metainfo valid, and the executable playing a match from a moved prefix with the source and build
# folders out of its reach.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR APP_ID
set -euo pipefail
build="$1" source="$2" id="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }
source="$(realpath "$source")" build="$(realpath "$build")"
inside() { case "$1/" in "$2"/*) return 0 ;; esac; return 1; }
# The scratch folder must lie outside both trees, or covering them would hide the moved install too.
work=""
for base in "${TMPDIR:-/tmp}" /tmp /var/tmp /dev/shm; do
  [ -d "$base" ] && [ -w "$base" ] || continue
  base="$(realpath "$base")"
  if ! inside "$base" "$source" && ! inside "$base" "$build"; then work="$(mktemp -d "$base/mr-install.XXXXXX")"; break; fi
done
[ -n "$work" ] || fail "no scratch folder outside $source and $build"
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
P="$work/prefix"
for f in bin/mouldrush share/mouldrush/Scenes share/mouldrush/Resources share/applications/$id.desktop \
         share/metainfo/$id.metainfo.xml share/man/man6/mouldrush.6 share/icons/hicolor/scalable/apps/mouldrush.svg; do
  [ -e "$P/$f" ] || fail "$f is not installed"
done
for s in 48 64 128 256 512; do
  icon="$P/share/icons/hicolor/${s}x${s}/apps/mouldrush.png"
  [ -f "$icon" ] || fail "the ${s} px icon is not installed"
  # PNG width and height: big-endian words at bytes 16 and 20.
  size=$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$size" = "${s}x${s}" ] || fail "the ${s} px icon is $size"
done

desktop-file-validate "$P/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$P/share/metainfo/$id.metainfo.xml" || fail "metainfo"
grep -q '^Exec=mouldrush' "$P/share/applications/$id.desktop" || fail "desktop entry does not start mouldrush"
grep -q '^Icon=mouldrush$' "$P/share/applications/$id.desktop" || fail "desktop entry names another icon"
# Every screenshot the metainfo names is one of the demo's pictures kept in dist/screenshots for publishing.
for shot in $(grep -o '[a-z]*\.png</image>' "$P/share/metainfo/$id.metainfo.xml" | sed 's|</image>||'); do
  [ -f "$source/dist/screenshots/$shot" ] || fail "the metainfo names $shot, which dist/screenshots lacks"
done
man -l "$P/share/man/man6/mouldrush.6" >/dev/null 2>&1 || [ ! -x "$(command -v man)" ] || fail "manual page"

# No way into the source or build tree is compiled into the program's data: neither tree's asset folder nor
# anything in the build tree. A bare tree path is not looked for: a checkout at a short path such as /app is a
# substring of ordinary strings, and a sanitizer build keeps the names of its source files for its reports.
objcopy -O binary --only-section=.rodata "$P/bin/mouldrush" "$work/rodata" || fail "objcopy cannot read the executable"
for baked in "$source/assets" "$build/"; do
  if grep -qF "$baked" "$work/rodata"; then
    fail "the executable holds the path $baked: $(grep -aoF "$baked" "$work/rodata" | head -1)"
  fi
done

# Moved elsewhere, run from an unrelated folder, with the environment's asset override removed; where a private
# mount namespace can be had, the source and build trees are covered by empty folders as well.
mv "$P" "$work/moved"
mkdir -p "$work/data" "$work/cwd"
cd "$work/cwd"
run=(env -u MOULDRUSH_ASSETS -u MOULDRUSH_DATA_DIR "$work/moved/bin/mouldrush" --headless --autoplay --seed 4
     --seconds 40 --data-dir "$work/data")
out="$work/out.txt"
printf -v cmd '%q ' "${run[@]}"
printf -v hide 'mount -t tmpfs none %q && mount -t tmpfs none %q' "$build" "$source"
# Covering the trees needs a private mount namespace and the right to mount in it; where either is missing the
# moved prefix is still checked, with the trees visible.
if unshare -m --propagation private sh -c "$hide" 2>/dev/null; then
  unshare -m --propagation private sh -c "$hide && $cmd" >"$out" 2>&1 ||
    fail "the moved install failed (exit $?): $(tail -20 "$out")"
else
  echo "note: the source and build trees cannot be covered here; they stay visible, the moved prefix is still checked"
  sh -c "$cmd" >"$out" 2>&1 || fail "the moved install failed (exit $?): $(tail -20 "$out")"
fi
grep -qF "assets in $(realpath "$work/moved")/share/mouldrush" "$out" ||
  fail "assets not found beside the executable: $(grep -m3 -i 'assets' "$out" || head -3 "$out")"
grep -q "mould: table 0 (player)" "$out" || fail "no mould completed by the autoplay finger: $(tail -20 "$out")"
grep -q "stopped after 2400 frames" "$out" || fail "the run did not end as bounded"
if grep -q "\[error\]" "$out"; then fail "errors in the run: $(grep '\[error\]' "$out")"; fi
[ -f "$work/data/logs/mouldrush.log" ] || fail "no log file in the data folder"
echo "install: ok ($(grep -c 'mould: table' "$out") moulds completed by the moved install)"
