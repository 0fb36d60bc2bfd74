#!/usr/bin/env bash
# Builds the benchmarks in release and runs them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build "$here/build-bench"
for b in "$here"/build-bench/bench/*_bench; do "$b" "$@"; done
