#!/bin/bash
# tqm26-cli.exe under Wine beside the Linux tqm26-cli, on one simulated line: tqm26-sim at
# 9600 8N1 (paced, 3 ms turnaround) on a pseudo-terminal, which the Linux program opens by
# its path and the Windows program as COM17 (mapped in the Wine prefix of the Windows
# build). Each figure is a whole process from spawn to exit (bench_cli exec, output to
# /dev/null), median (min-max) of N runs, with Wine's server kept running ("warm": what a
# technician sees from the second command on). --version gives the process start alone.
# Prints a Markdown table for docs/performance.md. Not a test: nothing is asserted.
# Usage: bench/cli_under_wine.sh [LINUX-BUILD] [WINDOWS-BUILD] [RUNS]
set -u

build="${1:-build}"
wbuild="${2:-build-windows}"
runs="${3:-40}"
. "$(dirname "$0")/cli_bench_setup.sh"
exe="$wbuild/src/cli/tqm26-cli.exe"
for f in "$exe" "$wbuild/CMakeCache.txt"; do
  [ -e "$f" ] || { echo "missing $f (build the Windows tree)" >&2; exit 1; }
done
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$wbuild/CMakeCache.txt"; }
prefix=$(cache_value TQM_WINE_PREFIX)
wine=$(cache_value TQM_WINE)
server=$(cache_value TQM_WINESERVER)
src=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

start_sim m9600 --baud 9600
device="$dir/m9600"
# COM17 stands for a link of the Windows build tree in the prefix's registry (written once:
# Wine reads the map when its server starts), which leads to this run's simulator.
link="$(cd "$wbuild" && pwd)/bench-com17"
ln -sfn "$device" "$link"
"$src/cmake/wine_run.sh" "$prefix" "$wine" "$server"
if ! "$wine" reg query 'HKLM\Software\Wine\Ports' /v COM17 2>/dev/null | grep -qF "$link"; then
  "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM17 /d "$link" /f >/dev/null 2>&1
  "$server" -k
  "$server" -w
  "$src/cmake/wine_run.sh" "$prefix" "$wine" "$server"
fi
"$wine" "$exe" read temperature --port COM17 >/dev/null || { echo "no read through COM17" >&2; exit 1; }

echo "Measured $(date -u +%Y-%m-%d), load average $(cut -d' ' -f1 /proc/loadavg), $runs runs each, Wine $("$wine" --version 2>/dev/null)."
echo
echo "| What, median (min-max) | Linux tqm26-cli | tqm26-cli.exe under Wine (warm) | Difference |"
echo "|---|---|---|---|"
row() {
  local what=$1
  shift
  local -a linux_args=("${@}")
  local -a wine_args=("${@}")
  for i in "${!wine_args[@]}"; do
    [ "${wine_args[$i]}" = "$device" ] && wine_args[$i]=COM17
  done
  read -r l_med l_min l_max l_fail < <("$bench" exec "$runs" "$cli" "${linux_args[@]}")
  read -r w_med w_min w_max w_fail < <("$bench" exec "$runs" "$wine" "$exe" "${wine_args[@]}")
  local diff
  diff=$(awk -v a="$w_med" -v b="$l_med" 'BEGIN { printf "%+.1f ms", a - b }')
  echo "| $what | $l_med ms ($l_min-$l_max, $l_fail failed) | $w_med ms ($w_min-$w_max, $w_fail failed) | $diff |"
}
row "\`--version\` (the process start)" --version
row "\`read temperature\`, 9600 8N1" read temperature --port "$device"
row "\`read temperature sensor-type module-temperature\`, 9600 8N1" \
  read temperature sensor-type module-temperature --port "$device"

# Inside the process: from the first request written to the last reply read, as -v stamps
# them (milliseconds), median of 10 runs: the exchanges alone, without the process around.
span_ms() {  # the -v lines on standard input
  awk '/ -> | <- / { split($1, t, "T"); split(t[2], c, ":"); s = c[1] * 3600 + c[2] * 60 + substr(c[3], 1, 6);
                     if (first == "") first = s; last = s }
       END { printf "%.0f\n", (last - first) * 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
linux_span=$(for _ in $(seq 10); do
  "$cli" read temperature sensor-type module-temperature -v --port "$device" 2>&1 >/dev/null | span_ms
done | median)
wine_span=$(for _ in $(seq 10); do
  "$wine" "$exe" read temperature sensor-type module-temperature -v --port COM17 2>&1 >/dev/null |
    tr -d '\r' | span_ms
done | median)
echo "| three reads inside the process, first request to last reply (\`-v\`), median of 10 | $linux_span ms | $wine_span ms | $(awk -v a="$wine_span" -v b="$linux_span" 'BEGIN { printf "%+d ms", a - b }') |"
