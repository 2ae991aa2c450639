#!/usr/bin/env bash
# Installs the system packages presetup needs to build, test, benchmark, package and demo.
# Idempotent: installs only what is missing. Needs root (or sudo) when something is missing.
#
#   scripts/setup-deps.sh          everything the tests and benchmarks use
#   scripts/setup-deps.sh --demo   only what scripts/demo.sh uses (compiler, CMake, FLTK, X)
set -euo pipefail

demo=(
  build-essential cmake ninja-build pkg-config
  # the native window of the stub
  libfltk1.3-dev libxcursor-dev libxinerama-dev
)
all=(
  "${demo[@]}"
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  # the kit's command line and JSON output
  libcli11-dev nlohmann-json3-dev
  # peers for the interoperability tests and the side-by-side benchmarks
  lhasa jlha-utils libarchive-tools gzip libdeflate-tools hyperfine
  # the native window's headless tests
  xvfb xdotool imagemagick x11-utils
  # packaging
  dpkg-dev file
  # the Windows build: cross compiler, Wine to run it, a signing tool for signed installers
  g++-mingw-w64-i686 wine wine32:i386 osslsigncode openssl
  # Wine's own fonts (Tahoma, the Close box's Marlett) for the pictures of the Windows dialog
  fonts-wine
)

packages=("${all[@]}")
if [[ ${1:-} == --demo ]]; then packages=("${demo[@]}"); fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "setup-deps: all packages present"
  exit 0
fi

# Wine runs the 32-bit Windows programs through its i386 half.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
  ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi

# On a fresh machine the automatic updates may hold apt's locks for a while: apt-get waits up to
# ten minutes for the dpkg lock. update takes the package lists' lock instead, for which it does
# not wait, so it is tried again as long while another update holds that one.
# (sudo would drop DEBIAN_FRONTEND from the environment, so env sets it behind it.)
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }
update_lists() {
  local log deadline=$((SECONDS + 600))
  log=$(mktemp)
  until apt_get update -q 2>"$log"; do
    cat "$log" >&2
    if ((SECONDS >= deadline)) || ! grep -q "Could not get lock" "$log"; then
      rm -f "$log"
      return 1
    fi
    echo "setup-deps: another apt-get holds the package lists; trying again in 10 s"
    sleep 10
  done
  cat "$log" >&2
  rm -f "$log"
}

echo "setup-deps: installing ${missing[*]}"
update_lists
apt_get install -y -q --no-install-recommends "${missing[@]}"
