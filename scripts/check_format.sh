#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of
# it with the committed .clang-format. The whole tree was formatted once, so
# every changed file is held to it. With --fix the files are formatted in
# place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 "$format" -i
  exit 0
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 "$format" --dry-run --Werror 2>/tmp/qv-format.$$; then
  grep -E '^[^ ].*(warning|error):' /tmp/qv-format.$$ | cut -d: -f1 | sort -u | sed 's/^/format: needs clang-format: /'
  rm -f /tmp/qv-format.$$
  echo "format: run bash scripts/check_format.sh --fix"
  exit 1
fi
rm -f /tmp/qv-format.$$
echo "format: every file is formatted"
