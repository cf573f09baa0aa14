# Sourced by the command-line tool's benchmark scripts (cli_vs_mbpoll.sh, bus_bench.sh), with
# $build set: the programs they time, checked, and simulators on pseudo-terminals in a private
# directory that go away with the script.

cli="$build/src/cli/tqm26-cli"
sim="$build/src/sim/tqm26-sim"
bench="$build/bench/bench_cli"
for exe in "$cli" "$sim" "$bench"; do
  [ -x "$exe" ] || { echo "missing $exe (build tqm26-cli, tqm26-sim and bench_cli)" >&2; exit 1; }
done

dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# start_sim NAME ARGS...: a simulator whose device is linked as $dir/NAME once it runs.
start_sim() {
  local name="$1"
  shift
  mkfifo "$dir/$name.out"
  "$sim" --steady --link "$dir/$name" "$@" >"$dir/$name.out" 2>/dev/null &
  pids+=($!)
  local device
  read -r -t 10 device <"$dir/$name.out" || { echo "tqm26-sim $name did not start" >&2; exit 1; }
}
