#!/usr/bin/env python3
"""Runs the isolation fixture through the test main: whole, filtered, and with failures."""
import os
import subprocess
import sys

program = sys.argv[1]
problems = []


def run(args, fail=False):
    environment = dict(os.environ)
    environment.pop("GTEST_FILTER", None)
    if fail:
        environment["QV_TEST_MAIN_FAIL"] = "1"
    done = subprocess.run([program] + args, env=environment, capture_output=True, text=True,
                          timeout=300)
    return done.returncode, done.stdout + done.stderr


def expect(condition, what, output):
    if not condition:
        problems.append(what + "\n--- output ---\n" + output)


code, out = run([])
expect(code == 0, "a whole run passes (exit code %d)" % code, out)
expect("[==========] 7 tests ran, each in a process of its own." in out,
       "a whole run runs the seven tests apart", out)
expect("[  PASSED  ] 7 tests." in out, "a whole run passes the seven tests", out)

code, out = run(["--gtest_filter=Isolation.*"])
expect(code == 0, "a filtered run passes (exit code %d)" % code, out)
expect("[==========] 3 tests ran, each in a process of its own." in out,
       "a filter selects the tests run apart", out)

code, out = run(["--gtest_filter=*Parameterised*-*/1"])
expect(code == 0 and "[==========] 1 test from 1 test suite ran." in out,
       "a filter that selects one test runs it in place", out)

code, out = run(["--gtest_filter=Isolation.FirstTestSeesAFreshProcess"])
expect(code == 0 and "[==========] 1 test from 1 test suite ran." in out,
       "one named test runs in place, as CTest runs it", out)

code, out = run([], fail=True)
expect(code == 1, "a run with failures fails (exit code %d)" % code, out)
expect("[  PASSED  ] 5 tests." in out, "the tests after a failure still run", out)
expect("[  FAILED  ] Failing.ReportsItsName (exit code 1)" in out,
       "a failed test is named with its exit code", out)
expect("[  FAILED  ] Failing.EndsOnASignal (signal 6)" in out,
       "a test ended by a signal is named with the signal", out)

for problem in problems:
    print("FAILED: " + problem)
sys.exit(1 if problems else 0)
