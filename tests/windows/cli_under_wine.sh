#!/bin/bash
# tqm26-cli.exe under Wine against the simulated module (tqm26-sim, a Linux program) on a
# pseudo-terminal that Wine gives the Windows program as COM16:
#   cli_under_wine.sh SCENARIO WINE_RUN PREFIX WINE WINESERVER CLI_EXE SIM_EXE WORK_DIR
# WINE_RUN is cmake/wine_run.sh (it makes the prefix and keeps its server). Scenarios:
#   map       COM16 stands for the simulator's link in the prefix (once, before the others)
#   read      read, also as JSON
#   set       set with read-back, then a change of station and rate followed by the tool
#   scan      scan of the port's rates, and of its stations
#   bus       a station scan over several modules on one line
#   wrong     wrong rate or framing: no answer, exit code 2
#   absent    a COM port that does not exist: exit code 5 with the system's reason
#   ports     the ports command lists COM16
#   network   tcp:// and rfc2217:// through Winsock to ser2net in front of the module
# Exit 0 passes, 77 skips (CTest's SKIP_RETURN_CODE), anything else fails with the reason,
# the program's output and the simulator's log.
set -u

scenario=$1 wine_run=$2 prefix=$3 wine=$4 server=$5 cli=$6 sim=$7 work=$8
export WINEPREFIX="$prefix" WINEDEBUG=-all

# The path COM16 stands for in the prefix: a link that each test's simulator points at its
# own pseudo-terminal (tqm26-sim --link), so the registry's port map is written once.
link="$work/com16"
mkdir -p "$work"
dir=$(mktemp -d "$work/$scenario.XXXXXX")
sim_pid=""
background_pids=()

cleanup() {
  # The Windows programs first: Wine's server holds the pseudo-terminal while a program has
  # COM16 open, and a hang-up under it makes the server flood its output.
  for pid in "${background_pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL ($scenario): $*"
  for f in stdout stderr; do
    [ -f "$dir/$f" ] && { echo "--- tqm26-cli.exe $f:"; cat "$dir/$f"; }
  done
  [ -f "$dir/sim.log" ] && { echo "--- simulator:"; cat "$dir/sim.log"; }
  exit 1
}

# Waits until `$@` succeeds, polling, within SECONDS.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.05
  done
}

start_sim() {
  mkfifo "$dir/sim.out"
  "$sim" --link "$link" "$@" >"$dir/sim.out" 2>"$dir/sim.log" &
  sim_pid=$!
  read -r -t 20 device <"$dir/sim.out" || fail "the simulator printed no device path"
  [ -n "$device" ] || fail "the simulator printed no device path"
}

# Runs a Windows program of Wine's (reg) or ours through the wrapper.
run_wine() {
  "$wine_run" "$prefix" "$wine" "$server" "$@"
}

# COM16 stands for $link in the prefix's registry. Wine reads the map when its server starts:
# a change stops the server, and the next program starts a new one.
map_com16() {
  local current
  current=$(run_wine reg query 'HKLM\Software\Wine\Ports' /v COM16 2>/dev/null | tr -d '\r' |
            awk '$1 == "COM16" { print $3 }')
  [ "$current" = "$link" ] && return
  run_wine reg add 'HKLM\Software\Wine\Ports' /v COM16 /d "$link" /f >/dev/null 2>&1 ||
    fail "cannot map COM16 in $prefix"
  "$server" -k 2>/dev/null
  "$server" -w 2>/dev/null
}

# Runs tqm26-cli.exe; its exit code in $code, its output (without Windows' CR) in
# $dir/stdout and $dir/stderr.
cli() {
  run_wine "$cli" "$@" >"$dir/stdout.raw" 2>"$dir/stderr.raw"
  code=$?
  tr -d '\r' <"$dir/stdout.raw" >"$dir/stdout"
  tr -d '\r' <"$dir/stderr.raw" >"$dir/stderr"
  echo "tqm26-cli.exe $* -> $code"
}

