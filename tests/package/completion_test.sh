#!/usr/bin/env bash
# Completes swconv and swcompose command lines as bash-completion does:
# options, output formats, encodings, files.
#
#   completion_test.sh SOURCE_DIR BIN_DIR
set -uo pipefail
source_dir=$1 bin_dir=$2
completion=/usr/share/bash-completion/bash_completion
[ -f $completion ] || { echo "completion test: SKIPPED: no bash-completion (Debian: apt-get install bash-completion)"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/swfilter-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
touch "$work/memo.sw" "$work/letter.swsrc"

# Prints what completing the words (the last one partly typed) offers.
complete_line() {
  bash --norc -c '
    source "$0"; source "$1"; source "$2"; source "$3"; cd "$4"; shift 4
    PATH="$BIN_DIR:$PATH"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "$(complete -p "$1" | sed "s/.*-F \([^ ]*\) .*/\1/")" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' \
    $completion "$source_dir/tools/completion/swconv.bash" "$source_dir/tools/completion/swcompose.bash" \
    "$source_dir/tools/completion/swserve.bash" "$work" "$@"
}
export BIN_DIR=$bin_dir
status=0
expect() { # EXPECTED WORDS...: the offers, one a line
  local expected=$1; shift
  local got; got=$(complete_line "$@")
  if [ "$got" != "$expected" ]; then
    printf 'completing "%s": expected\n%s\ngot\n%s\n' "$*" "$expected" "$got"; status=1
  fi
}
expect "$(printf '%s\n' --title --to)" swconv --t
expect "$(printf '%s\n' 1.22 1.23)" swconv --pandoc-api 1.
expect "$(printf '%s\n' fast small)" swconv --compression ""
expect "$(printf '%s\n' html)" swconv -t h
expect "$(printf '%s\n' html)" swconv --to h
expect "$("$bin_dir/swconv" --list-output-formats | cut -d' ' -f1 | sort)" swconv --to ""
expect "$("$bin_dir/swconv" --list-encodings | cut -d' ' -f1 | grep '^cp' | sort)" swconv -e cp
expect "$(printf '%s\n' --skip-existing)" swconv --sk
expect "$(printf '%s\n' memo.sw)" swconv me
expect "$(printf '%s\n' letter.swsrc)" swcompose l
expect "$(printf '%s\n' --help -h -o)" swcompose letter.swsrc -
if [ -x "$bin_dir/swserve" ]; then
  expect "$(printf '%s\n' --max-memory --max-size)" swserve --max
  expect "$(printf '%s\n' letter.swsrc memo.sw)" swserve --config ""
fi
[ $status = 0 ] && echo "completion test: options, formats, encodings and files complete"
exit $status
