#!/usr/bin/env bash
# Builds Qt for Windows once and keeps it: qtbase (Core, Gui, Widgets, Network and the
# `windows` platform plugin) from Debian's own source package, the same version as the
# host's qt6-base-dev, cross-built with MinGW-w64 (posix threads) into a cache outside the
# build trees. The Windows build of the window (build-windows) uses it when it is there.
#
#   scripts/qt-for-windows.sh          build it, or say that the cache is already right
#   scripts/qt-for-windows.sh --check  only say whether the cache is right (exit 0) or not (1)
#
#   TQM_QT_WINDOWS_DIR   the cache (default ~/.cache/tqm26/qt-VERSION-mingw)
#   TQM_QT_JOBS          parallel compile jobs (default: the number of cores)
#
# The source comes through a source list of the script's own (a deb-src entry for Debian's
# bookworm), so the system's apt sources are not changed; the download is checked by apt
# against Debian's archive keyring like any source package. The cache holds a stamp with
# the version and the options it was built with: a cache whose stamp differs is built again.
# About 70 minutes on two cores; the figures are in docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

check_only=0
[ "${1:-}" = "--check" ] && check_only=1

# The host's Qt gives the version and the host tools (moc, rcc, uic) the cross build uses.
host_version() {
  dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null || true
}

# Switched off: what the window does not use, and what this source or MinGW cannot build
# (the +dfsg source has no wintab, MinGW no wintab.h: tablet events; dynamic OpenGL does not
# compile without OpenGL, and INPUT_opengl=no is the switch that takes it out cleanly).
QT_OPTIONS=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_testlib=OFF
  -DFEATURE_tabletevent=OFF -DINPUT_opengl=no
)

run_build() {
  local version="$1" cache="$2" stamp_text="$3"
  local parent work jobs start
  parent="$(dirname "$cache")"
  mkdir -p "$parent"
  work="$(mktemp -d "$parent/qt-build.XXXXXX")"
  # The sources and the build tree (about 3 GB) go whether the build succeeds or not.
  trap 'rm -rf "$work"' EXIT
  jobs="${TQM_QT_JOBS:-$(nproc)}"
  start=$(date +%s)

  echo "== Qt for Windows: fetching qtbase $version's Debian source"
  mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    >"$work/apt/sources.list"
  local apt=(apt-get -q -o "Dir::Etc::SourceList=$work/apt/sources.list"
    -o Dir::Etc::SourceParts=/dev/null -o "Dir::State::Lists=$work/apt/lists"
    -o "Dir::Cache::archives=$work/apt/archives" -o Debug::NoLocking=1
    -o APT::Sandbox::User=root)
  "${apt[@]}" update >/dev/null
  (cd "$work" && "${apt[@]}" source --download-only "qt6-base=$version" >/dev/null)
  (cd "$work" && dpkg-source -x qt6-base_*.dsc src >/dev/null)

  # Qt's shared libraries link the MinGW runtime as DLLs (they ship beside the program), so
  # this toolchain does not make anything static.
  cat >"$work/toolchain.cmake" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

  echo "== Qt for Windows: configuring"
  rm -rf "$cache"
  cmake -S "$work/src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$cache" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "${QT_OPTIONS[@]}" >"$work/configure.log" 2>&1 || {
    tail -40 "$work/configure.log" >&2
    echo "Qt for Windows: the configure step failed (its end is above)" >&2
    return 1
  }
  echo "== Qt for Windows: building with $jobs jobs (about 70 minutes on two cores)"
  cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || {
    grep -m 20 -B 2 -A 8 'error' "$work/build.log" >&2 || tail -40 "$work/build.log" >&2
    echo "Qt for Windows: the build failed (the first errors are above)" >&2
    return 1
  }
  cmake --install "$work/build" >/dev/null
  printf '%s\n' "$stamp_text" >"$cache/tqm26-qt.stamp"
  echo "== Qt for Windows: in $cache ($(du -sh "$cache" | cut -f1)), built in $(($(date +%s) - start)) s"
}

main() {
  local version cache stamp_text
  if [ $check_only = 0 ]; then tqm_install_deps run windows; fi
  version="$(host_version)"
  if [ -z "$version" ]; then
    echo "qt6-base-dev is not installed: its version is the one built (scripts/qt-for-windows.sh installs it)" >&2
    return 1
  fi
  cache="${TQM_QT_WINDOWS_DIR:-$HOME/.cache/tqm26/qt-${version%%+*}-mingw}"
  stamp_text="$(printf 'qtbase %s\n' "$version"; printf '%s\n' "${QT_OPTIONS[@]}")"
  if [ -f "$cache/tqm26-qt.stamp" ] && [ "$(cat "$cache/tqm26-qt.stamp")" = "$stamp_text" ] &&
    [ -x "$cache/bin/qt-cmake" ]; then
    echo "Qt for Windows is ready in $cache (qtbase $version): reused"
    return 0
  fi
  if [ $check_only = 1 ]; then
    echo "Qt for Windows is not in $cache, or was built otherwise: scripts/qt-for-windows.sh builds it (about 70 minutes)"
    return 1
  fi
  run_build "$version" "$cache" "$stamp_text"
}

main
