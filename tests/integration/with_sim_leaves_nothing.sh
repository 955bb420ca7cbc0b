#!/usr/bin/env bash
# scripts/with-sim keeps the token file, the CA and the simulator's output in
# a private directory of its own and removes it afterwards, even when the
# command fails; the current directory stays as it was.
# Usage: with_sim_leaves_nothing.sh WITH_SIM SIM_BINARY
set -euo pipefail
with_sim=$1 sim=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

check_private() {
  local dir
  dir=$(dirname "$QUILVO_CA_FILE")
  [ "$dir" != "$PWD" ] || { echo "the CA is in the current directory" >&2; exit 1; }
  [ "$(stat -c %a "$dir")" = 700 ] || { echo "$dir is not private" >&2; exit 1; }
  [ ! -e "$dir/accounts.txt" ] || { echo "the token file outlived the start" >&2; exit 1; }
  echo "$dir" > used-dir
}
export -f check_private

"$with_sim" "$sim" bash -c check_private
used=$(cat used-dir)
rm used-dir
[ ! -e "$used" ] || { echo "$used was not removed" >&2; exit 1; }
if "$with_sim" "$sim" bash -c 'echo "$(dirname "$QUILVO_CA_FILE")" > used-dir; exit 3'; then
  echo "the command's failure was lost" >&2
  exit 1
fi
used=$(cat used-dir)
rm used-dir
[ ! -e "$used" ] || { echo "$used was not removed after a failure" >&2; exit 1; }
left=$(ls -A)
[ -z "$left" ] || { echo "left in the current directory: $left" >&2; exit 1; }
