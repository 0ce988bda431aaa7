#!/usr/bin/env bash
# pip install --no-build-isolation ./python, from Debian's packages alone,
# into a virtual environment that sees the system's setuptools (Debian's
# Python is externally managed), from a copy of the sources; then the
# installed package converts a composed document as swconv does, to pdf too.
#
#   pip_install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build_dir=$2
skip() { echo "pip install test: SKIPPED: $*"; exit 77; }
python=/usr/bin/python3
$python -m pip --version >/dev/null 2>&1 || skip "no pip for $python (Debian: apt-get install python3-pip)"
$python -c 'import ensurepip' >/dev/null 2>&1 || skip "no venv for $python (Debian: apt-get install python3-venv)"
work=$(mktemp -d "${TMPDIR:-/tmp}/swfilter-pip.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The sources without build folders, so that nothing is written into the tree.
mkdir "$work/src"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude=./python/build \
  --exclude='*.egg-info' --exclude=__pycache__ -cf - . | tar -C "$work/src" -xf -
$python -m venv --system-site-packages "$work/venv"
(cd "$work/src" && SWFILTER_BUILD_JOBS=4 "$work/venv/bin/python" -m pip install --no-index --no-build-isolation ./python) \
  >"$work/pip.log" 2>&1 || { tail -40 "$work/pip.log"; echo "pip install test: pip install failed"; exit 1; }

"$build_dir/bin/swcompose" "$source_dir/examples/letter.swsrc" -o "$work/x.sw"
cd "$work"
got=$("$work/venv/bin/python" -c 'import swfilter; print(swfilter.convert(open("x.sw","rb").read(), to="text").decode(), end="")')
[ "$got" = "$("$build_dir/bin/swconv" x.sw)" ] || { echo "pip install test: the installed package writes other text"; exit 1; }
# The pdf writer's module comes in the package, beside the native module.
if [ -f "$build_dir/bin/swhost-pdf.so" ]; then
  SOURCE_DATE_EPOCH=1000000000 "$work/venv/bin/python" -c \
    'import swfilter, sys; sys.stdout.buffer.write(swfilter.convert(open("x.sw","rb").read(), to="pdf"))' >x.pdf ||
    { echo "pip install test: the installed package writes no pdf"; exit 1; }
  SOURCE_DATE_EPOCH=1000000000 "$build_dir/bin/swconv" -t pdf x.sw >y.pdf
  cmp -s x.pdf y.pdf || { echo "pip install test: the installed package writes another pdf"; exit 1; }
fi
"$work/venv/bin/python" -c 'import swfilter, sys; sys.exit(not swfilter.__file__.startswith(sys.argv[1]))' "$work/venv" ||
  { echo "pip install test: swfilter was not imported from the environment"; exit 1; }
echo "pip install test: the package installed with pip converts a composed document"
