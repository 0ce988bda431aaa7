#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds, against that
# prefix only, the README's C++ example and examples/minimal_host.c: with
# CMake (find_package, the shared and the static host library) and with
# pkg-config. Each converts the sample as the tree's swconv does. The
# installed tools name the installed documentation, whose links hold; a
# stripped install strips the static library too.
#
#   install_test.sh SOURCE_DIR BUILD_DIR LIBDIR
set -euo pipefail
# Whether standard input has a line matching grep's arguments. The input is
# read to its end first: grep -q stops at the first match, and under
# pipefail the writer's SIGPIPE would then fail the pipeline.
has_line() { local text; text=$(cat); grep -q "$@" <<<"$text"; }
source_dir=$1 build_dir=$2 libdir=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/swfilter-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix sample=$build_dir/examples/sample.sw

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

mkdir -p "$work/consumer"
python3 - "$source_dir/README.md" "$work/consumer/readme_example.cpp" <<'PY'
import re, sys
readme = open(sys.argv[1], encoding="utf-8").read()
found = re.search(r"<!-- readme-example: begin -->\n```cpp\n(.*?)\n```\n<!-- readme-example: end -->", readme, re.S)
if not found:
    sys.exit("README.md: the readme-example block is missing")
open(sys.argv[2], "w", encoding="utf-8").write(found.group(1) + "\n")
PY
cp "$source_dir/examples/minimal_host.c" "$work/consumer/"
cat > "$work/consumer/version_check.cpp" <<'CPP'
#include <swhost/swhost.h>

#include <cstdio>
#include <cstring>

// The header the program was compiled with and the library it runs with.
int main() {
    std::printf("%s %s %d\n", SWFILTER_VERSION_STRING, swhost::Version(), SWFILTER_VERSION);
    return std::strcmp(SWFILTER_VERSION_STRING, swhost::Version()) == 0 ? 0 : 1;
}
CPP
cat > "$work/consumer/pdf_check.cpp" <<'CPP'
#include <swhost/swhost.h>

#include <iostream>

// The document as pdf, through the pdf writer's module that the host finds.
int main(int, char **argv) {
    swhost::FilterLibrary filter = swhost::FilterLibrary::Load(swhost::FilterLibrary::DefaultPath());
    swhost::ConversionRequest request;
    request.format = swhost::OutputFormat::kPdf;
    swhost::ConversionOutcome outcome = swhost::ConvertDocument(filter, swhost::InputSource::Path(argv[1]), request, std::cout);
    if (!outcome.ok())
        std::cerr << outcome.reason << '\n';
    return outcome.ok() ? 0 : 1;
}
CPP
cat > "$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(consumer C CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(swfilter 0.1 REQUIRED)
add_executable(readme_example readme_example.cpp)
target_link_libraries(readme_example PRIVATE swfilter::swhost)
add_executable(readme_example_static readme_example.cpp)
target_link_libraries(readme_example_static PRIVATE swfilter::swhost_static)
add_executable(version_check version_check.cpp)
target_link_libraries(version_check PRIVATE swfilter::swhost)
add_executable(pdf_check pdf_check.cpp)
target_link_libraries(pdf_check PRIVATE swfilter::swhost)
add_executable(pdf_check_static pdf_check.cpp)
target_link_libraries(pdf_check_static PRIVATE swfilter::swhost_static)
add_executable(minimal_host minimal_host.c)
target_link_libraries(minimal_host PRIVATE swfilter::swfilter ${CMAKE_DL_LIBS})
CMAKE

fail() { echo "install test: $*" >&2; exit 1; }
same_as_swconv() { # PROGRAM... : its output on the sample is swconv's text in cp850
    local got
    got=$("$@" "$sample") || fail "$* failed"
    [ "$got" = "$("$build_dir/bin/swconv" -e cp850 "$sample")" ] || fail "$* does not write what swconv writes"
}

