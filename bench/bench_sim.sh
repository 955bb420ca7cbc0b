# Sourced by the bench scripts: quilvo-sim on an ephemeral port over TLS
# with one account, and a batch file of numbered rows. Needs $sim and $work;
# sets $token, $sim_pid and $port.

# start_sim [EXTRA_SIM_FLAGS...]
start_sim() {
  token=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  echo "BENCH1:$token" > "$work/accounts"
  "$sim" --port 0 --accounts-file "$work/accounts" --app-id BENCHAPP --ca-out "$work/ca.pem" \
    "$@" > "$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q 'Stop with Ctrl-C' "$work/sim.out" && break
    sleep 0.1
  done
  port=$(sed -n 's/^quilvo-sim serving https:\/\/127.0.0.1:\([0-9]*\)$/\1/p' "$work/sim.out")
  [ -n "$port" ] || { cat "$work/sim.out" >&2; exit 1; }
}

# write_rows COUNT FILE
write_rows() {
  {
    echo "to,templateId,code"
    for ((i = 0; i < $1; i++)); do echo "$((13900000000 + i)),1,$i"; done
  } > "$2"
}
