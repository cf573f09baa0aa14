#!/usr/bin/env bash
# The package lists of scripts/deps.sh and what each command asks apt-get for (label
# package). ./run, ./run --gateway, ./package and ./test are started with apt-get, dpkg-query,
# sudo and cmake replaced by stand-ins: dpkg-query finds nothing installed, apt-get writes
# down what it is asked for, and cmake fails, so each command stops right after installing.
# No network, nothing installed, nothing built.
#   deps_lists_check.sh SOURCE-DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fault() {
  echo "FAULT: $*" >&2
  failures=$((failures + 1))
}

# What a newcomer's ./run never needs: the Windows tools, the tests' peers and compilers, the
# broker, the packaging judges.
not_for_run=(wine64 g++-mingw-w64-x86-64-posix prometheus mosquitto clang lintian ser2net mbpoll)

# ---- The lists themselves ----
# shellcheck source=/dev/null
source "$source_dir/scripts/deps.sh"
declare -A list_of=()
for list in "${TQM_DEPS_LISTS[@]}"; do
  packages=$(tqm_deps_of "$list") || { fault "tqm_deps_of does not know the list $list"; continue; }
  [ -n "$packages" ] || fault "the list $list is empty"
  for p in $packages; do
    # Debian's names: lower-case letters, digits, + - and ., at least two, a letter or
    # digit first.
    [[ "$p" =~ ^[a-z0-9][a-z0-9+.-]+$ ]] || fault "\"$p\" (list $list) is not a Debian package name"
    [ -z "${list_of[$p]:-}" ] || fault "$p is in two lists: ${list_of[$p]} and $list"
    list_of[$p]=$list
  done
done
if tqm_deps_of no-such-list >/dev/null 2>&1; then
  fault "tqm_deps_of accepts a list that does not exist"
fi

# ---- What each command asks for ----
stubs="$work/bin"
mkdir -p "$stubs"
cat >"$stubs/apt-get" <<'EOF'
#!/bin/sh
[ "$1" = update ] && exit 0
shift
for a in "$@"; do case "$a" in -*) ;; *) echo "$a" ;; esac; done >>"$TQM_CHECK_ASKED"
EOF
printf '#!/bin/sh\nexit 1\n' >"$stubs/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$stubs/sudo"
printf '#!/bin/sh\necho "cmake is not run by this check" >&2\nexit 3\n' >"$stubs/cmake"
chmod +x "$stubs"/*

# asked COMMAND...: the packages the command asks apt-get for, one a line, sorted.
asked() {
  local file="$work/asked"
  : >"$file"
  TQM_CHECK_ASKED="$file" PATH="$stubs:$PATH" "$@" >"$work/out" 2>&1 </dev/null || true
  sort -u "$file"
}
# expect WHAT ASKED LIST...: ASKED holds every package of the lists.
expect() {
  local what=$1 got=$2 p
  shift 2
  for p in $(tqm_deps_of "$@"); do
    grep -qxF "$p" <<<"$got" || fault "$what does not ask for $p (list ${list_of[$p]})"
  done
}
# refuse WHAT ASKED PACKAGE...: ASKED holds none of the packages.
refuse() {
  local what=$1 got=$2 p
  shift 2
  for p in $(printf '%s\n' "$@" | sort -u); do
    ! grep -qxF "$p" <<<"$got" || fault "$what asks for $p"
  done
}

cd "$source_dir"
got=$(asked ./run)
[ -n "$got" ] || fault "./run asks for nothing: $(cat "$work/out")"
expect ./run "$got" run
# shellcheck disable=SC2046  # one package a word
refuse ./run "$got" "${not_for_run[@]}" $(tqm_deps_of test windows package)

got=$(asked ./run --gateway)
expect "./run --gateway" "$got" run gateway
refuse "./run --gateway" "$got" wine64 g++-mingw-w64-x86-64-posix clang lintian prometheus

got=$(asked ./package)
expect ./package "$got" run gateway package windows
# shellcheck disable=SC2046
refuse ./package "$got" $(tqm_deps_of test)

got=$(asked ./test)
expect ./test "$got" "${TQM_DEPS_LISTS[@]}"

if [ "$failures" -gt 0 ]; then
  echo "$failures fault(s)" >&2
  exit 1
fi
echo "the package lists hold together; ./run asks for $(tqm_deps_of run | wc -l) packages"
