#!/usr/bin/env bash
# Checks the formatting, then builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, and runs all tests. Then the Windows
# tree: the portable core cross-built with mingw-w64, its tests run under Wine.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/check_format.sh"
cmake -S "$here" -B "$here/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_TESTS=ON \
  -DQV_STRICT=ON >/dev/null
cmake --build "$here/build-test"
jobs="$(nproc)"
cd "$here/build-test"
ctest --output-on-failure -j "$jobs" "$@"

windows_start=$SECONDS
windows_minutes() {
  echo "windows build and tests: $(awk -v s=$((SECONDS - windows_start)) 'BEGIN { printf "%.1f", s / 60 }') minutes"
}
cmake -S "$here/windows" -B "$here/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$here/build-windows"
# shellcheck source=scripts/wine_session.sh
. "$here/scripts/wine_session.sh"
trap qv_wine_session_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if ! qv_wine_session_start; then
  echo "windows tests skipped: wine cannot start: $qv_wine_skip_cause"
  windows_minutes
  exit 0
fi
cd "$here/build-windows"
status=0
ctest --output-on-failure -j "$jobs" "$@" || status=$?
qv_wine_session_stop
windows_minutes
exit "$status"
