#!/usr/bin/env python3
"""The layers checker on a planted tree: an upward include fails, named with its file and
line; the downward includes beside it (a subfolder layer among them) pass.

Usage: check_layers_test.py CHECKER."""

import os
import subprocess
import sys
import tempfile

TABLE = """\
low:
mid/sub: low
high: mid/sub
"""

FILES = {
    "low/ok.h": '#pragma once\n#include <vector>\n',
    "low/up.cpp": '#include "low/ok.h"\n#include "high/top.h"\n',
    "mid/sub/fine.h": '#pragma once\n#include "low/ok.h"\n',
    "high/top.h": '#pragma once\n#include "mid/sub/fine.h"\n#include "low/ok.h"\n',
}


def main(argv):
    checker = argv[1]
    with tempfile.TemporaryDirectory() as root:
        for path, text in FILES.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        table = os.path.join(root, "layers.txt")
        with open(table, "w", encoding="utf-8") as f:
            f.write(TABLE)
        run = subprocess.run([sys.executable, checker, table, root], capture_output=True,
                             text=True)
    expected = 'low/up.cpp:2: includes "high/top.h": low may not include high'
    faults = [line for line in run.stdout.splitlines() if ": includes " in line]
    if run.returncode != 1 or faults != [expected]:
        print(f"exit code {run.returncode}, expected 1 with only:\n  {expected}\ngot:")
        print(run.stdout + run.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