# CMake, the installed package alone.
cmake -S "$work/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "configure failed"; }
cmake --build "$work/cmake-build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build failed"; }
same_as_swconv "$work/cmake-build/readme_example"
"$work/cmake-build/version_check" || fail "header and host library versions differ"
ldd "$work/cmake-build/readme_example" | has_line "$prefix/$libdir/libswhost.so.0" || fail "readme_example does not load the installed libswhost.so.0"
ldd "$work/cmake-build/readme_example_static" | has_line libswhost && fail "readme_example_static loads libswhost"
# A program linked statically finds the filter from its own folder, as an
# installed tool of the prefix does.
cp "$work/cmake-build/readme_example_static" "$prefix/bin/"
same_as_swconv "$prefix/bin/readme_example_static"
# Anywhere else it finds the filter that SWFILTER_LIBRARY names, or the
# installed soname through the loader's path.
SWFILTER_LIBRARY=$prefix/$libdir/libswfilter.so.0 same_as_swconv "$work/cmake-build/readme_example_static"
LD_LIBRARY_PATH=$prefix/$libdir same_as_swconv "$work/cmake-build/readme_example_static"
# It fails as the README says: a message, and status 1 (8 for a file that is
# no document).
for case in "/nonexistent/memo.sw 1 No such file" "/etc/passwd 8 not a document"; do
  set -- $case
  status=0
  message=$("$work/cmake-build/readme_example" "$1" 2>&1 >/dev/null) || status=$?
  [ "$status" = "$2" ] || fail "readme_example $1 exits $status, not $2"
  case $message in *"$3"*) ;; *) fail "readme_example $1 says '$message'" ;; esac
done
"$work/cmake-build/minimal_host" "$prefix/$libdir/libswfilter.so.0" "$sample" | has_line MEMORANDUM ||
  fail "minimal_host (CMake) does not convert the sample"

# The pdf writer's module, where the build has one, lies in the library
# folder's private one: the installed swconv, a program linked to the shared
# host library and one linked statically in the prefix's bin find it; one
# elsewhere finds the one SWHOST_PDF_MODULE names. The host library needs
# neither pango nor cairo.
if [ -f "$build_dir/bin/swhost-pdf.so" ]; then
  module=$prefix/$libdir/swfilter/swhost-pdf.so
  [ -f "$module" ] || fail "no $module"
  ldd "$prefix/$libdir/libswhost.so.0" | has_line -E 'libcairo|libpango' && fail "libswhost.so.0 loads cairo or pango"
  cp "$work/cmake-build/pdf_check_static" "$prefix/bin/"
  for run in "$prefix/bin/swconv -t pdf" "$work/cmake-build/pdf_check" "$prefix/bin/pdf_check_static" \
    "env SWHOST_PDF_MODULE=$module SWFILTER_LIBRARY=$prefix/$libdir/libswfilter.so.0 $work/cmake-build/pdf_check_static"; do
    # shellcheck disable=SC2086
    $run "$sample" >"$work/check.pdf" || fail "$run failed"
    [ "$(head -c 5 "$work/check.pdf")" = "%PDF-" ] || fail "$run writes no pdf"
  done
fi

# pkg-config, the installed .pc files first.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --modversion swhost)" = "$(pkg-config --modversion swfilter)" ] || fail "the .pc versions differ"
# shellcheck disable=SC2046
g++ -std=c++17 "$work/consumer/readme_example.cpp" -o "$work/readme_example_pc" $(pkg-config --cflags --libs swhost) \
  -Wl,-rpath,"$(pkg-config --variable=libdir swhost)" || fail "pkg-config swhost build failed"
same_as_swconv "$work/readme_example_pc"
# The minimal host needs the header only: it loads the filter with dlopen.
# shellcheck disable=SC2046
gcc -std=c99 "$work/consumer/minimal_host.c" -o "$work/minimal_host_pc" $(pkg-config --cflags swfilter) -ldl ||
  fail "pkg-config swfilter build failed"
"$work/minimal_host_pc" "$prefix/$libdir/libswfilter.so.0" "$sample" | has_line MEMORANDUM ||
  fail "minimal_host (pkg-config) does not convert the sample"
# The names of the document's bytes are installed beside it, C as well.
printf '#include <swfilter/body_codes.h>\nint main(void) { return SW_CODE_END != 0xEE; }\n' >"$work/consumer/body_codes.c"
# shellcheck disable=SC2046
gcc -std=c99 -pedantic-errors "$work/consumer/body_codes.c" -o "$work/body_codes_c" $(pkg-config --cflags swfilter) &&
  "$work/body_codes_c" || fail "swfilter/body_codes.h is not installed as a C header"

