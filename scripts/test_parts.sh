# shellcheck shell=bash disable=SC2034  # what is set here is read by the scripts sourcing it
# Sourced by ./test and scripts/stress-tests: how the tests of ./test's three parts run (the
# plain build in build/, the sanitizer build in build-asan/, the Windows build in
# build-windows/ under Wine), so that a stress run tests the builds as ./test does.

# The factor by which the tests stretch their deadlines (TQM_TEST_TIME_SCALE): the
# sanitizers make the programs 2-4 times slower, Wine about twice as slow to start a program
# and to drive a serial port.
TQM_TIME_SCALE_PLAIN=1
TQM_TIME_SCALE_SANITIZE=3
TQM_TIME_SCALE_WINE=2

# What every part's tests run with: no display, and a sanitizer's report ends the program.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
TQM_CTEST_ARGS=(--output-on-failure -j "$(nproc)" --timeout 300)

# tqm_windows_configure: the Windows build (MinGW-w64) of the command-line tool and the
# libraries without Qt, with its tests. The end-to-end ones run the simulated module of the
# plain Linux build.
tqm_windows_configure() {
  cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQM_WITH_QT=OFF -DTQM_WITH_BENCH=OFF -DBUILD_TESTING=ON \
    -DTQM_WARNINGS_AS_ERRORS=ON -DTQM_LINUX_SIM="$PWD/build/src/sim/tqm26-sim"
}

# tqm_wine_start: makes the Windows build's Wine prefix (build-windows/wine-prefix, kept from
# run to run) and starts its server, which runs while the tests do; tqm_wine_stop stops it.
tqm_wine_start() {
  local cache=build-windows/CMakeCache.txt
  TQM_WINE_PREFIX=$(sed -n 's/^TQM_WINE_PREFIX:PATH=//p' "$cache")
  TQM_WINE=$(sed -n 's/^TQM_WINE:FILEPATH=//p' "$cache")
  TQM_WINESERVER=$(sed -n 's/^TQM_WINESERVER:FILEPATH=//p' "$cache")
  if [ -z "$TQM_WINE_PREFIX" ] || [ -z "$TQM_WINE" ] || [ -z "$TQM_WINESERVER" ]; then
    echo "build-windows has no Wine (configured without tests?): run ./test" >&2
    return 1
  fi
  cmake/wine_run.sh "$TQM_WINE_PREFIX" "$TQM_WINE" "$TQM_WINESERVER"
}
tqm_wine_stop() {
  [ -n "${TQM_WINESERVER:-}" ] || return 0
  WINEPREFIX="$TQM_WINE_PREFIX" "$TQM_WINESERVER" -k 2>/dev/null || true
}
