#!/usr/bin/env bash
# Builds the benchmarks in release and runs them; then the Windows benchmarks, built in
# release in a tree of their own and run under Wine (skipped, with the cause, when Wine
# cannot start: the Linux results and exit status stand).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build "$here/build-bench"
status=0
for b in "$here"/build-bench/bench/*_bench; do "$b" "$@" || status=$?; done

windows="$here/build-windows-bench"
if ! cmake -S "$here/windows" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQV_WINDOWS_BENCH=ON -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" >/dev/null ||
  ! cmake --build "$windows" --target d3d12_draw_bench d3d12_recording_bench; then
  echo "windows benchmarks: the build failed" >&2
  exit 1
fi
if ! cause="$("$here/scripts/wine_run.sh" cmd /c exit 0 2>&1 >/dev/null)"; then
  echo "windows benchmarks skipped: wine cannot start: ${cause:-no reason given}"
  exit "$status"
fi
for b in d3d12_draw_bench d3d12_recording_bench; do
  "$here/scripts/wine_run.sh" "$windows/$b.exe" "$@" || status=$?
done
exit "$status"
