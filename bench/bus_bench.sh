#!/bin/bash
# The command-line tool on a simulated bus, against tqm26-sim on paced pseudo-terminals:
#  1. tqm26-cli scan --stations 1-247 at 9600 8N1 on a bus of three modules (3, 7, 12):
#     whole processes, median of RUNS/10 scans (at least 3), against the goal of 10 s;
#  2. one read of the temperature through a USB adapter's latency timer (tqm26-sim
#     --usb-latency 16) against the same read on the plain line, inside one process
#     (bench_cli latency: request written to value decoded) and as whole processes.
# Prints a Markdown table for docs/performance.md. Not a test: nothing is asserted.
# Usage: bench/bus_bench.sh [BUILD-DIR] [RUNS]
set -u

build="${1:-build}"
runs="${2:-40}"
. "$(dirname "$0")/cli_bench_setup.sh"

start_sim bus --stations 3,7,12
start_sim plain
start_sim usb --usb-latency 16

scans=$(( runs / 10 < 3 ? 3 : runs / 10 ))
echo "Measured $(date -u +%Y-%m-%d), load average $(cut -d' ' -f1 /proc/loadavg), $runs runs each ($scans scans)."
echo
echo "| What | Measured | Reference | Margin |"
echo "|---|---|---|---|"

found=$("$cli" scan --port "$dir/bus" --stations 1-247 | sed 's/.*station \([0-9]*\).*/\1/' | tr '\n' ' ')
read -r med min max fail < <("$bench" exec "$scans" "$cli" scan --port "$dir/bus" --stations 1-247)
per=$(awk -v m="$med" 'BEGIN { printf "%.1f", m / 247 }')
echo "| \`scan --stations 1-247\`, 9600 8N1, modules at 3, 7, 12, median (min-max) of $scans | $med ms ($min-$max, $fail failed; found ${found% }) | goal 10000 ms | $per ms per station |"

read -r p_med p_min p_max p_line p_fail < <("$bench" latency "$dir/plain" 9600 "$runs")
read -r u_med u_min u_max u_line u_fail < <("$bench" latency "$dir/usb" 9600 "$runs")
more=$(awk -v u="$u_med" -v p="$p_med" 'BEGIN { printf "%+.2f", u - p }')
echo "| In-process read, 9600 8N1, through --usb-latency 16, median (min-max) | $u_med ms ($u_min-$u_max, $u_fail failed) | plain line $p_med ms ($p_min-$p_max) | $more ms (goal at most +16) |"

read -r pe_med pe_min pe_max pe_fail < <("$bench" exec "$runs" "$cli" read temperature --port "$dir/plain")
read -r ue_med ue_min ue_max ue_fail < <("$bench" exec "$runs" "$cli" read temperature --port "$dir/usb")
more=$(awk -v u="$ue_med" -v p="$pe_med" 'BEGIN { printf "%+.2f", u - p }')
echo "| One read as a whole process, 9600 8N1, through --usb-latency 16, median (min-max) | $ue_med ms ($ue_min-$ue_max, $ue_fail failed) | plain line $pe_med ms ($pe_min-$pe_max) | $more ms (goal at most +16) |"
