#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test in the dev and asan
# presets, then the Windows build (cross-compiled) and its tests under Wine.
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

# The Windows programs, cross-compiled and tested under Wine (each test run in a fresh prefix).
echo "=== windows ==="
start=$(date +%s)
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
echo "=== windows: $(($(date +%s) - start)) s ==="

echo "=== all tests passed ==="