expect_code() {
  [ "$code" = "$1" ] || fail "exit code $code, expected $1"
}
expect_out() {
  grep -qF -- "$1" "$dir/stdout" || fail "standard output lacks \"$1\""
}
expect_err() {
  grep -qF -- "$1" "$dir/stderr" || fail "standard error lacks \"$1\""
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
listening() {  # whether 127.0.0.1:$1 listens, as the kernel lists it
  local hex
  hex=$(printf '0100007F:%04X' "$1")
  grep -q " $hex 00000000:0000 0A " /proc/net/tcp
}

case "$scenario" in
  map)
    map_com16
    ;;
  read)
    start_sim --steady --temp 235
    cli read temperature sensor-type --port COM16
    expect_code 0
    expect_out "temperature: 23.5 °C"
    expect_out "sensor-type: "
    cli read temperature --port 16 --json
    expect_code 0
    expect_out '"port": "COM16"'
    expect_out '"value": 23.5'
    ;;
  set)
    start_sim --steady
    cli set sensor-calibration=-1.5 --port COM16
    expect_code 0
    cli read sensor-calibration --port COM16
    expect_code 0
    expect_out "sensor-calibration: -1.5 °C"
    # The module moves to station 5 at 19200; the tool follows it for the read-back, then a
    # new process finds it there: the rate went through SetCommState to the line.
    cli set address-baud=5,19200 --port COM16
    expect_code 0
    cli read temperature --port COM16 --station 5 --baud 19200
    expect_code 0
    expect_out "temperature: "
    ;;
  scan)
    start_sim --steady --baud 4800 --address 7
    cli scan --port COM16
    expect_code 0
    expect_out "COM16  4800 8N1  station 7"
    # The timeout is given: a station's own (both frames' time and 20 ms) is less than Wine
    # and a loaded machine may add to a reply, and a detail read's reply come late runs into
    # the next station's probe. The scan's speed is the benchmark's to measure.
    cli scan --port COM16 --baud 4800 --stations 5-8 --timeout 150
    expect_code 0
    expect_out "COM16  4800 8N1  station 7"
    [ "$(grep -c station "$dir/stdout")" = 1 ] || fail "stations other than 7 answered"
    ;;
  bus)
    start_sim --steady --stations 3,7,12 --seed 4
    cli scan --port COM16 --stations 1-15 --timeout 100
    expect_code 0
    for station in 3 7 12; do expect_out "COM16  9600 8N1  station $station"; done
    [ "$(grep -c station "$dir/stdout")" = 3 ] || fail "a station answered that is not on the bus"
    ;;
  wrong)
    start_sim --steady
    for framing in "--baud 19200" "--parity E" "--stop 2"; do
      # shellcheck disable=SC2086
      cli read temperature --port COM16 --retries 0 $framing
      expect_code 2
      expect_err "no answer within"
    done
    cli read temperature --port COM16
    expect_code 0
    ;;
  absent)
    cli read temperature --port COM9
    expect_code 5
    expect_err "tqm26-cli: COM9: no such port ("
    grep -q "no such port ()" "$dir/stderr" && fail "the system's reason is missing"
    ;;
  ports)
    start_sim --steady
    cli ports
    expect_code 0
    grep -qE "^COM16 +COM16 .*may be opened" "$dir/stdout" || fail "COM16 is not listed as free"
    cli ports --json
    expect_code 0
    expect_out '"port": "COM16"'
    ;;
  network)
    command -v ser2net >/dev/null || { echo "ser2net is not installed"; exit 77; }
    start_sim --steady --temp 235
    rfc2217=$(free_port) raw=$(free_port)
    [ "$rfc2217" != "$raw" ] || raw=$(free_port)
    cat >"$dir/ser2net.yaml" <<EOF
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$rfc2217
  connector: serialdev,$device,9600n81,local
connection: &raw
  accepter: tcp,127.0.0.1,$raw
  connector: serialdev,$device,9600n81,local
EOF
    ser2net -n -d -c "$dir/ser2net.yaml" >"$dir/ser2net.log" 2>&1 &
    background_pids+=($!)
    wait_for 20 listening "$rfc2217" && wait_for 20 listening "$raw" ||
      fail "ser2net does not listen: $(cat "$dir/ser2net.log")"
    cli read temperature --port "rfc2217://127.0.0.1:$rfc2217"
    expect_code 0
    expect_out "temperature: 23.5 °C"
    cli read temperature --port "tcp://127.0.0.1:$raw"
    expect_code 0
    expect_out "temperature: 23.5 °C"
    # The rate set through RFC 2217 reaches the module's line: 19200 gets no answer.
    cli read temperature --port "rfc2217://127.0.0.1:$rfc2217" --baud 19200 --retries 0
    expect_code 2
    closed=$(free_port)
    cli read temperature --port "tcp://127.0.0.1:$closed"
    expect_code 5
    expect_err "connection refused"
    ;;
  *)
    fail "no scenario $scenario"
    ;;
esac
echo "PASS ($scenario)"
