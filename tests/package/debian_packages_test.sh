#!/usr/bin/env bash
# Makes the Debian packages with CPack, checks their names, contents and
# dependencies, installs them with apt-get, converts a composed document
# with the installed swconv, and removes them again. Needs root and
# dpkg-dev (dpkg-shlibdeps); exits 77, SKIPPED, without them.
#
#   debian_packages_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
# Whether standard input has a line matching grep's arguments. The input is
# read to its end first: grep -q stops at the first match, and under
# pipefail the writer's SIGPIPE would then fail the pipeline.
has_line() { local text; text=$(cat); grep -q "$@" <<<"$text"; }
source_dir=$1 build_dir=$2
skip() { echo "debian packages test: SKIPPED: $*"; exit 77; }
fail() { echo "debian packages test: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || skip "installing packages needs root"
for tool in cpack dpkg-deb dpkg-shlibdeps apt-get; do
  command -v $tool >/dev/null || skip "no $tool (Debian: apt-get install dpkg-dev apt)"
done
packages=(libswfilter0 libswfilter-dev swconv)
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | has_line "ok installed"; then
    skip "$package is installed already; this test would remove it"
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/swfilter-debs.XXXXXX")
installed=0
cleanup() {
  if [ $installed = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 --purge "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build_dir" && cpack -G DEB -B "$work") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^#define SWFILTER_VERSION_STRING "\(.*\)"/\1/p' "$source_dir/include/swfilter/swfilter.h")
arch=$(dpkg --print-architecture)
debs=()
for package in "${packages[@]}"; do
  deb=$work/${package}_${version}_$arch.deb
  [ -f "$deb" ] || fail "no package $deb"
  debs+=("$deb")
done
field() { dpkg-deb -f "$1" "$2"; }
holds() { dpkg-deb -c "$1" | awk '{print $6}' | has_line -x "./$2" || fail "$(basename "$1") lacks /$2"; }

# What each package holds and needs.
holds "${debs[0]}" "usr/lib/libswfilter.so.0"
holds "${debs[0]}" "usr/lib/libswhost.so.0"
holds "${debs[0]}" "usr/share/doc/swfilter/LICENSE"
holds "${debs[1]}" "usr/include/swfilter/swfilter.h"
holds "${debs[1]}" "usr/include/swhost/swhost.h"
holds "${debs[1]}" "usr/lib/libswhost.a"
holds "${debs[1]}" "usr/lib/cmake/swfilter/swfilterConfig.cmake"
holds "${debs[1]}" "usr/lib/pkgconfig/swhost.pc"
holds "${debs[2]}" "usr/bin/swconv"
holds "${debs[2]}" "usr/share/man/man1/swconv.1"
holds "${debs[2]}" "usr/share/bash-completion/completions/swconv"
# dpkg-shlibdeps found the C and C++ runtimes and libcrypto.
for library in libc6 libstdc++6 libssl3; do
  field "${debs[0]}" Depends | has_line "$library" || fail "libswfilter0 does not depend on $library"
  field "${debs[2]}" Depends | has_line "$library" || fail "swconv does not depend on $library"
done
field "${debs[2]}" Depends | has_line "libswfilter0 (= $version)" || fail "swconv does not depend on libswfilter0 $version"
field "${debs[1]}" Depends | has_line "libswfilter0 (= $version)" || fail "libswfilter-dev does not depend on libswfilter0 $version"
dpkg-deb -I "${debs[0]}" shlibs | has_line "^libswhost 0 libswfilter0" || fail "libswfilter0 has no shlibs entry for libswhost"
for deb in "${debs[@]}"; do
  field "$deb" Description | has_line "Licence: MIT" || fail "$(basename "$deb") does not name its licence"
done

installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 "${debs[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install failed"; }
/usr/bin/swcompose "$source_dir/examples/letter.swsrc" -o "$work/letter.sw" || fail "the installed swcompose failed"
got=$(/usr/bin/swconv -t html "$work/letter.sw") || fail "the installed swconv failed"
[ "$got" = "$("$build_dir/bin/swconv" -t html "$work/letter.sw")" ] || fail "the installed swconv writes other html"
/usr/bin/swconv --info | has_line "SmartWare II" || fail "the installed swconv does not describe the filter"
if command -v man >/dev/null; then man -w swconv >/dev/null 2>&1 || fail "man does not find swconv(1)"; fi
pkg-config --exists swhost || fail "pkg-config does not find swhost"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 --purge "${packages[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get remove failed"; }
installed=0
[ ! -e /usr/bin/swconv ] && [ ! -e /usr/lib/libswfilter.so.0 ] || fail "files are left after removing the packages"
echo "debian packages test: ${packages[*]} built, installed, used and removed"
