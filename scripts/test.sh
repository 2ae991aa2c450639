#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test in the dev and asan
# presets.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
for preset in dev asan; do
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# --- The Debian package: built from the release preset, installed into a scratch root, and an
# installer made with the installed kit and its own stubs. ---
echo "=== package ==="
scripts/package-test.sh

echo "=== all tests passed ==="
