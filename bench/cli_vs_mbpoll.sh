#!/bin/bash
# tqm26-cli's figures, side by side in one run, against tqm26-sim on paced pseudo-terminals:
#  1. one read of the temperature as a whole process at 9600 8N1, tqm26-cli against mbpoll
#     (mbpoll -m rtu -b 9600 -P none -a 1 -r 0 -0 -1 -c 1 -t 4 DEVICE), median of N runs each;
#  2. inside one process, request written to value decoded, against the simulator's answer
#     delay (its 3 ms turnaround) plus the line time of the two frames, at 1200/9600/38400;
#  3. scan of 16 ports x 6 rates with one module present (at 1200 baud), 7 ports silent
#     (a simulator that takes no request) and 8 absent: median of 5 scans.
# Prints a Markdown table for docs/performance.md. Not a test: nothing is asserted.
# Usage: bench/cli_vs_mbpoll.sh [BUILD-DIR] [RUNS]
set -u

build="${1:-build}"
runs="${2:-40}"
command -v mbpoll >/dev/null || { echo "mbpoll is not installed (scripts/deps.sh)" >&2; exit 1; }
. "$(dirname "$0")/cli_bench_setup.sh"

start_sim m9600 --baud 9600
start_sim m1200 --baud 1200
start_sim m38400 --baud 38400

echo "Measured $(date -u +%Y-%m-%d), load average $(cut -d' ' -f1 /proc/loadavg), $runs runs each."
echo
echo "| What | tqm26-cli | Reference | Ratio or margin |"
echo "|---|---|---|---|"

read -r cli_med cli_min cli_max cli_fail < <("$bench" exec "$runs" "$cli" read temperature --port "$dir/m9600")
read -r mb_med mb_min mb_max mb_fail < <("$bench" exec "$runs" mbpoll -m rtu -b 9600 -P none -a 1 -r 0 -0 -1 -c 1 -t 4 "$dir/m9600")
ratio=$(awk -v a="$cli_med" -v b="$mb_med" 'BEGIN { printf "%.2f", a / b }')
echo "| One read as a whole process, 9600 8N1, median (min-max) | $cli_med ms ($cli_min-$cli_max, $cli_fail failed) | mbpoll $mb_med ms ($mb_min-$mb_max, $mb_fail failed) | $ratio x mbpoll (bound 0.6) |"

for rate in 1200 9600 38400; do
  read -r med min max line fail < <("$bench" latency "$dir/m$rate" "$rate" "$runs")
  reference=$(awk -v l="$line" 'BEGIN { printf "%.2f", l + 3 }')
  margin=$(awk -v m="$med" -v r="$reference" 'BEGIN { printf "%+.2f", m - r }')
  echo "| In-process read at $rate 8N1, request written to value decoded, median (min-max) | $med ms ($min-$max, $fail failed) | turnaround 3 ms + line time $line ms = $reference ms | $margin ms (bound +2) |"
done

# 16 ports: the module on COM5 at 1200 (found at the last rate of its walk), 7 silent
# simulators, 8 devices that do not exist.
start_sim scanmodule --baud 1200 --address 3
map="5=$dir/scanmodule"
for n in 1 2 3 4 6 7 8; do
  start_sim "silent$n" --no-answer
  map="$map,$n=$dir/silent$n"
done
for n in 9 10 11 12 13 14 15 16; do map="$map,$n=$dir/absent$n"; done
found=$(TQM26_PORTS="$map" "$cli" scan)
read -r scan_med scan_min scan_max scan_fail < <(TQM26_PORTS="$map" "$bench" exec 5 "$cli" scan)
echo "| scan of 16 ports x 6 rates (1 module, 7 silent, 8 absent), median (min-max) of 5 | $scan_med ms ($scan_min-$scan_max, $scan_fail failed) | found: ${found//$dir\//} | bound 3000 ms |"
