# shellcheck shell=bash disable=SC2034  # what is set here is read by the scripts sourcing it
# Sourced by ./run, ./test, ./package and ./fuzz: the Debian packages the project needs, one
# list per purpose, and `tqm_install_deps LIST...`, which installs the packages of the named
# lists that are missing (as root, or through sudo), running apt-get update first. Without a
# list it installs all of them. Each command asks only for what it runs:
#   ./run            run               (the window, the simulator, the command-line tool)
#   ./run --gateway  run gateway       (adds the gateway's libraries and the broker it starts)
#   ./package        run gateway package windows
#   ./test           every list        (adds the test frameworks and peers, Wine, clang)
# tests/package/deps_lists_check.sh keeps the run list free of what only the tests use.

# The window, the simulator and the command-line tool, built and started: the compiler and
# build tools, Python for the build's text table (cmake/ts_table.py), Qt with its
# translation tools (the window's texts), the JSON library, and a font with the Chinese
# characters of the window's texts.
TQM_DEPS_RUN=(
  build-essential cmake ninja-build python3
  qt6-base-dev qt6-serialport-dev libgl-dev
  qt6-tools-dev qt6-l10n-tools
  nlohmann-json3-dev
  fonts-wqy-zenhei
)

# tqm26-gateway: MQTT (Paho), the metrics endpoint (prometheus-cpp), its configuration
# (toml++), TLS (OpenSSL) and the service manager (libsystemd, found through pkg-config);
# and the broker `./run --gateway` starts, with the clients its tests and demo use.
TQM_DEPS_GATEWAY=(
  libpaho-mqttpp-dev libpaho-mqtt-dev prometheus-cpp-dev libtomlplusplus-dev libssl-dev
  libsystemd-dev pkg-config
  mosquitto mosquitto-clients
)

# The Debian package and its checks: man pages from --help (help2man), the icons (rsvg-convert),
# and the judges of the package test (lintian, desktop-file-validate).
TQM_DEPS_PACKAGE=(
  help2man librsvg2-bin
  lintian desktop-file-utils
)

# The Windows build of the command-line tool (./package's ZIP, ./test's Windows part).
TQM_DEPS_WINDOWS=(
  g++-mingw-w64-x86-64-posix
)

# The tests: GoogleTest (also its sources, which the Windows build compiles), the benchmarks'
# library, Wine for the Windows tests, the peers the tests start (ser2net, mbpoll,
# Prometheus, openssl for certificates), clang with its runtimes for ./fuzz, and the peers
# used to check the simulator by hand (socat, pymodbus).
TQM_DEPS_TEST=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  wine64
  ser2net mbpoll prometheus openssl
  clang libclang-rt-14-dev
  socat python3-pymodbus python3-serial-asyncio
)

TQM_DEPS_LISTS=(run gateway package windows test)

# tqm_deps_of LIST...: the packages of the named lists, one a line.
tqm_deps_of() {
  local name
  for name in "$@"; do
    case "$name" in
      run | gateway | package | windows | test) ;;
      *)
        echo "scripts/deps.sh has no list \"$name\" (it has: ${TQM_DEPS_LISTS[*]})" >&2
        return 1
        ;;
    esac
    local -n tqm_list="TQM_DEPS_${name^^}"
    printf '%s\n' "${tqm_list[@]}"
    unset -n tqm_list
  done
}

# tqm_install_deps [LIST...]: installs the missing packages of the named lists (all lists
# when none is named).
tqm_install_deps() {
  local lists=("$@") packages=() installed missing=() p
  [ ${#lists[@]} -gt 0 ] || lists=("${TQM_DEPS_LISTS[@]}")
  tqm_deps_of "${lists[@]}" >/dev/null || return 1
  mapfile -t packages < <(tqm_deps_of "${lists[@]}" | sort -u)
  # One question to dpkg for them all (it names those it does not know on standard error).
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
    awk '/ install ok installed$/ { print $1 }') || true
  for p in "${packages[@]}"; do
    grep -qxF "$p" <<<"$installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing (${lists[*]}): ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; return 1; }
    sudo="sudo"
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
