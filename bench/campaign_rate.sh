#!/usr/bin/env bash
# Messages per second of `quilvo campaign run` against quilvo-sim over TLS,
# for 1, 2 and 4 workers of concurrency 8 sharing one PostgreSQL database,
# beside `quilvo sms --batch` with its file journal at the same concurrency,
# and the database round trips per message. The database is a server of
# its own in a temporary folder (as the postgres user when run as root).
# Usage: bench/campaign_rate.sh BUILD_DIR [ROWS] [CONCURRENCY]
set -euo pipefail
build=$(cd "$1" && pwd) rows=${2:-20000} concurrency=${3:-8}
quilvo=$build/cli/quilvo sim=$build/sim/quilvo-sim
pg_bin=$(dirname "$(command -v pg_ctl || echo /usr/lib/postgresql/15/bin/pg_ctl)")
work=$(mktemp -d)
chmod 755 "$work"
sim_pid=
as_pg=()
[ "$(id -u)" -eq 0 ] && as_pg=(runuser -u postgres --)
cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
  [ ! -d "$work/pg/data" ] || "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=bench_sim.sh
. "$(dirname "$0")/bench_sim.sh"

mkdir "$work/pg"
[ "$(id -u)" -eq 0 ] && chown postgres "$work/pg"
"${as_pg[@]}" "$pg_bin/initdb" -D "$work/pg/data" -U quilvo --auth-local=trust --no-sync >/dev/null
"${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
  -o "-c listen_addresses='' -c unix_socket_directories='$work/pg' -c max_connections=40" start >/dev/null
export QUILVO_DB="host=$work/pg port=5432 user=quilvo dbname=postgres"

start_sim --keep 1000000 --threads 80
write_rows "$rows" "$work/rows.csv"

export QUILVO_ACCOUNT_TOKEN=$token XDG_STATE_HOME=$work/state
server=(--server "https://127.0.0.1:$port" --ca-file "$work/ca.pem" --account-sid BENCH1
        --app-id BENCHAPP --log-level 1 --json)
# The first value of a field: the run's own, before its campaign's totals.
field() { grep -o "\"$1\":[0-9.]*" "$2" | head -1 | cut -d: -f2; }
now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }

"$quilvo" sms --batch "$work/rows.csv" --journal "$work/journal" --concurrency "$concurrency" \
  "${server[@]}" > "$work/journal.json" 2>/dev/null || true
"$quilvo" campaign init > /dev/null

echo "| sender | messages/s | round trips a message |"
echo "|---|---|---|"
echo "| file journal, 1 process | $(field perSecond "$work/journal.json") | - |"
for workers in 1 2 4; do
  "$quilvo" campaign load "c$workers" "$work/rows.csv" > /dev/null
  start=$(now)
  pids=()
  for ((w = 0; w < workers; w++)); do
    "$quilvo" campaign run "c$workers" --concurrency "$concurrency" "${server[@]}" \
      > "$work/w$workers-$w.json" 2>/dev/null &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  seconds=$(calc "$(now) - $start")
  trips=0 sent=0
  for ((w = 0; w < workers; w++)); do
    trips=$((trips + $(field roundTrips "$work/w$workers-$w.json")))
    for f in accepted failed unknown; do sent=$((sent + $(field $f "$work/w$workers-$w.json"))); done
  done
  printf '| campaign, %d worker(s) | %.1f | %.2f |\n' "$workers" \
    "$(calc "$sent / $seconds")" "$(calc "$trips / $sent")"
done
