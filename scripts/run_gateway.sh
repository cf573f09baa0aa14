#!/usr/bin/env bash
# `./run --gateway`: the plant-wide gateway on this machine, without hardware. Starts three
# simulated buses of three modules each (tqm26-sim --stations), a Mosquitto broker and the
# gateway, all on loopback ports, prints what to subscribe to and how to reach the shared
# lines and the first line's Modbus TCP door, and stops everything on Ctrl+C. Called by
# ./run after the build.
set -euo pipefail
cd "$(dirname "$0")/.."
sim=build/src/sim/tqm26-sim
gateway=build/src/gateway/tqm26-gateway
cli=build/src/cli/tqm26-cli
for program in "$sim" "$gateway"; do
  [ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }
done
command -v mosquitto >/dev/null ||
  { echo "mosquitto is not installed (./run --gateway installs it: scripts/deps.sh's list gateway)" >&2; exit 1; }

run_dir=$(mktemp -d "${XDG_RUNTIME_DIR:-/tmp}/tqm26-gateway.XXXXXX")
pids=()
# start PROGRAM...: in the background, in a process group of its own (job control on for the
# start alone). Ctrl+C, which the terminal sends to its foreground group, then reaches this
# script alone, and the cleanup stops the programs in order: the gateway first, the broker
# only once the gateway has ended, having handed it every reading, then the buses. Sent to
# every program at once, it stopped the broker under the gateway's last readings.
start() {
  set -m
  "$@" &
  pids+=($!)
  set +m
}
cleanup() {
  local i
  # The gateway first (it holds the lines and hands the broker what it has), then the broker
  # and the buses, each waited for.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$run_dir"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
wait_listening() {
  local n
  for n in $(seq 100); do
    port_free "$1" || return 0
    sleep 0.1
  done
  return 1
}

lines=(hall-a hall-b kiln)
seed=1
for line in "${lines[@]}"; do
  start "$sim" --stations 1,2,3 --seed "$seed" --link "$run_dir/$line" </dev/null \
    >"$run_dir/$line.out" 2>"$run_dir/$line.log"
  seed=$((seed + 1))
done
for line in "${lines[@]}"; do
  for n in $(seq 100); do
    [ -s "$run_dir/$line.out" ] && break
    sleep 0.1
  done
  [ -s "$run_dir/$line.out" ] || { echo "the simulated bus $line did not start:" >&2; cat "$run_dir/$line.log" >&2; exit 1; }
done

broker_port=1883
port_free "$broker_port" || broker_port=$(free_port)
cat >"$run_dir/mosquitto.conf" <<CONF
listener $broker_port 127.0.0.1
allow_anonymous true
persistence false
CONF
start mosquitto -c "$run_dir/mosquitto.conf" </dev/null >"$run_dir/mosquitto.log" 2>&1
wait_listening "$broker_port" ||
  { echo "mosquitto did not start:" >&2; cat "$run_dir/mosquitto.log" >&2; exit 1; }

metrics_port=9726
port_free "$metrics_port" || metrics_port=$(free_port)
{
  printf '[gateway]\nname = "demo"\n[mqtt]\nbroker = "tcp://127.0.0.1:%s"\nprefix = "tqm26"\n' "$broker_port"
  printf '[metrics]\nlisten = "127.0.0.1:%s"\n' "$metrics_port"
} >"$run_dir/gateway.toml"
# The first line also has a Modbus TCP door, for SCADA systems, Node-RED, Home Assistant
# and mbpoll.
modbus_port=5502
port_free "$modbus_port" || modbus_port=$(free_port)
share_ports=()
for line in "${lines[@]}"; do
  share=$(free_port)
  share_ports+=("$share")
  printf '\n[[line]]\nname = "%s"\nport = "%s"\nshare = "127.0.0.1:%s"\n' "$line" "$run_dir/$line" "$share" \
    >>"$run_dir/gateway.toml"
  if [ "$line" = "${lines[0]}" ]; then
    printf 'modbus_tcp = "127.0.0.1:%s"\n' "$modbus_port" >>"$run_dir/gateway.toml"
  fi
  for station in 1 2 3; do
    printf '[[line.module]]\nstation = %s\nread = ["temperature", "module-temperature"]\ninterval = 1.0\nset = ["sensor-calibration"]\n' \
      "$station" >>"$run_dir/gateway.toml"
  done
done

cat <<TEXT
Three simulated buses (stations 1, 2 and 3 each): ${lines[*]}
A Mosquitto broker on 127.0.0.1:$broker_port; the gateway's configuration: $run_dir/gateway.toml

Subscribe to every reading:
  mosquitto_sub -h 127.0.0.1 -p $broker_port -t 'tqm26/#' -v
Write a module's calibration, and see the answer on .../set/result:
  mosquitto_pub -h 127.0.0.1 -p $broker_port -t tqm26/hall-a/2/sensor-calibration/set -m 1.5
Read a parameter now, polled or not, and see the answer on .../get/result:
  mosquitto_pub -h 127.0.0.1 -p $broker_port -t tqm26/hall-a/2/sensor-type/get -n
Metrics, as Prometheus scrapes them:
  curl -s http://127.0.0.1:$metrics_port/metrics | grep tqm26_reading
Read a module through the shared line of hall-a while the gateway polls:
  $cli read temperature sensor-type --port tcp://127.0.0.1:${share_ports[0]} --station 3
Station 3's temperature (tenths of a degree) through hall-a's Modbus TCP door:
  mbpoll -m tcp -a 3 -r 1 -c 1 -1 -p $modbus_port 127.0.0.1
  $cli read temperature --port modbus-tcp://127.0.0.1:$modbus_port --station 3
Ctrl+C stops the gateway, the broker and the buses.

TEXT
start "$gateway" "$run_dir/gateway.toml" </dev/null
status=0
wait "${pids[-1]}" || status=$?
exit "$status"
