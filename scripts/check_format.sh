#!/usr/bin/env bash
# Checks that the C++ sources are formatted with the repository's .clang-format, changing
# nothing; names each file that is not ("not formatted: path") and fails if there is one.
#   scripts/check_format.sh [folder]   (default: the repository)
# The files are the .h and .cpp files git tracks there, or every one below the folder when
# it is not a git checkout.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
root="$(cd "${1:-$here}" && pwd)"
format="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$format" >/dev/null; then
  echo "check_format: $format not found" >&2
  exit 2
fi
cd "$root"
list() {
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
    git ls-files -z -- '*.h' '*.cpp'
  else
    find . \( -name 'build*' -o -name '.git' \) -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) \
      -printf '%P\0'
  fi
}
# clang-format goes on past a badly formatted file and names each one it finds.
status=0
report="$(list | xargs -0 -r -n 32 -P 3 "$format" --dry-run --Werror \
  --style="file:$here/.clang-format" 2>&1)" || status=$?
bad="$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" |
  sort -u)"
if [ -n "$bad" ]; then
  sed 's/^/not formatted: /' <<<"$bad"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "$report" >&2
  echo "check_format: $format failed" >&2
  exit 2
fi
