#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and checks its control data and contents.
# Usage: deb_test.sh BUILD_DIR [BULLET]   (BULLET: "system" when the game links the system's Bullet, else
# "bundled": Bullet is then built into the executable and the package must not depend on its library)
set -euo pipefail
build="$1" bullet="${2:-system}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-shlibdeps missing (package dpkg-dev)"; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(tail -5 "$work/cpack.log")"
deb=$(ls "$work"/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
# Found by dpkg-shlibdeps from the executable, and the packages the game loads by path.
expected=(libsdl2-2.0-0 libsdl2-ttf-2.0-0 libopenal1 libsndfile1 libcurl4 libpng16-16 libc6
          fonts-wqy-microhei libgl1-mesa-dri)
# And the package of every library the packaged executable links (which ones depends on the build: link-time
# optimisation drops a library the game never calls).
owner() {
  local p o
  for p in "$1" "/usr$1" "${1#/usr}"; do
    o=$(dpkg -S "$p" 2>/dev/null | sed -n 1p) && [ -n "$o" ] && { echo "${o%%[:,]*}"; return; }
  done
}
dpkg-deb -x "$deb" "$work/root"
exe="$work/root/usr/bin/mouldrush"
# Where the loader finds each library for this executable (its run path included: the JVM lies outside the
# system's folders).
found=$(ldd "$exe")
for so in $(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  # (Readers of a pipe read it to the end: with pipefail, a writer cut off early fails the line.)
  path=$(awk -v s="$so" '$1 == s && $2 == "=>" && $3 ~ /^\// && !p { p = $3 } END { print p }' <<<"$found")
  [ -n "$path" ] || fail "the executable links $so, which the loader does not find"
  pkg=$(owner "$(realpath "$path")")
  [ -n "$pkg" ] || pkg=$(owner "$path")
  [ -n "$pkg" ] || fail "no package holds $path ($so)"
  expected+=("$pkg")
done
case "$bullet" in
  system) expected+=(libbullet) ;;
  bundled) grep -q "\blibbullet" <<<"$depends" && fail "Bullet is built in, yet Depends names it: $depends" ;;
  *) fail "BULLET is system or bundled, not $bullet" ;;
esac
for p in "${expected[@]}"; do
  grep -q "\b$p" <<<"$depends" || fail "Depends lacks $p: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section"
listing=$(dpkg-deb -c "$deb")
for f in ./usr/bin/mouldrush ./usr/share/mouldrush/Scenes/ ./usr/share/applications/ ./usr/share/metainfo/ \
         ./usr/share/icons/hicolor/256x256/apps/mouldrush.png ./usr/share/man/man6/mouldrush.6; do
  grep -qF " $f" <<<"$listing" || fail "$f is not in the package"
done
echo "deb: ok, $(du -h "$deb" | cut -f1), Depends: $depends"