# The installed tools, their man pages and completion, and each package's
# copyright and changelog.
same_as_swconv "$prefix/bin/swconv" -e cp850
for page in swconv swcompose; do
  [ -f "$prefix/share/man/man1/$page.1.gz" ] || fail "no man page $page.1.gz"
  [ -f "$prefix/share/bash-completion/completions/$page" ] || fail "no completion for $page"
done
for package in libswfilter0 libswfilter-dev swconv; do
  for file in copyright changelog.gz; do
    [ -f "$prefix/share/doc/$package/$file" ] || fail "no $file in share/doc/$package"
  done
done

# The pages that the installed tools name are installed, and so is every
# page that those link to.
docs=$prefix/share/doc/swconv
pointers=$({ "$prefix/bin/swconv" --help; "$prefix/bin/swconv" --list-output-formats; "$prefix/bin/swcompose" --help; } |
  grep -o -- "$prefix/[^ ):;]*")
has_line -x "$docs/identify.md" <<<"$pointers" || fail "swconv --help does not name $docs/identify.md"
has_line -x "$docs/document-source.md" <<<"$pointers" || fail "swcompose --help does not name $docs/document-source.md"
for page in $pointers; do
  [[ $page == *NAME* ]] || [ -f "$page" ] || fail "the installed tools name $page, which is not installed"
done
for page in "$docs"/*.md; do
  for link in $(grep -o '](\([a-z0-9-]*\.md\)' "$page" | sed 's/^](//'); do
    [ -f "$docs/$link" ] || fail "$(basename "$page") links to $link, which is not installed"
  done
done

# Stripped as CPack installs, the static library keeps its symbols only.
cmake --install "$build_dir" --prefix "$work/stripped" --component development --strip >/dev/null
readelf -S -W "$work/stripped/$libdir/libswhost.a" | has_line '\.debug_' && fail "a stripped install leaves libswhost.a's debug information"
nm "$work/stripped/$libdir/libswhost.a" 2>/dev/null | has_line ' T ' || fail "a stripped install leaves libswhost.a without symbols"


# The server, where it was built: the command of its unit, which names
# where the program and its config were installed, run without systemd (on
# a port of its own) serves /version and converts the sample.
if [ -x "$build_dir/bin/swserve" ]; then
  for file in share/man/man1/swserve.1.gz share/bash-completion/completions/swserve lib/systemd/system/swserve.service \
    etc/swfilter/swserve.conf share/doc/swfilter-server/server.md share/doc/swfilter-server/copyright; do
    [ -f "$prefix/$file" ] || fail "no $file"
  done
  command=$(sed -n 's/^ExecStart=//p' "$prefix/lib/systemd/system/swserve.service")
  [ "$command" = "$prefix/bin/swserve --config $prefix/etc/swfilter/swserve.conf" ] ||
    fail "the unit starts '$command'"
  # shellcheck disable=SC2086
  $command --listen 127.0.0.1:0 --workers 1 >"$work/swserve.out" 2>"$work/swserve.err" &
  server=$!
  for _ in $(seq 100); do grep -q listening "$work/swserve.out" && break; sleep 0.1; done
  url=$(sed -n 's/^swserve: listening on //p' "$work/swserve.out")
  [ -n "$url" ] || { kill "$server"; fail "the installed swserve did not start: $(cat "$work/swserve.err")"; }
  version=$(curl -sS --max-time 30 "$url/version") || { kill "$server"; fail "no answer from $url/version"; }
  text=$(curl -sS --max-time 30 -T "$sample" "$url/tika?encoding=cp850")
  kill -TERM "$server"
  wait "$server" || fail "the installed swserve did not stop cleanly"
  [ "$version" = "swfilter $("$build_dir/bin/swconv" --version | cut -d' ' -f2)" ] || fail "/version says '$version'"
  [ "$text" = "$("$build_dir/bin/swconv" -e cp850 "$sample")" ] || fail "the installed swserve converts otherwise"
fi
echo "install test: CMake (shared, static) and pkg-config builds against $prefix convert the sample"
