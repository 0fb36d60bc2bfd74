#!/usr/bin/env bash
# slowest_tests.sh BUILD_DIR [N]: the N (20) slowest tests of a CTest tree, in seconds. The
# test programs' shards write each test's time of their last run (Testing/Temporary/
# test_times/<shard>.txt: seconds, outcome, name); a tree without them (the Windows tree)
# gives the average times CTest keeps for every test it has run there
# (Testing/Temporary/CTestCostData.txt).
set -euo pipefail
times="$1/Testing/Temporary/test_times"
costs="$1/Testing/Temporary/CTestCostData.txt"
count="${2:-20}"
if compgen -G "$times/*.txt" >/dev/null; then
  echo "slowest $count tests in $1 (seconds, the shard that ran it):"
  for file in "$times"/*.txt; do
    shard="$(basename "$file" .txt)"
    awk -F '\t' -v shard="$shard" 'NF >= 3 { printf "%8.2f  %s  (%s)\n", $1, $3, shard }' "$file"
  done | sort -rn | awk -v n="$count" 'NR <= n'
  exit 0
fi
[ -f "$costs" ] || exit 0
echo "slowest $count tests in $1 (seconds):"
# Each line before the "---" holds a test's name, its number of runs and its average time.
awk '$0 == "---" { exit } NF >= 3 { printf "%8.2f  %s\n", $NF, $1 }' "$costs" |
  sort -rn | awk -v n="$count" 'NR <= n'
