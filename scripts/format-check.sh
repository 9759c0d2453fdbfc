#!/usr/bin/env bash
# Checks that every tracked C++ source of ours looks as .clang-format says:
# clang-format --dry-run -Werror over them, listing what it would change.
# Exits non-zero when a file would change. Run from anywhere in the clone.
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
  echo "format-check: $format not found (Debian package clang-format)" >&2
  exit 2
fi

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' '*.cpp.in' '*.h.in')
[ ${#sources[@]} -gt 0 ] || { echo "format-check: no sources found" >&2; exit 2; }
failed=0
# In groups, so one call does not take a list longer than the system allows.
printf '%s\0' "${sources[@]}" | xargs -0 -n 64 "$format" --dry-run -Werror --style=file \
  || failed=1
if [ $failed -ne 0 ]; then
  echo "format-check: the files above are not formatted (clang-format -i <file>)" >&2
  exit 1
fi
echo "format-check: ${#sources[@]} files formatted"
