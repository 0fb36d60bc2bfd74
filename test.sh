#!/usr/bin/env bash
# Checks the formatting, then builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, and runs all tests. Then the Windows
# tree: the portable core cross-built with mingw-w64, its tests run under Wine. Prints the
# time each phase took and the slowest tests at the end. With QV_LOADED=1 it also installs
# stress-ng and runs the Linux tests on two cores that stress-ng keeps busy
# (scripts/under_load.sh), two at a time: the suite must hold on a loaded small machine.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=scripts/phases.sh
. "$here/scripts/phases.sh"
on_exit() {
  if declare -F qv_wine_session_stop >/dev/null; then
    qv_wine_session_stop
  fi
  qv_phase_report
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

loaded="${QV_LOADED:-}"
qv_phase deps
if [ -n "$loaded" ]; then
  "$here/scripts/deps.sh" stress-ng
else
  "$here/scripts/deps.sh"
fi
qv_phase format
"$here/scripts/check_format.sh"
qv_phase configure
# A build that runs out of disk half-way fails far from its cause: look first. The sizes are
# those of a whole tree, with room to spare.
"$here/scripts/disk_check.sh" "$here" build-test=8 build-windows=3
# The benchmarks are built here too, and each program runs once as a test (one iteration of
# each case), so that a change cannot leave them broken.
cmake -S "$here" -B "$here/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_TESTS=ON \
  -DQV_STRICT=ON -DQV_BENCH=ON >/dev/null
qv_phase build
cmake --build "$here/build-test"
qv_phase "Linux tests"
jobs="$(nproc)"
cd "$here/build-test"
status=0
if [ -n "$loaded" ]; then
  "$here/scripts/under_load.sh" ctest --output-on-failure -j 2 "$@" || status=$?
else
  ctest --output-on-failure -j "$jobs" "$@" || status=$?
fi
"$here/scripts/slowest_tests.sh" "$here/build-test"
if [ "$status" -ne 0 ]; then
  exit "$status"
fi

qv_phase "Windows build"
# The Windows benchmarks are built and run once here too, beside the tests.
cmake -S "$here/windows" -B "$here/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQV_WINDOWS_BENCH=ON -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$here/build-windows"
qv_phase "Windows tests"
# shellcheck source=scripts/wine_session.sh
. "$here/scripts/wine_session.sh"
if ! qv_wine_session_start; then
  echo "windows tests skipped: wine cannot start: $qv_wine_skip_cause"
  qv_phase_skipped "wine cannot start"
  exit 0
fi
cd "$here/build-windows"
# A test whose Wine launch hangs gets one more try: on a 2-core machine a launch now and then
# never returns (seen on a test of string functions alone), which is Wine's, not the test's;
# a test that hangs again still fails.
ctest --output-on-failure -j "$jobs" --repeat after-timeout:2 "$@" || status=$?
qv_wine_session_stop
exit "$status"
