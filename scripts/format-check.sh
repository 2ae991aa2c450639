#!/usr/bin/env bash
# Checks that every C++ file of ours is as clang-format leaves it (the vendored copies in
# third_party/ keep their own style). With --fix, formats them instead.
#   scripts/format-check.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z $format ]]; then
  echo "format-check: clang-format is not installed (scripts/setup-deps.sh installs it)" >&2
  exit 1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h' ':!:third_party/*')
if [[ ${1:-} == --fix ]]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if ! "$format" --dry-run --Werror "${files[@]}"; then
  echo "format-check: the files above differ from clang-format's layout; scripts/format-check.sh --fix formats them" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files formatted"
