#!/usr/bin/env bash
# Once everything the tests need is in (make check installs it first),
# `dependencies.sh install` succeeds without a word for a user who may not
# install anything, and `missing` lists nothing.
#
#   dependencies_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
listed=$(bash "$source_dir/scripts/dependencies.sh" missing) || { echo "missing packages: $listed"; exit 77; }
[ -z "$listed" ] || { echo "missing lists '$listed' with nothing missing"; exit 1; }
run_unprivileged=()
if [ "$(id -u)" = 0 ]; then
  # The checkout may lie where only root may enter: run a copy.
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  cp "$source_dir/scripts/dependencies.sh" "$copy/"
  chmod 755 "$copy" && chmod 644 "$copy/dependencies.sh"
  script=$copy/dependencies.sh
  run_unprivileged=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  script=$source_dir/scripts/dependencies.sh
fi
said=$("${run_unprivileged[@]}" bash "$script" install 2>&1) || { echo "install failed: $said"; exit 1; }
[ -z "$said" ] || { echo "install said '$said' with nothing to install"; exit 1; }
echo "dependencies: nothing missing, nothing said"
