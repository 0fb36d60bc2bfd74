#!/usr/bin/env bash
# slowest_tests.sh BUILD_DIR [N]: the N (20) slowest tests of a CTest tree, in seconds, from
# the average times CTest keeps for every test it has run there (Testing/Temporary/
# CTestCostData.txt).
set -euo pipefail
costs="$1/Testing/Temporary/CTestCostData.txt"
count="${2:-20}"
[ -f "$costs" ] || exit 0
echo "slowest $count tests in $1 (seconds):"
# Each line before the "---" holds a test's name, its number of runs and its average time.
awk '$0 == "---" { exit } NF >= 3 { printf "%8.2f  %s\n", $NF, $1 }' "$costs" |
  sort -rn | awk -v n="$count" 'NR <= n'
