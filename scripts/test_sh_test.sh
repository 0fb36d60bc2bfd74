#!/usr/bin/env bash
# ./test.sh's phase report, on a copy of the script whose tools are stand-ins: every phase
# is named once, in order, with its minutes; after a failure, the phases not reached say so.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

mkdir -p "$dir/tree/scripts" "$dir/bin"
cp "$root/test.sh" "$dir/tree/"
cp "$root/scripts/phases.sh" "$root/scripts/slowest_tests.sh" "$root/scripts/disk_check.sh" \
  "$dir/tree/scripts/"
# The stand-ins note their arguments, a line per call, in $dir/calls.
printf '#!/bin/sh\necho "deps $*" >>"%s/calls"\n' "$dir" >"$dir/tree/scripts/deps.sh"
printf '#!/bin/sh\necho "under_load $*" >>"%s/calls"\nexec "$@"\n' "$dir" \
  >"$dir/tree/scripts/under_load.sh"
printf '#!/bin/sh\nexit 0\n' >"$dir/tree/scripts/check_format.sh"
cat >"$dir/tree/scripts/wine_session.sh" <<'STUB'
qv_wine_skip_cause="stand-in"
qv_wine_session_start() { [ -z "${STUB_NO_WINE:-}" ]; }
qv_wine_session_stop() { :; }
STUB
cat >"$dir/bin/cmake" <<'STUB'
#!/bin/sh
if [ "$1" = "--build" ]; then
  mkdir -p "$2"
  [ "${STUB_FAIL_BUILD:-}" != "$2" ] || exit 1
fi
exit 0
STUB
cat >"$dir/bin/ctest" <<STUB
#!/bin/sh
echo "ctest \$*" >>"$dir/calls"
mkdir -p Testing/Temporary
printf 'slow.case 1 2.5\nquick.case 1 0.25\n---\n' >Testing/Temporary/CTestCostData.txt
# The shards' own times of each test, unless the tree is one without them.
[ -n "\${STUB_NO_TIMES:-}" ] && exit 0
mkdir -p Testing/Temporary/test_times
printf '3.750\tpassed\tSlow.Test\n0.125\tpassed\tQuick.Test\n' >Testing/Temporary/test_times/a_tests.1.txt
printf '1.500\tfailed\tMiddle.Test\n' >Testing/Temporary/test_times/b_tests.0.txt
STUB
# The disk as df -Pk shows it: plenty, or STUB_FREE_KB.
cat >"$dir/bin/df" <<'STUB'
#!/bin/sh
echo "Filesystem 1024-blocks Used Available Capacity Mounted on"
echo "stub 1000000000 1 ${STUB_FREE_KB:-900000000} 1% /"
STUB
chmod +x "$dir/tree/test.sh" "$dir/tree/scripts/"*.sh "$dir/bin/"*

fail() {
  printf '%s\n--- output:\n%s\n' "$1" "$out"
  exit 1
}

# run EXPECTED_STATUS [VAR=value ...]: runs the copy, leaves its report lines in $report.
run() {
  local expected="$1" status=0
  shift
  out="$(env "$@" PATH="$dir/bin:$PATH" "$dir/tree/test.sh" 2>&1)" || status=$?
  [ "$status" -eq "$expected" ] || fail "expected status $expected, got $status"
  report="$(printf '%s\n' "$out" | sed -n '/^phases (minutes, wall and CPU):$/,$p' | tail -n +2)"
  [ -n "$report" ] || fail "no phase report"
}

# expect_phase NAME PATTERN: the report names NAME on exactly one line, which matches PATTERN.
expect_phase() {
  local lines
  lines="$(printf '%s\n' "$report" | grep -E "^  $1  " || true)"
  [ "$(printf '%s' "$lines" | grep -c '^')" -eq 1 ] || fail "'$1' is not named once"
  printf '%s\n' "$lines" | grep -qE "^  $1 +$2" || fail "'$1' does not match '$2'"
}

minutes='[0-9]+\.[0-9] +[0-9]+\.[0-9]'
phases=(deps format configure build "Linux tests" "Windows build" "Windows tests")

run 0
for p in "${phases[@]}"; do
  expect_phase "$p" "$minutes *$"
done
expect_phase total "$minutes"
[ "$(printf '%s\n' "$report" | sed 's/^  \(.\{14\}\).*/\1/; s/ *$//')" = \
  "$(printf '%s\n' "${phases[@]}" total)" ] || fail "the phases are not in order"
printf '%s\n' "$out" | grep -A3 '^slowest 20 tests in .*/build-test' | tail -n 3 >"$dir/slowest"
[ "$(cat "$dir/slowest")" = "$(printf '    3.75  Slow.Test  (a_tests.1)\n    1.50  Middle.Test  (b_tests.0)\n    0.12  Quick.Test  (a_tests.1)')" ] ||
  fail "the slowest tests are not each test's time from the shards, slowest first"
rm -rf "$dir/tree/build-test/Testing/Temporary/test_times"
run 0 STUB_NO_TIMES=1
printf '%s\n' "$out" | grep -qE '^ +2\.50  slow\.case$' ||
  fail "a tree without the shards' times does not list CTest's kept times"

run 1 STUB_FAIL_BUILD="$dir/tree/build-test"
for p in deps format configure build; do
  expect_phase "$p" "$minutes"
done
for p in "Linux tests" "Windows build" "Windows tests"; do
  expect_phase "$p" "not run"
done

run 0 STUB_NO_WINE=1
expect_phase "Windows build" "$minutes *$"
expect_phase "Windows tests" "$minutes +skipped: wine cannot start"

# The default run installs no load tool and runs the tests on every core; QV_LOADED=1 asks
# for stress-ng and runs the Linux tests two at a time under the load script.
rm -f "$dir/calls"
run 0
grep -qx 'deps ' "$dir/calls" || fail "the default run asked deps.sh for more"
! grep -q '^under_load' "$dir/calls" || fail "the default run ran under load"
grep -qx "ctest --output-on-failure -j $(nproc)" "$dir/calls" || fail "the default ctest changed"
grep -qx "ctest --output-on-failure -j $(nproc) --repeat after-timeout:2" "$dir/calls" ||
  fail "the Windows tests do not get a second try after a hung launch"
rm -f "$dir/calls"
run 0 QV_LOADED=1
grep -qx 'deps stress-ng' "$dir/calls" || fail "QV_LOADED=1 did not ask for stress-ng"
grep -qx 'under_load ctest --output-on-failure -j 2' "$dir/calls" ||
  fail "QV_LOADED=1 did not run the Linux tests under load"

# Too little disk: the run stops before building, saying how much it needs and has.
mkdir -p "$dir/tree/build-old" && touch "$dir/tree/build-old/CMakeCache.txt"
run 1 STUB_FREE_KB=1048576
printf '%s\n' "$out" | grep -qE '^not enough disk to build: it needs about [0-9]+ GB free under .*, there are 1 GB$' ||
  fail "no line on the missing disk"
printf '%s\n' "$out" | grep -qE 'build-old$' || fail "the build trees that could go are not named"
expect_phase configure "$minutes"
expect_phase build "not run"
