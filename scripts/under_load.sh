#!/usr/bin/env bash
# under_load.sh COMMAND [ARGS...]: runs the command on cores 0 and 1 only, while stress-ng
# keeps both of them busy, so that a test which holds only on an idle machine fails here
# and not in CI. The load ends with the command; the command's status is the script's.
# Needs stress-ng (`scripts/deps.sh stress-ng`, or `QV_LOADED=1 ./test.sh`).
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
if ! command -v stress-ng >/dev/null; then
  echo "under_load.sh: stress-ng is missing (scripts/deps.sh stress-ng installs it)" >&2
  exit 2
fi
cores="${QV_LOAD_CORES:-0,1}"
workers="$(($(tr -cd ',' <<<"$cores" | wc -c) + 1))"
stress-ng --cpu "$workers" --taskset "$cores" --quiet &
load=$!
trap 'kill "$load" 2>/dev/null || true; wait "$load" 2>/dev/null || true' EXIT
status=0
taskset -c "$cores" "$@" || status=$?
exit "$status"
