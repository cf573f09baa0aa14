#!/usr/bin/env bash
# The Debian package as a user gets it: builds the .deb from the build tree with CPack,
# checks what it holds, unpacks it into a temporary directory and runs every program's
# --version from there with no display, then judges the package with lintian and the menu
# entry with desktop-file-validate.
#
#   check_package.sh BUILD_DIR VERSION PROGRAM...
#
# lintian must report no error. Its warnings are listed; those below are known and left on
# purpose, and any other fails the test, so a new one is seen.
set -euo pipefail

build=$1
version=$2
shift 2
programs=("$@")

# Warning tags of lintian's that are left on purpose, each with its reason. None today; its
# notes (I:) are shown but judged by no one: the stripped programs keep their .comment
# section (binary-has-unneeded-section), which dh_strip would remove and CPack does not.
known_warnings=()

work=$(mktemp -d "${TMPDIR:-/tmp}/tqm26-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

# ---- Build the package ----
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "cpack failed" >&2
  exit 1
fi
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "cpack made no single .deb: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}
echo "built $(basename "$deb")"
case "$(basename "$deb")" in
  tqm26-tool_"${version}"_*.deb) ;;
  *) fault "the package file is named $(basename "$deb"), not tqm26-tool_${version}_ARCH.deb" ;;
esac

# ---- What it holds ----
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
expected=(
  /usr/share/applications/tqm26-tool.desktop
  /usr/share/icons/hicolor/scalable/apps/tqm26-tool.svg
  /usr/share/doc/tqm26-tool/copyright
  /usr/share/doc/tqm26-tool/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/tqm26-tool.png")
done
for program in "${programs[@]}"; do
  expected+=("/usr/bin/$program" "/usr/share/man/man1/$program.1.gz")
done
gateway=0
for program in "${programs[@]}"; do [ "$program" = tqm26-gateway ] && gateway=1; done
if [ $gateway = 1 ]; then
  expected+=(
    /usr/lib/systemd/system/tqm26-gateway.service
    /usr/lib/sysusers.d/tqm26-gateway.conf
    /usr/share/doc/tqm26-tool/examples/gateway.toml
    /usr/share/tqm26-tool/grafana/tqm26-dashboard.json
    /usr/share/tqm26-tool/prometheus/tqm26-rules.yml
  )
fi
for file in "${expected[@]}"; do
  grep -qxF "$file" "$work/files" || fault "the package lacks $file"
done
if grep -v -e '^/usr/' -e '^/$' "$work/files"; then
  fault "the package installs outside /usr (above)"
fi

# The control file: name, version, and library dependencies computed by dpkg-shlibdeps.
[ "$(dpkg-deb -f "$deb" Package)" = tqm26-tool ] || fault "the package is not named tqm26-tool"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fault "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6serialport6 libc6; do
  [[ "$depends" == *"$library"* ]] || fault "Depends names no $library: $depends"
done

# ---- Unpacked, every program answers --version without a display ----
dpkg-deb -x "$deb" "$work/root"
for program in "${programs[@]}"; do
  if ! out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
               "$work/root/usr/bin/$program" --version 2>&1); then
    fault "$program --version failed: $out"
    continue
  fi
  first=$(head -n1 <<<"$out")
  [ "$first" = "$program $version" ] || fault "$program --version says \"$first\""
  echo "unpacked $program --version: $first"
  zcat "$work/root/usr/share/man/man1/$program.1.gz" | grep -q "^\.TH" ||
    fault "the man page of $program is not a man page"
done
# The gateway: its example configuration checks out with the program as packaged, its unit
# is one systemd takes, and the package makes its user.
if [ $gateway = 1 ]; then
  if ! out=$("$work/root/usr/bin/tqm26-gateway" --check \
               "$work/root/usr/share/doc/tqm26-tool/examples/gateway.toml" 2>&1); then
    fault "the example configuration does not check out: $out"
  fi
  if command -v systemd-analyze >/dev/null; then
    # The unit as installed, its program where it will be.
    mkdir -p "$work/unit"
    sed "s|/usr/bin/tqm26-gateway|$work/root/usr/bin/tqm26-gateway|" \
      "$work/root/usr/lib/systemd/system/tqm26-gateway.service" >"$work/unit/tqm26-gateway.service"
    if ! out=$(SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$work/unit/tqm26-gateway.service" 2>&1); then
      fault "systemd-analyze refuses the unit: $out"
    elif [ -n "$out" ]; then
      fault "systemd-analyze warns about the unit: $out"
    fi
  fi
  # The dashboard and the rules as installed: JSON Grafana reads, rules Prometheus takes.
  if ! python3 -m json.tool "$work/root/usr/share/tqm26-tool/grafana/tqm26-dashboard.json" >/dev/null; then
    fault "the installed dashboard is not JSON"
  fi
  if command -v promtool >/dev/null &&
     ! out=$(promtool check rules "$work/root/usr/share/tqm26-tool/prometheus/tqm26-rules.yml" 2>&1); then
    fault "promtool refuses the installed rules: $out"
  fi
  dpkg-deb -e "$deb" "$work/control"
  grep -q "systemd-sysusers /usr/lib/sysusers.d/tqm26-gateway.conf" "$work/control/postinst" ||
    fault "the package's postinst does not make the gateway's user"
fi

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d", $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}
for size in 16 22 24 32 48 64 128 256; do
  icon="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/tqm26-tool.png"
  got=$(png_size "$icon")
  [ "$got" = "${size}x${size}" ] || fault "$icon is $got, not ${size}x${size}"
done

# ---- The menu entry ----
if ! desktop-file-validate "$work/root/usr/share/applications/tqm26-tool.desktop"; then
  fault "desktop-file-validate refuses the menu entry"
fi

# ---- lintian ----
# As root lintian says it should not run as root; that line is no finding.
lintian --tag-display-limit 0 --display-info "$deb" >"$work/lintian.log" 2>&1 || true
grep -v "running with root privileges" "$work/lintian.log" | sed 's/^/lintian: /' || true
if grep -q '^E: ' "$work/lintian.log"; then
  fault "lintian reports errors (above)"
fi
while read -r tag; do
  known=0
  for k in "${known_warnings[@]}"; do [ "$tag" = "$k" ] && known=1; done
  [ $known = 1 ] || fault "lintian warns $tag (not a known warning)"
done < <(sed -nE 's/^W: [^:]+: ([a-z0-9-]+).*/\1/p' "$work/lintian.log" | sort -u)

if [ $faults -ne 0 ]; then
  echo "$faults fault(s)" >&2
  exit 1
fi
echo "package checked: ${#expected[@]} files, ${#programs[@]} programs, lintian and desktop-file-validate clean"
