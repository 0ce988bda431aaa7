#!/usr/bin/env bash
# Makes the Debian packages with CPack and checks what they hold, what they
# depend on and what lintian says of them; then installs them as a user's
# machine would, with apt-get, into a Debian root of the test's own, never
# into this system. The root is a minbase one that debootstrap makes from
# Debian's mirror once and keeps in BUILD_DIR/package-root, copied afresh
# for every run, with the packages apt downloaded kept beside it: a second
# run downloads nothing until the mirror moves on. In the copy the installed
# swconv converts a composed document, python3 imports swfilter, programs
# build against libswfilter-dev with pkg-config and CMake, and purging the
# packages leaves nothing of them. Needs root (for chroot), dpkg-dev,
# debootstrap and lintian; exits 77, SKIPPED, without them.
#
#   debian_packages_test.sh SOURCE_DIR BUILD_DIR
#
# SWFILTER_DEBIAN_MIRROR names another mirror than deb.debian.org.
set -euo pipefail
# Whether standard input has a line matching grep's arguments. The input is
# read to its end first: grep -q stops at the first match, and under
# pipefail the writer's SIGPIPE would then fail the pipeline.
has_line() { local text; text=$(cat); grep -q "$@" <<<"$text"; }
source_dir=$1 build_dir=$2
skip() { echo "debian packages test: SKIPPED: $*"; exit 77; }
fail() { echo "debian packages test: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || skip "the test root is entered with chroot, which needs root"
for tool in cpack:cmake dpkg-shlibdeps:dpkg-dev dpkg-architecture:dpkg-dev readelf:binutils debootstrap:debootstrap \
    lintian:lintian unshare:util-linux flock:util-linux; do
  command -v "${tool%%:*}" >/dev/null || skip "no ${tool%%:*} (Debian: apt-get install ${tool#*:})"
done

version=$(sed -n 's/^#define SWFILTER_VERSION_STRING "\(.*\)"/\1/p' "$source_dir/include/swfilter/swfilter.h")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch
packages=(libswfilter0 libswfilter-dev swconv)
if compgen -G "$build_dir/python/swfilter/_swfilter*.so" >/dev/null; then packages+=(python3-swfilter); fi
if [ -x "$build_dir/bin/swserve" ]; then packages+=(swfilter-server); fi

cache=$build_dir/package-root
mkdir -p "$cache/archives"
# What a run that was killed left (a run takes minutes).
find "$cache" -maxdepth 1 -name 'run.*' -mmin +120 -exec rm -rf {} +
work=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$work/debs") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
declare -A deb
for package in "${packages[@]}"; do
  deb[$package]=$work/debs/${package}_${version}_$arch.deb
  [ -f "${deb[$package]}" ] || fail "no package ${deb[$package]}"
done
field() { dpkg-deb -f "${deb[$1]}" "$2"; }
contents() { dpkg-deb -c "${deb[$1]}" | awk '{print substr($6, 3)}'; }
holds() { contents "$1" | has_line -x "$2" || fail "$1 lacks /$2"; }

# What each package holds: the libraries in the multiarch folder, the man
# pages compressed, in every package its copyright and changelog, a static
# library in the -dev package only.
holds libswfilter0 "$libdir/libswfilter.so.0"
holds libswfilter0 "$libdir/libswhost.so.0"
holds libswfilter-dev usr/include/swfilter/swfilter.h
holds libswfilter-dev usr/include/swhost/swhost.h
holds libswfilter-dev "$libdir/libswhost.a"
holds libswfilter-dev "$libdir/cmake/swfilter/swfilterConfig.cmake"
holds libswfilter-dev "$libdir/pkgconfig/swhost.pc"
holds swconv usr/bin/swconv
holds swconv usr/share/man/man1/swconv.1.gz
holds swconv usr/share/man/man1/swcompose.1.gz
holds swconv usr/share/bash-completion/completions/swconv
holds swconv usr/share/doc/swconv/identify.md
# The pdf writer's module, where the build has one, in the library
# folder's private one, linked from beside the Python module.
with_pdf=
[ -f "$build_dir/bin/swhost-pdf.so" ] && with_pdf=1
[ -n "$with_pdf" ] && holds libswfilter0 "$libdir/swfilter/swhost-pdf.so"
if [ -n "${deb[python3-swfilter]:-}" ]; then
  holds python3-swfilter usr/lib/python3/dist-packages/swfilter/__init__.py
  [ -n "$with_pdf" ] && holds python3-swfilter usr/lib/python3/dist-packages/swfilter/swhost-pdf.so
fi
if [ -n "${deb[swfilter-server]:-}" ]; then
  holds swfilter-server usr/bin/swserve
  holds swfilter-server usr/share/man/man1/swserve.1.gz
  holds swfilter-server usr/lib/systemd/system/swserve.service
  holds swfilter-server etc/swfilter/swserve.conf
  dpkg-deb -I "${deb[swfilter-server]}" conffiles | has_line -x /etc/swfilter/swserve.conf ||
    fail "swfilter-server does not keep its config as a conffile"
  # No maintainer script enables or starts the unit: it stays disabled.
  dpkg-deb -I "${deb[swfilter-server]}" postinst >/dev/null 2>&1 && fail "swfilter-server has a postinst"
fi
for package in "${packages[@]}"; do
  holds "$package" "usr/share/doc/$package/copyright"
  holds "$package" "usr/share/doc/$package/changelog.gz"
  contents "$package" | has_line -E '^usr/share/man/.*\.[0-9]$' && fail "$package has an uncompressed man page"
  [ "$package" = libswfilter-dev ] || ! contents "$package" | has_line '\.a$' || fail "$package holds a static library"
  field "$package" Description | has_line "Licence: MIT (/usr/share/doc/$package/copyright)" ||
    fail "$package does not name its licence"
done
mkdir "$work/dev"
dpkg-deb -x "${deb[libswfilter-dev]}" "$work/dev"
readelf -S -W "$work/dev/$libdir/libswhost.a" | has_line '\.debug_' && fail "libswhost.a keeps its debug information"
zcat "$work/dev/usr/share/doc/libswfilter-dev/changelog.gz" | head -n 1 | has_line -E "^swfilter \($version\) (unstable|UNRELEASED); urgency=medium$" ||
  fail "the changelog does not begin with version $version"

# What each package needs: dpkg-shlibdeps found the C and C++ runtimes and
# libcrypto, the filter is named by hand, python3 is the one built for.
for package in libswfilter0 swconv; do
  for library in libc6 libstdc++6 libssl3; do
    field $package Depends | has_line "$library" || fail "$package does not depend on $library"
  done
done
for package in libswfilter-dev swconv ${deb[python3-swfilter]:+python3-swfilter} ${deb[swfilter-server]:+swfilter-server}; do
  field $package Depends | has_line "libswfilter0 (= $version)" || fail "$package does not depend on libswfilter0 $version"
done
if [ -n "${deb[python3-swfilter]:-}" ]; then
  field python3-swfilter Depends | has_line "python3 (<< " || fail "python3-swfilter does not name its python3"
fi
dpkg-deb -I "${deb[libswfilter0]}" shlibs | has_line "^libswhost 0 libswfilter0" || fail "libswfilter0 has no shlibs entry for libswhost"
dpkg-deb -I "${deb[libswfilter0]}" triggers | has_line -x "activate-noawait ldconfig" || fail "libswfilter0 does not trigger ldconfig"

# No error and no warning but one: CPack writes postinst and postrm scripts
# that run ldconfig for every package of shared libraries in /usr/lib, and
# has no way to leave them out; the trigger does the same, once.
lintian --fail-on error,warning --suppress-tags maintscript-calls-ldconfig "${deb[@]}" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian finds fault with the packages"; }

# A command in the root folder $1, in a mount and process namespace of its
# own with its own /proc (the tools find themselves through /proc/self/exe):
# nothing outlives the command.
in_folder() {
  local folder=$1
  shift
  unshare --mount --pid --fork --mount-proc="$folder/proc" chroot "$folder" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

# The root, made once with apt's lists. Its release is this system's, whose
# libraries the packages were built against.
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=${SWFILTER_DEBIAN_MIRROR:-http://deb.debian.org/debian}
(
  flock 9
  [ -f "$cache/base/.complete" ] && exit 0
  rm -rf "$cache/base" "$cache/base.new"
  echo "debian packages test: making a $suite root with debootstrap (once)"
  debootstrap --variant=minbase "$suite" "$cache/base.new" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -30 "$cache/debootstrap.log"; fail "debootstrap $suite from $mirror failed"; }
  cat >"$cache/base.new/etc/apt/sources.list" <<SOURCES
deb $mirror $suite main
deb $mirror $suite-updates main
deb ${mirror%/debian}/debian-security $suite-security main
SOURCES
  rm -f "$cache/base.new/var/cache/apt/archives/"*.deb
  in_folder "$cache/base.new" apt-get update -qq >"$cache/apt-update.log" 2>&1 ||
    { cat "$cache/apt-update.log"; fail "apt-get update in the new root failed"; }
  touch "$cache/base.new/.complete"
  mv "$cache/base.new" "$cache/base"
) 9>"$cache/lock"

root=$work/root
cp -a "$cache/base" "$root"
cp -aln "$cache/archives/." "$root/var/cache/apt/archives/"
mkdir "$root/tmp/debs"
cp "${deb[@]}" "$root/tmp/debs/"
in_debs=()
for package in "${packages[@]}"; do in_debs+=("/tmp/debs/$(basename "${deb[$package]}")"); done
in_root() { in_folder "$root" "$@"; }
install_in_root() { in_root apt-get install -y -qq --no-install-recommends "${in_debs[@]}" g++ make cmake pkg-config; }
# With the packages kept from earlier runs nothing is downloaded; when the
# mirror has moved on from the root's lists, they are fetched anew, for the
# later runs too.
if ! install_in_root >"$work/apt.log" 2>&1; then
  { in_root apt-get update -qq && install_in_root; } >"$work/apt.log" 2>&1 ||
    { tail -40 "$work/apt.log"; fail "apt-get install in the root failed"; }
  (
    flock 9
    rm -rf "$cache/base/var/lib/apt/lists"
    cp -a "$root/var/lib/apt/lists" "$cache/base/var/lib/apt/lists"
  ) 9>"$cache/lock"
fi
# The downloads kept for the next run, without those the mirror no longer has.
in_root apt-get autoclean -qq >/dev/null
find "$cache/archives" -name '*.deb' -delete
find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -al {} "$cache/archives/" \;

# The tools.
cp "$source_dir/examples/letter.swsrc" "$source_dir/examples/sample.swsrc" "$root/tmp/"
in_root swcompose /tmp/letter.swsrc -o /tmp/letter.sw || fail "the installed swcompose failed"
in_root swcompose /tmp/sample.swsrc -o /tmp/sample.sw || fail "the installed swcompose failed"
got=$(in_root swconv -t html /tmp/letter.sw) || fail "the installed swconv failed"
[ "$got" = "$("$build_dir/bin/swconv" -t html "$root/tmp/letter.sw")" ] || fail "the installed swconv writes other html"
in_root swconv --info | has_line "SmartWare II" || fail "the installed swconv does not describe the filter"
if [ -n "$with_pdf" ]; then
  in_root swconv -t pdf /tmp/letter.sw -o /tmp/letter.pdf || fail "the installed swconv does not load its pdf module"
  head -c 5 "$root/tmp/letter.pdf" | has_line -x '%PDF-' || fail "the installed swconv wrote no pdf"
fi
zcat "$root/usr/share/man/man1/swconv.1.gz" | cmp -s - "$source_dir/docs/man/swconv.1" || fail "swconv.1.gz is not swconv(1)"
# Every page that the help texts name is installed there.
pointers=$({ in_root swconv --help; in_root swconv --list-output-formats; in_root swcompose --help; } |
  grep -o '/usr/share/doc/[^ ):;]*' | grep -v NAME | sort -u)
has_line -x /usr/share/doc/swconv/identify.md <<<"$pointers" || fail "swconv --help does not name the installed identify.md"
for page in $pointers; do
  [ -f "$root$page" ] || fail "the help names $page, which is not installed"
done

# The Python module, with libswfilter0's filter.
if [ -n "${deb[python3-swfilter]:-}" ]; then
  got=$(in_root python3 -c 'import swfilter, sys; sys.stdout.write(swfilter.convert("/tmp/letter.sw", to="text").decode())') ||
    fail "python3 cannot convert with swfilter"
  [ "$got" = "$(in_root swconv /tmp/letter.sw)" ] || fail "the installed swfilter module writes other text"
  in_root python3 -c 'import os, sys, swfilter; sys.exit(os.path.realpath(swfilter.filter_path()) != os.path.realpath(sys.argv[1]))' \
    "/$libdir/libswfilter.so.0" || fail "the swfilter module does not load libswfilter0's filter"
  if [ -n "$with_pdf" ]; then
    in_root python3 -c 'import swfilter, sys; sys.exit(not swfilter.convert("/tmp/letter.sw", to="pdf").startswith(b"%PDF-"))' ||
      fail "the swfilter module does not load libswfilter0's pdf module"
  fi
fi

# The server: its unit's command, run without systemd on a port of its own,
# serves /version (asked over bash's /dev/tcp: the root has no HTTP client).
if [ -n "${deb[swfilter-server]:-}" ]; then
  # shellcheck disable=SC2016
  answer=$(in_root bash -c '
    command=$(sed -n "s/^ExecStart=//p" /usr/lib/systemd/system/swserve.service)
    $command --listen 127.0.0.1:0 --workers 1 >/tmp/swserve.out 2>/tmp/swserve.err &
    server=$!
    for _ in $(seq 100); do grep -q listening /tmp/swserve.out && break; sleep 0.1; done
    port=$(sed -n "s/^swserve: listening on http:\/\/127.0.0.1://p" /tmp/swserve.out)
    exec 3<>"/dev/tcp/127.0.0.1/$port" && printf "GET /version HTTP/1.0\r\n\r\n" >&3 && tail -n 1 <&3
    kill -TERM $server; wait $server') || fail "the installed swserve failed: $(cat "$root/tmp/swserve.err")"
  [ "$answer" = "swfilter $version" ] || fail "the installed swserve's /version says '$answer'"
fi

# Programs built against libswfilter-dev: the README's example with
# pkg-config, and with CMake's package linking the shared and the static
# host library, whose link needs the libraries that libswfilter-dev brings
# the -dev packages of.
mkdir "$root/tmp/consumer"
python3 - "$source_dir/README.md" "$root/tmp/consumer/readme_example.cpp" <<'PY'
import re, sys
readme = open(sys.argv[1], encoding="utf-8").read()
found = re.search(r"<!-- readme-example: begin -->\n```cpp\n(.*?)\n```\n<!-- readme-example: end -->", readme, re.S)
if not found:
    sys.exit("README.md: the readme-example block is missing")
open(sys.argv[2], "w", encoding="utf-8").write(found.group(1) + "\n")
PY
cat >"$root/tmp/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(consumer CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(swfilter 0.1 REQUIRED)
add_executable(readme_example readme_example.cpp)
target_link_libraries(readme_example PRIVATE swfilter::swhost)
add_executable(readme_example_static readme_example.cpp)
target_link_libraries(readme_example_static PRIVATE swfilter::swhost_static)
CMAKE
in_root sh -c 'cd /tmp/consumer && g++ -std=c++17 readme_example.cpp -o readme_example_pc $(pkg-config --cflags --libs swhost) &&
    cmake -S . -B build && cmake --build build' >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the README's example does not build against libswfilter-dev"; }
in_root ldd /tmp/consumer/build/readme_example_static | has_line libswhost && fail "readme_example_static loads libswhost"
# A statically linked program finds the filter from its own folder, as
# installed tools do.
cp "$root/tmp/consumer/build/readme_example_static" "$root/usr/bin/"
expected=$(in_root swconv -e cp850 /tmp/sample.sw)
for program in /tmp/consumer/readme_example_pc /tmp/consumer/build/readme_example /usr/bin/readme_example_static; do
  got=$(in_root "$program" /tmp/sample.sw) || fail "$program failed"
  [ "$got" = "$expected" ] || fail "$program does not write what swconv writes"
done
rm "$root/usr/bin/readme_example_static"

# Purged, nothing of the packages is left, byte-compiled files included.
in_root apt-get purge -y -qq "${packages[@]}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge failed"; }
for left in usr/bin/swconv usr/bin/swserve etc/swfilter "$libdir/libswfilter.so.0" "$libdir/cmake/swfilter" usr/include/swhost \
    usr/lib/python3/dist-packages/swfilter "${packages[@]/#/usr/share/doc/}"; do
  [ ! -e "$root/$left" ] || fail "/$left is left after purging the packages"
done
echo "debian packages test: ${packages[*]} pass lintian, install into a $suite root, work there and purge cleanly"
