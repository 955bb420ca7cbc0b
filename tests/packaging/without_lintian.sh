#!/usr/bin/env bash
# The Debian package test on a PATH that has every program but lintian: it
# must fail at once, saying so, rather than find no lintian error.
# Usage: without_lintian.sh DEBIAN_PACKAGE_TEST ARGS...
set -euo pipefail
test=$1
shift
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
IFS=: read -r -a folders <<< "$PATH"
for folder in "${folders[@]}"; do
  for program in "$folder"/*; do
    name=${program##*/}
    [ "$name" = lintian ] || [ -e "$bin/$name" ] || ln -s "$program" "$bin/$name" 2>/dev/null || true
  done
done
status=0
PATH=$bin "$test" "$@" > "$bin/out" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -q "lintian is missing: scripts/setup installs it" "$bin/out" || {
  echo "without lintian the test ended with status $status:" >&2
  cat "$bin/out" >&2
  exit 1
}
