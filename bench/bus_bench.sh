#!/bin/bash
# The command-line tool on a simulated bus, against tqm26-sim on paced pseudo-terminals:
#  1. tqm26-cli scan --stations 1-247 at 9600 8N1 on a bus of three modules (3, 7, 12):
#     whole processes, median of RUNS/10 scans (at least 3), against the goal of 6.5 s
#     (field tools take about 7.2 s); then the same bus behind a USB adapter's latency timer
#     (tqm26-sim --usb-latency 16), the latency given (--latency 16) and ignored;
#  2. one read of the temperature through a USB adapter's latency timer (tqm26-sim
#     --usb-latency 16) against the same read on the plain line, inside one process
#     (bench_cli latency: request written to value decoded) and as whole processes.
# With BEFORE-BUILD-DIR, the scan of that build's tqm26-cli (an earlier version) is timed on
# the same bus, side by side.
# Prints a Markdown table for docs/performance.md. Not a test: nothing is asserted.
# Usage: bench/bus_bench.sh [BUILD-DIR] [RUNS] [BEFORE-BUILD-DIR]
set -u

build="${1:-build}"
runs="${2:-40}"
before="${3:-}"
. "$(dirname "$0")/cli_bench_setup.sh"

start_sim bus --stations 3,7,12
start_sim bususb --stations 3,7,12 --usb-latency 16
start_sim plain
start_sim usb --usb-latency 16

scans=$(( runs / 10 < 3 ? 3 : runs / 10 ))
echo "Measured $(date -u +%Y-%m-%d), load average $(cut -d' ' -f1 /proc/loadavg), $runs runs each ($scans scans)."
echo
echo "| What | Measured | Reference | Margin |"
echo "|---|---|---|---|"

# scan_row CLI PORT REFERENCE LABEL [OPTIONS...]: the scan timed, and what one more run found
# (a module listed late marked so).
scan_row() {
  local cli="$1" port="$2" reference="$3" label="$4"
  shift 4
  local found
  found=$("$cli" scan --port "$dir/$port" --stations 1-247 "$@" |
    awk '{ for (i = 1; i < NF; i++) if ($i == "station") s = $(i + 1);
           printf "%s%s%s", sep, s, index($0, "(late") ? " late" : ""; sep = ", " }')
  read -r med min max fail < <("$bench" exec "$scans" "$cli" scan --port "$dir/$port" --stations 1-247 "$@")
  local per
  per=$(awk -v m="$med" 'BEGIN { printf "%.1f", m / 247 }')
  echo "| \`scan --stations 1-247$( [ $# -gt 0 ] && echo " $*")\`, 9600 8N1, modules at 3, 7, 12$label, median (min-max) of $scans | $med ms ($min-$max, $fail failed; found $found) | $reference | $per ms per station |"
}
scan_row "$cli" bus "goal 6500 ms" ""
if [ -n "$before" ]; then
  scan_row "$before/src/cli/tqm26-cli" bus "—" " (the earlier build, $before)"
  scan_row "$before/src/cli/tqm26-cli" bususb "—" " behind --usb-latency 16 (the earlier build)"
fi
scan_row "$cli" bususb "—" " behind --usb-latency 16" --latency 16
scan_row "$cli" bususb "—" " behind --usb-latency 16" --latency 0

read -r p_med p_min p_max p_line p_fail < <("$bench" latency "$dir/plain" 9600 "$runs")
read -r u_med u_min u_max u_line u_fail < <("$bench" latency "$dir/usb" 9600 "$runs")
more=$(awk -v u="$u_med" -v p="$p_med" 'BEGIN { printf "%+.2f", u - p }')
echo "| In-process read, 9600 8N1, through --usb-latency 16, median (min-max) | $u_med ms ($u_min-$u_max, $u_fail failed) | plain line $p_med ms ($p_min-$p_max) | $more ms (goal at most +16) |"

read -r pe_med pe_min pe_max pe_fail < <("$bench" exec "$runs" "$cli" read temperature --port "$dir/plain")
read -r ue_med ue_min ue_max ue_fail < <("$bench" exec "$runs" "$cli" read temperature --port "$dir/usb")
more=$(awk -v u="$ue_med" -v p="$pe_med" 'BEGIN { printf "%+.2f", u - p }')
echo "| One read as a whole process, 9600 8N1, through --usb-latency 16, median (min-max) | $ue_med ms ($ue_min-$ue_max, $ue_fail failed) | plain line $pe_med ms ($pe_min-$pe_max) | $more ms (goal at most +16) |"
