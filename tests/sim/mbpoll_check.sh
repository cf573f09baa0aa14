#!/bin/bash
# An independent Modbus master (mbpoll, on libmodbus) against tqm26-sim: reads the live
# temperature and the register block of the search probe, writes station address and baud
# rate and reads them back, and checks that the module is silent at another baud rate or
# parity.
# Usage: mbpoll_check.sh PATH-TO-tqm26-sim
set -u

sim="$1"
if ! command -v mbpoll >/dev/null; then
  echo "mbpoll is not installed (scripts/deps.sh installs it)"
  exit 77
fi

dir=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*"
  echo "--- simulator log:"
  cat "$dir/sim.log"
  exit 1
}

mkfifo "$dir/out"
"$sim" --steady --temp 235 --link "$dir/module" -v >"$dir/out" 2>"$dir/sim.log" &
sim_pid=$!
device=""
read -r -t 10 device <"$dir/out" || fail "the simulator printed no device path"
[ "$(readlink "$dir/module")" = "$device" ] || fail "--link does not point to $device"

# mbpoll -1: one poll; -0: register numbers from 0; -m rtu, since the name lacks "tty".
poll() {
  local baud="$1"
  shift
  mbpoll -m rtu -a 1 -b "$baud" -P "${parity:-none}" -t 4 -0 -1 -o 2 "$@" 2>&1
}
value_of() {  # the value printed for register $1
  sed -n "s/^\[$1\]:[[:space:]]*//p"
}

out=$(poll 9600 -r 0 -c 1 "$device")
[ "$(value_of 0 <<<"$out")" = "235" ] || fail "register 0 read: $out"

out=$(poll 9600 -r 0 -c 5 "$dir/module")
got=$(for r in 0 1 2 3 4; do value_of "$r" <<<"$out"; done | tr '\n' ' ')
[ "$got" = "235 0 0 259 0 " ] || fail "registers 0..4 read: $got / $out"

# Station 1 at 9600 (position 3): 0x0103 = 259.
out=$(poll 9600 -r 3 "$device" 259)
grep -q "Written 1 references" <<<"$out" || fail "write of 259 to register 3: $out"
out=$(poll 9600 -r 3 -c 1 "$device")
[ "$(value_of 3 <<<"$out")" = "259" ] || fail "register 3 read back: $out"

out=$(poll 4800 -r 0 -c 1 "$device")
[ -z "$(value_of 0 <<<"$out")" ] || fail "answered at 4800 baud: $out"
# libmodbus switches on parity checking (INPCK) with parity, so even shows on the pty too.
for parity in odd even; do
  out=$(poll 9600 -r 0 -c 1 "$device")
  [ -z "$(value_of 0 <<<"$out")" ] || fail "answered at $parity parity: $out"
done
unset parity

# Station 1 at 19200 (position 4): the echo comes at 9600, the module then lives at 19200.
out=$(poll 9600 -r 3 "$device" 260)
grep -q "Written 1 references" <<<"$out" || fail "write of 260 to register 3: $out"
out=$(poll 19200 -r 3 -c 1 "$device")
[ "$(value_of 3 <<<"$out")" = "260" ] || fail "register 3 read at 19200: $out"

echo "mbpoll agrees with tqm26-sim"
