#!/bin/sh
# Runs a Windows program of the build under Wine:
#   wine_run.sh PREFIX WINE WINESERVER PROGRAM.exe [ARGUMENTS...]
# CTest calls it for every test (CMAKE_CROSSCOMPILING_EMULATOR, cmake/windows_build.cmake);
# without a program it only makes the prefix ready (./test does so before CTest).
#
# Before the program, under a lock so that tests started together wait for one another:
#  - the prefix is made once (wineboot --init, about 6 s);
#  - a Wine server is kept running for the prefix, with Wine's background programs
#    (services, device drivers) started by wineboot, all with standard input and output on
#    /dev/null. Started by a test instead, they would hold CTest's output pipe open, and
#    CTest would wait for them; and each program would wait for a server of its own to
#    start and stop (about 1 s more per program).
# The server stays 120 s after the last program, so a run of tests finds it warm; stop it
# sooner with `WINEPREFIX=PREFIX wineserver -k`.
# Wine's own messages are off (WINEDEBUG=-all); mscoree and mshtml are left out, so that
# making the prefix asks for no .NET or Gecko download.
set -eu

prefix=$1 wine=$2 server=$3
shift 3
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

mkdir -p "$prefix"
(
  flock 9
  # Exits at once (status 2) when the prefix's server is running already.
  # Neither the server nor the programs it starts may inherit the lock (descriptor 9):
  # they outlive this script, and the next one would wait for them.
  if "$server" -p120 </dev/null >/dev/null 2>&1 9>&-; then
    if [ -f "$prefix/system.reg" ]; then
      "$wine" wineboot </dev/null >/dev/null 2>&1 9>&-
    else
      "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&-
    fi
  fi
) 9>"$prefix.lock"

[ $# -gt 0 ] || exit 0
# The program's output goes through files of its own, not straight to the caller's pipe: a
# Wine process that the program's start sets going in the background (a service of the
# prefix's, started late on a busy machine) inherits the program's output and would hold
# CTest's pipe open, and CTest would wait for it until the test's timeout, long after the
# program had ended.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
"$wine" "$@" >"$out" 2>"$err" || status=$?
cat "$out"
cat "$err" >&2
exit "$status"
