#!/usr/bin/env bash
# The format check on planted files: it names the unformatted ones, path from the folder,
# and fails; in a git checkout it looks at tracked files only.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_format.sh"
command -v "${CLANG_FORMAT:-clang-format-14}" >/dev/null || exit 77
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

expect() {  # expect FOLDER STATUS OUTPUT
  local out status=0
  out="$("$check" "$1" 2>&1)" || status=$?
  if [ "$status" -ne "$2" ] || [ "$out" != "$3" ]; then
    printf 'in %s: expected status %s and\n%s\ngot status %s and\n%s\n' "$1" "$2" "$3" "$status" "$out"
    exit 1
  fi
}

mkdir -p "$dir/plain/sub"
printf 'int  planted( ){return 1;}\n' >"$dir/plain/sub/planted.cpp"
printf 'int Tidy() {\n  return 1;\n}\n' >"$dir/plain/tidy.cpp"
printf '#pragma once\nint  Planted();\n' >"$dir/plain/planted.h"
expect "$dir/plain" 1 $'not formatted: planted.h\nnot formatted: sub/planted.cpp'

rm "$dir/plain/sub/planted.cpp" "$dir/plain/planted.h"
expect "$dir/plain" 0 ""

if command -v git >/dev/null; then
  mkdir "$dir/repo"
  cp "$dir/plain/tidy.cpp" "$dir/repo/"
  printf 'int  tracked( ){return 1;}\n' >"$dir/repo/tracked.cpp"
  git -C "$dir/repo" init -q
  git -C "$dir/repo" add tidy.cpp tracked.cpp
  printf 'int  untracked( ){return 1;}\n' >"$dir/repo/untracked.cpp"
  expect "$dir/repo" 1 "not formatted: tracked.cpp"
fi
