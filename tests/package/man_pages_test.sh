#!/usr/bin/env bash
# The man pages render without a warning and swconv(1) names every long
# option that `swconv --help` lists, so that a new option cannot be left out.
#
#   man_pages_test.sh SOURCE_DIR SWCONV [SWSERVE]
set -euo pipefail
source_dir=$1 swconv=$2 swserve=${3:-}
command -v groff >/dev/null || { echo "man pages test: SKIPPED: no groff (Debian: apt-get install groff)"; exit 77; }
status=0
for page in "$source_dir"/docs/man/*.1; do
  warnings=$(groff -ww -z -man "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page: groff warns:"; echo "$warnings"; status=1
  fi
done
# In roff a '-' is written '\-'.
page_text=$(sed 's/\\-/-/g' "$source_dir/docs/man/swconv.1")
for option in $("$swconv" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$option" <<<"$page_text" || { echo "swconv.1 does not describe $option"; status=1; }
done
if [ -n "$swserve" ]; then
  server_page=$(sed 's/\\-/-/g' "$source_dir/docs/man/swserve.1")
  for option in $("$swserve" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option" <<<"$server_page" || { echo "swserve.1 does not describe $option"; status=1; }
  done
fi
# Every output format of the build's table is in the man page and in the
# format list of docs/swconv.md, linked to a page that exists.
formats_list=$(sed -n '/^## Formats/,/^## /p' "$source_dir/docs/swconv.md")
for format in $("$swconv" --list-output-formats | cut -d' ' -f1); do
  grep -q -w -- "$format" <<<"$page_text" || { echo "swconv.1 does not name the output format $format"; status=1; }
  page=$(grep -o "\[$format\]([^)]*)" <<<"$formats_list" | sed 's/.*(\(.*\))/\1/' | head -n 1)
  if [ -z "$page" ]; then
    echo "docs/swconv.md's Formats list does not link the output format $format"; status=1
  elif [ ! -f "$source_dir/docs/$page" ]; then
    echo "docs/swconv.md links $format to docs/$page, which does not exist"; status=1
  fi
done
[ $status = 0 ] && echo "man pages test: the pages render cleanly, swconv.1 (and swserve.1) has every option, swconv.1 and docs/swconv.md every format"
exit $status
