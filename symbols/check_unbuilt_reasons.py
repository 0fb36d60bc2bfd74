#!/usr/bin/env python3
"""Checks that every unbuilt engine or game row of the symbol table says why it is unbuilt.

Usage: check_unbuilt_reasons.py ROOT. Runs scripts/symbols.sh --unexplained on the tree, which
must name no row; then on a copy of the row files in which one row lost its reason, which
must name that row and fail. Exits with 1 and a line for each case that went otherwise.
"""

import os
import shutil
import subprocess
import sys
import tempfile


def unexplained(root):
    run = subprocess.run([os.path.join(root, "scripts", "symbols.sh"), "--unexplained"],
                         capture_output=True, text=True)
    return run.returncode, run.stdout


def main():
    root = sys.argv[1]
    failures = []
    code, listed = unexplained(root)
    if code != 0 or listed.strip():
        failures.append("unbuilt rows without a reason:\n" + listed)
    with tempfile.TemporaryDirectory() as copy:
        for part in ("scripts", "symbols", "runtime"):
            os.makedirs(os.path.join(copy, part))
        shutil.copy(os.path.join(root, "scripts", "symbols.sh"), os.path.join(copy, "scripts"))
        shutil.copy(os.path.join(root, "runtime", "dispatch.h"), os.path.join(copy, "runtime"))
        shutil.copytree(os.path.join(root, "symbols"), os.path.join(copy, "symbols"),
                        dirs_exist_ok=True)
        # A game row file gains an unbuilt row with no comment above it.
        with open(os.path.join(copy, "symbols", "game", "common.def"), "a") as rows:
            rows.write("\nQV_FN(NoReasonGiven, StandIn(999999), Cdecl, Game, Unbuilt, void())\n")
        code, listed = unexplained(copy)
        if code == 0 or "game::NoReasonGiven" not in listed:
            failures.append("a row without a reason was not named: " + listed)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
