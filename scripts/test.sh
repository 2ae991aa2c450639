#!/usr/bin/env bash
# The test command: installs what is missing, checks the code's format, then configures, builds
# and runs every test.
#   dev      debug build, every test
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer, every test
#   release  the optimised build users and packagers make (with benchmarks), every test
#   package  the Debian package, installed into a scratch root (scripts/package-test.sh)
#   plain    `cmake -B build` with nothing but a compiler and CMake: the programs only
#   windows  the 32-bit Windows programs, cross-compiled, and their tests under Wine
# Warnings are errors in all of them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
started=$SECONDS
step() { echo "=== $1 ($((SECONDS - started)) s) ==="; }

# One style: any file clang-format would change fails the run, before anything is built.
step format
scripts/format-check.sh

for preset in dev asan; do
  step "$preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

step release
cmake --preset release -DPRESETUP_WERROR=ON
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

# The Debian package: built with the release preset's settings, installed into a scratch root,
# and an installer made with the installed kit and its own stubs.
step package
scripts/package-test.sh

step "plain build"
rm -rf build/plain
cmake -S . -B build/plain -DPRESETUP_TESTS=OFF -DPRESETUP_WERROR=ON
cmake --build build/plain -j "$jobs"
for program in kit/presetup-kit stub/presetup-console; do
  test -x "build/plain/$program" || { echo "plain build: $program missing" >&2; exit 1; }
done

# The Windows programs, cross-compiled and tested under Wine (each test run in a fresh prefix).
step windows
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

step "all tests passed"
