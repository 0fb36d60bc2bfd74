#!/usr/bin/env bash
# Builds the program (release) and runs it with the given arguments.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF >/dev/null
cmake --build "$here/build" --target QuillbyVantage
exec "$here/build/app/QuillbyVantage" "$@"
