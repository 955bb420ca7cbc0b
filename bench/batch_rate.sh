#!/usr/bin/env bash
# Messages per second of `quilvo sms --batch` against quilvo-sim over TLS, at
# concurrency 1, 4, 8 and 16, with and without a journal.
# Usage: bench/batch_rate.sh BUILD_DIR [ROWS]
set -euo pipefail
build=$1 rows=${2:-5000}
quilvo=$build/cli/quilvo sim=$build/sim/quilvo-sim
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=bench_sim.sh
. "$(dirname "$0")/bench_sim.sh"

start_sim
write_rows "$rows" "$work/rows.csv"

export QUILVO_ACCOUNT_TOKEN=$token XDG_STATE_HOME=$work/state
rate() {
  "$quilvo" sms --batch "$work/rows.csv" --json --server "https://127.0.0.1:$port" \
    --ca-file "$work/ca.pem" --account-sid BENCH1 --app-id BENCHAPP --log-level 1 "$@" \
    2>/dev/null | sed -n 's/.*"perSecond":\([0-9.]*\).*/\1/p'
}
echo "| concurrency | messages/s, no journal | messages/s, journal |"
echo "|---|---|---|"
for c in 1 4 8 16; do
  rm -f "$work/journal"
  echo "| $c | $(rate --concurrency "$c") | $(rate --concurrency "$c" --journal "$work/journal") |"
done
