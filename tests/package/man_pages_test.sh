#!/usr/bin/env bash
# The man pages render without a warning and swconv(1) names every long
# option that `swconv --help` lists, so that a new option cannot be left out.
#
#   man_pages_test.sh SOURCE_DIR SWCONV
set -euo pipefail
source_dir=$1 swconv=$2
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
[ $status = 0 ] && echo "man pages test: the pages render cleanly and swconv.1 has every option"
exit $status
