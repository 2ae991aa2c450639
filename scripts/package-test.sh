#!/usr/bin/env bash
# Builds the Debian package from the release preset, installs it and makes a working installer
# with the installed presetup-kit, which finds its installed stubs by itself (pack without
# --stub), in both flavours; each installer is then run with the console dialog.
#
#   scripts/package-test.sh          installs into a scratch root (dpkg-deb -x)
#   scripts/package-test.sh --dpkg   installs into the system with dpkg -i (root), removes it after
set -euo pipefail
cd "$(dirname "$0")/.."
use_dpkg=false
[[ ${1:-} == --dpkg ]] && use_dpkg=true

fail() {
  echo "package-test: FAIL: $*" >&2
  exit 1
}

# The release preset's settings in a folder of its own, with only what the package holds: the
# programs, not the tests and benchmarks.
build=build/release-package
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release -B "$build" -DPRESETUP_TESTS=OFF -DPRESETUP_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

work=$(mktemp -d "${TMPDIR:-/tmp}/presetup-package.XXXXXX")
installed=false
cleanup() {
  if $installed; then dpkg -r presetup >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB"
}
deb=$(ls "$work"/deb/presetup_*.deb)
echo "package-test: $(basename "$deb"), $(wc -c <"$deb") bytes, depends on: $(dpkg-deb -f "$deb" Depends)"
contents=$(dpkg-deb -c "$deb")
grep -q '\./usr/bin/presetup-kit$' <<<"$contents" || fail "no usr/bin/presetup-kit in the package"
grep -q '\./usr/lib/presetup/presetup-console$' <<<"$contents" ||
  fail "no usr/lib/presetup/presetup-console in the package"

if $use_dpkg; then
  dpkg -i "$deb"
  installed=true
  kit=/usr/bin/presetup-kit
else
  dpkg-deb -x "$deb" "$work/root"
  kit=$work/root/usr/bin/presetup-kit
fi
[ -x "$kit" ] || fail "$kit is not there"

flavours=(console)
grep -q '\./usr/lib/presetup/presetup$' <<<"$contents" && flavours+=(native)
for flavour in "${flavours[@]}"; do
  sample=$work/sample-$flavour
  # The sample's script passes --stub only when it is given one; the flavour goes through the
  # environment setting the script hands to pack.
  PRESETUP_PACK_FLAVOUR=$flavour sh examples/build_sample.sh "$kit" "" "$sample" >/dev/null
  "$kit" inspect "$sample/quillbox-setup" >/dev/null || fail "inspect of the $flavour installer"
  drive=$work/drive-$flavour
  mkdir -p "$drive"
  out=$(echo ok | PRESETUP_DRIVE_C=$drive PRESETUP_UI=console timeout 60 "$sample/quillbox-setup")
  grep -q "Quillbox Setup: finished" <<<"$out" || fail "the $flavour installer did not run the setup program: $out"
  grep -q finished "$drive/temp/quillbox-setup.log" || fail "no note of the setup program ($flavour)"
  echo "package-test: the $flavour installer made by the installed kit ran the setup program"
done
echo "package-test: passed"
