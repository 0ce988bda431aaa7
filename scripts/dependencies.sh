#!/usr/bin/env bash
# The Debian packages that building and testing swfilter needs, in one
# place for `make check` and CI:
#   scripts/dependencies.sh missing   lists those not installed (status 1 if any)
#   scripts/dependencies.sh install   installs them: as root with apt-get, or
#                                     names the one command that does
# The library, swconv and swcompose build with g++, cmake and make alone;
# the rest is for the tests in all four builds.
set -euo pipefail

missing() {
  local need=()
  command -v cmake >/dev/null || need+=(cmake)
  command -v g++ >/dev/null || need+=(g++)
  command -v make >/dev/null || need+=(make)
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
  # The input digest: OpenSSL's libcrypto, which the tests want in use.
  [ -f /usr/include/openssl/evp.h ] || need+=(libssl-dev)
  # clang's sanitizers check calls through function pointers, which the
  # filter's routine table is all about.
  command -v clang++ >/dev/null || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
  # The html output is checked as a browser lays it out.
  command -v chromium >/dev/null || need+=(chromium)
  # The json and pandoc outputs are read back by a JSON parser and by pandoc;
  # python3 also composes the corpus that identification is measured on.
  command -v python3 >/dev/null || need+=(python3)
  command -v pandoc >/dev/null || need+=(pandoc)
  # The word-processor formats (odt, docx, epub): libxml2's text writer for
  # their XML and minizip (over zlib) for their zip packages; LibreOffice to
  # open them, poppler to look at its PDF, epubcheck to check a book against
  # the EPUB rules; and the CommonMark reference renderer for the markdown.
  [ -f /usr/include/libxml2/libxml/xmlwriter.h ] || need+=(libxml2-dev)
  [ -f /usr/include/minizip/zip.h ] || need+=(libminizip-dev)
  command -v pkg-config >/dev/null || need+=(pkg-config)
  command -v soffice >/dev/null || need+=(libreoffice-writer-nogui)
  # The pdf output: pango lays out the paragraphs, cairo's PDF surface draws
  # the pages and embeds the faces (poppler, below, reads them back).
  [ -f /usr/include/cairo/cairo-pdf.h ] || need+=(libcairo2-dev)
  [ -f /usr/include/pango-1.0/pango/pangocairo.h ] || need+=(libpango1.0-dev)
  # The faces that printer fonts are set in (docs/fonts.md): the
  # metric-compatible twins of the faces the outputs name, and DejaVu, so
  # that LibreOffice and Chromium show each family class as it is meant.
  [ -f /usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf ] || need+=(fonts-liberation2)
  [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || need+=(fonts-dejavu-core)
  command -v pdftotext >/dev/null || need+=(poppler-utils)
  [ -f /usr/share/java/epubcheck.jar ] || need+=(epubcheck)
  command -v cmark >/dev/null || need+=(cmark)
  # Batch conversion is shown driven by GNU parallel; `script` gives swconv
  # a terminal for its progress bar.
  [[ $(parallel --version 2>/dev/null) == *"GNU parallel"* ]] || need+=(parallel)
  command -v script >/dev/null || need+=(bsdutils)
  # Identification names the kind of a file that is no document by libmagic.
  [ -f /usr/include/magic.h ] || need+=(libmagic-dev)
  # Non-documents that identification must refuse: compressed files.
  command -v gzip >/dev/null || need+=(gzip)
  command -v bzip2 >/dev/null || need+=(bzip2)
  command -v xz >/dev/null || need+=(xz-utils)
  # The 32-bit builds: i686 Linux with g++ -m32, the Win32 DLL with
  # mingw-w64, run under Wine (32-bit, hence the i386 architecture), and
  # GoogleTest from its sources for both.
  printf 'int main() {}\n' | g++ -m32 -x c++ - -o /dev/null >/dev/null 2>&1 || need+=(g++-multilib)
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686)
  [ -f /usr/lib/i386-linux-gnu/libcrypto.so ] || need+=(libssl-dev:i386)
  command -v wine >/dev/null || need+=(wine)
  [ -e /usr/lib/wine/wine ] || need+=(wine32:i386)
  # Packaging: the Python module (pybind11, Python's headers, pip and venv for
  # the pip install test), the Dask recipe, the man pages' check, the bash
  # completion, and the Debian packages (dpkg-shlibdeps; file, which CPack
  # asks what each installed file is).
  [ -f /usr/lib/cmake/pybind11/pybind11Config.cmake ] || need+=(pybind11-dev)
  [ -f /usr/include/python3.11/Python.h ] || need+=(python3-dev)
  /usr/bin/python3 -m pip --version >/dev/null 2>&1 || need+=(python3-pip)
  /usr/bin/python3 -c 'import ensurepip' >/dev/null 2>&1 || need+=(python3-venv)
  /usr/bin/python3 -c 'import distributed' >/dev/null 2>&1 || need+=(python3-dask python3-distributed)
  command -v groff >/dev/null || need+=(groff)
  [ -f /usr/share/bash-completion/bash_completion ] || need+=(bash-completion)
  command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
  command -v file >/dev/null || need+=(file)
  # The packages are checked against Debian's policy by lintian, and
  # installed into a Debian root that debootstrap makes, not into this system.
  command -v lintian >/dev/null || need+=(lintian)
  command -v debootstrap >/dev/null || need+=(debootstrap)
  # The conversion server: cpp-httplib serves HTTP, libmagic names what is
  # no document; its tests drive it with curl.
  [ -f /usr/include/httplib.h ] || need+=(libcpp-httplib-dev)
  [ -f /usr/include/magic.h ] || need+=(libmagic-dev)
  command -v curl >/dev/null || need+=(curl)
  # Nothing at all when nothing is missing: an empty list must not read as
  # one empty name.
  [ ${#need[@]} -eq 0 ] || printf '%s\n' "${need[@]}"
}

case "${1:-}" in
missing)
  list=$(missing)
  [ -z "$list" ] || { echo "$list"; exit 1; }
  ;;
install)
  mapfile -t need < <(missing)
  [ ${#need[@]} -eq 0 ] && exit 0
  command="apt-get update && apt-get install -y ${need[*]}"
  if [[ " ${need[*]} " == *":i386 "* ]] && ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures 2>/dev/null)"; then
    command="dpkg --add-architecture i386 && $command"
  fi
  if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
    echo "the tests need packages that are not installed; as root, run:" >&2
    echo "  $command" >&2
    exit 1
  fi
  echo "installing what the tests need: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [[ " ${need[*]} " == *":i386 "* ]] && ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
  ;;
*)
  echo "usage: scripts/dependencies.sh missing|install" >&2
  exit 2
  ;;
esac
