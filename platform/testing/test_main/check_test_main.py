#!/usr/bin/env python3
"""Runs the isolation fixture through the test main: whole, filtered, sharded, with failures.

check_test_main.py PROGRAM SANITIZED: SANITIZED (ON/OFF) says whether the leak checker runs.
"""
import os
import re
import subprocess
import sys
import tempfile

program = sys.argv[1]
sanitized = len(sys.argv) > 2 and sys.argv[2].upper() in ("1", "ON", "TRUE", "YES")
problems = []
all_tests = {
    "Isolation.FirstTestSeesAFreshProcess", "Isolation.SecondTestSeesAFreshProcessToo",
    "Failing.ReportsItsName", "Failing.EndsOnASignal", "Failing.Hangs", "Failing.Leaks",
    "Isolation.ATestAfterTheFailuresStillRuns",
    "Values/Parameterised.EachValueSeesAFreshProcess/0",
    "Values/Parameterised.EachValueSeesAFreshProcess/1"
}


def run(args, **variables):
    environment = dict(os.environ)
    environment.pop("GTEST_FILTER", None)
    environment.update(variables)
    done = subprocess.run([program] + args, env=environment, capture_output=True, text=True,
                          timeout=300)
    return done.returncode, done.stdout + done.stderr


def started(out):
    return re.findall(r"^\[ RUN      \] (\S+)$", out, re.MULTILINE)


def expect(condition, what, output):
    if not condition:
        problems.append(what + "\n--- output ---\n" + output)


code, out = run([])
expect(code == 0, "a whole run passes (exit code %d)" % code, out)
expect("[==========] 9 tests ran, each in a process of its own." in out,
       "a whole run runs the nine tests apart", out)
expect("[  PASSED  ] 9 tests." in out, "a whole run passes the nine tests", out)
expect(set(started(out)) == all_tests, "a whole run starts every test once", out)

code, out = run(["--gtest_filter=Isolation.*"])
expect(code == 0, "a filtered run passes (exit code %d)" % code, out)
expect("[==========] 3 tests ran, each in a process of its own." in out,
       "a filter selects the tests run apart", out)

code, out = run(["--gtest_filter=*Parameterised*-*/1"])
expect(code == 0 and "[==========] 1 test from 1 test suite ran." in out
       and "each in a process of its own" not in out,
       "a filter that selects one test runs it in place", out)

code, out = run(["--gtest_filter=Isolation.FirstTestSeesAFreshProcess"])
expect(code == 0 and "[==========] 1 test from 1 test suite ran." in out
       and "each in a process of its own" not in out,
       "one named test runs in place", out)

code, out = run(["--test_timeout=2"], QV_TEST_MAIN_FAIL="1")
passing = 5 if sanitized else 6
expect(code == 1, "a run with failures fails (exit code %d)" % code, out)
expect("[  PASSED  ] %d tests." % passing in out, "the tests after a failure still run", out)
expect("[  FAILED  ] Failing.ReportsItsName (exit code 1)" in out,
       "a failed test is named with its exit code", out)
expect("[  FAILED  ] Failing.EndsOnASignal (signal 6)" in out,
       "a test ended by a signal is named with the signal", out)
expect("[  FAILED  ] Failing.Hangs (still running after 2 s)" in out,
       "a test past its time is killed and named", out)
if sanitized:
    expect(re.search(r"^\[  FAILED  \] Failing\.Leaks \(exit code \d+\)$", out, re.MULTILINE)
           and "LeakSanitizer" in out, "a test that leaks is named with the leak report", out)

# The shards of a run share its tests out: each test runs in exactly one of them.
seen = []
for shard in range(3):
    code, out = run(["--test_shard=%d/3" % shard])
    expect(code == 0, "shard %d of 3 passes (exit code %d)" % (shard, code), out)
    expect("[==========] 3 tests ran, each in a process of its own." in out,
           "shard %d of 3 runs a third of the tests" % shard, out)
    seen += started(out)
expect(sorted(seen) == sorted(all_tests), "the shards run every test once: %s" % seen, "")

# A filter given to every shard (GTEST_FILTER under ctest) runs its one test in one shard.
outs = [run(["--test_shard=%d/3" % shard], GTEST_FILTER="Failing.ReportsItsName")
        for shard in range(3)]
ran = [started(out) for _, out in outs]
expect(all(code == 0 for code, _ in outs) and sorted(ran) == [[], [], ["Failing.ReportsItsName"]],
       "a filtered test runs alone in one shard: %s" % ran, "\n".join(out for _, out in outs))

with tempfile.TemporaryDirectory() as folder:
    times = os.path.join(folder, "times", "fixture.0.txt")
    code, out = run(["--test_shard=0/1", "--test_times=" + times], QV_TEST_MAIN_FAIL="1",
                    GTEST_FILTER="Isolation.*:Failing.ReportsItsName")
    lines = open(times).read().splitlines() if os.path.exists(times) else []
    rows = [line.split("\t") for line in lines]
    expect(len(rows) == 4 and all(len(row) == 3 and float(row[0]) >= 0 for row in rows)
           and sorted(row[2] for row in rows if row[1] == "failed") == ["Failing.ReportsItsName"],
           "the times file holds each test's seconds and outcome: %s" % lines, out)

code, out = run([], QV_TEST_MAIN_THREAD="1")
expect(code == 1 and "threads run in this process" in out,
       "a thread started before the tests stops the run (exit code %d)" % code, out)

code, out = run(["--test_shard=3/3"])
expect(code == 1, "a shard past the count is refused (exit code %d)" % code, out)

for problem in problems:
    print("FAILED: " + problem)
sys.exit(1 if problems else 0)
