#!/usr/bin/env bash
# The test command: installs what is missing, checks the code's format, then configures, builds
# and runs every test.
#   dev      debug build, every test
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer, every test
#   release  the optimised build users and packagers make (with benchmarks), every test
#   fuzz     the fuzz targets built with clang and libFuzzer, run over their seeds
#   package  the Debian package, installed into a scratch root (scripts/package-test.sh)
#   plain    `cmake -B build` with nothing but a compiler, CMake and third_party/: the programs only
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

# The fuzz targets, built with clang and libFuzzer (the other presets build them with a plain
# driver), each run once over its seeds; nothing is fuzzed here, so no input is written.
step fuzz
cmake --preset fuzz -DPRESETUP_WERROR=ON
targets=()
for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]}"
for target in "${targets[@]}"; do
  "build/fuzz/fuzz/$target" "fuzz/corpus/${target%_fuzz}"/*
done

# The Debian package: built with the release preset's settings, installed into a scratch root,
# and an installer made with the installed kit and its own stubs.
step package
scripts/package-test.sh

# The plain build as a user without our packages makes it: the package search is rooted in a
# folder that does not exist, so only the compiler, CMake and the copies in third_party/ are
# used (the system's CLI11, nlohmann/json and FLTK stay unseen).
step "plain build"
rm -rf build/plain && mkdir -p build/plain
cmake -S . -B build/plain -DPRESETUP_TESTS=OFF -DPRESETUP_WERROR=ON \
  -DCMAKE_FIND_ROOT_PATH=/nonexistent -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY |
  tee build/plain/configure.log
for copy in CLI11 nlohmann; do
  grep -q "the copy in third_party/$copy" build/plain/configure.log ||
    { echo "plain build: a system package was found in place of third_party/$copy" >&2; exit 1; }
done
cmake --build build/plain -j "$jobs"
for program in kit/presetup-kit stub/presetup-console; do
  "build/plain/$program" --version || { echo "plain build: $program does not run" >&2; exit 1; }
done

# The Windows programs, cross-compiled and tested under Wine (each test run in a fresh prefix).
step windows
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

step "all tests passed"
