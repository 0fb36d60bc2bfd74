#!/usr/bin/env bash
# Checks the formatting, then builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, and runs all tests.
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
