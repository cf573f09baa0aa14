# Sourced by ./run and ./test: installs the Debian packages the project needs when any
# is missing (as root, or through sudo), running apt-get update first.
TQM_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-zenhei
  socat mbpoll nlohmann-json3-dev python3 python3-pymodbus python3-serial-asyncio
  qt6-charts-dev libqt6opengl6-dev qt6-tools-dev qt6-l10n-tools
  ser2net
  clang libclang-rt-14-dev
  lintian desktop-file-utils help2man librsvg2-bin
  g++-mingw-w64-x86-64-posix wine64
  libpaho-mqttpp-dev libpaho-mqtt-dev prometheus-cpp-dev libtomlplusplus-dev libsystemd-dev libssl-dev
  mosquitto mosquitto-clients prometheus openssl
)

tqm_install_deps() {
  local missing=()
  for p in "${TQM_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; return 1; }
    sudo="sudo"
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
