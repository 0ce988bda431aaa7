#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds, against that
# prefix only, the README's C++ example and examples/minimal_host.c: with
# CMake (find_package, the shared and the static host library) and with
# pkg-config. Each converts the sample as the tree's swconv does.
#
#   install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
# Whether standard input has a line matching grep's arguments. The input is
# read to its end first: grep -q stops at the first match, and under
# pipefail the writer's SIGPIPE would then fail the pipeline.
has_line() { local text; text=$(cat); grep -q "$@" <<<"$text"; }
source_dir=$1 build_dir=$2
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
ldd "$work/cmake-build/readme_example" | has_line "$prefix/lib/libswhost.so.0" || fail "readme_example does not load the installed libswhost.so.0"
ldd "$work/cmake-build/readme_example_static" | has_line libswhost && fail "readme_example_static loads libswhost"
# A program linked statically finds the filter from its own folder, as an
# installed tool of the prefix does.
cp "$work/cmake-build/readme_example_static" "$prefix/bin/"
same_as_swconv "$prefix/bin/readme_example_static"
"$work/cmake-build/minimal_host" "$prefix/lib/libswfilter.so.0" "$sample" | has_line MEMORANDUM ||
  fail "minimal_host (CMake) does not convert the sample"

# pkg-config, the installed .pc files first.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion swhost)" = "$(pkg-config --modversion swfilter)" ] || fail "the .pc versions differ"
# shellcheck disable=SC2046
g++ -std=c++17 "$work/consumer/readme_example.cpp" -o "$work/readme_example_pc" $(pkg-config --cflags --libs swhost) \
  -Wl,-rpath,"$(pkg-config --variable=libdir swhost)" || fail "pkg-config swhost build failed"
same_as_swconv "$work/readme_example_pc"
# The minimal host needs the header only: it loads the filter with dlopen.
# shellcheck disable=SC2046
gcc -std=c99 "$work/consumer/minimal_host.c" -o "$work/minimal_host_pc" $(pkg-config --cflags swfilter) -ldl ||
  fail "pkg-config swfilter build failed"
"$work/minimal_host_pc" "$prefix/lib/libswfilter.so.0" "$sample" | has_line MEMORANDUM ||
  fail "minimal_host (pkg-config) does not convert the sample"
# The names of the document's bytes are installed beside it, C as well.
printf '#include <swfilter/body_codes.h>\nint main(void) { return SW_CODE_END != 0xEE; }\n' >"$work/consumer/body_codes.c"
# shellcheck disable=SC2046
gcc -std=c99 -pedantic-errors "$work/consumer/body_codes.c" -o "$work/body_codes_c" $(pkg-config --cflags swfilter) &&
  "$work/body_codes_c" || fail "swfilter/body_codes.h is not installed as a C header"

# The installed tools, their man pages and completion.
same_as_swconv "$prefix/bin/swconv" -e cp850
for page in swconv swcompose; do
  [ -f "$prefix/share/man/man1/$page.1" ] || fail "no man page $page.1"
  [ -f "$prefix/share/bash-completion/completions/$page" ] || fail "no completion for $page"
done
[ -f "$prefix/share/doc/swfilter/LICENSE" ] || fail "no LICENSE"
echo "install test: CMake (shared, static) and pkg-config builds against $prefix convert the sample"
