#!/usr/bin/env python3
"""Checks that every test file keeps its code in a namespace named after the file.

Test programs compile their files in batches, one translation unit each (QV_UNITY,
cmake/unity.cmake). There the anonymous namespaces of two files in one enclosing namespace
are one namespace: a helper of one file clashes with another file's, or, when the two are
overloads, silently takes the other file's calls. So each namespace a test file opens at
file level ends with the file's own name (`namespace qv::game::hub_level_test {` in
hub_level_test.cpp), which keeps its anonymous namespace its own.

Usage: check_test_namespaces.py ROOT. Walks the *_test.cpp files under ROOT, prints
"file:line: namespace NAME does not end with ::STEM" for each namespace opened at file
level that does not, and "file: no namespace named after the file" for a test file that
opens none, and exits with 1 when any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402  (beside this script)

OPENING = re.compile(r"^namespace ([\w:]+) \{")


def check(root):
    faults = []
    for path in check_layers.sources(root):
        if not path.endswith("_test.cpp"):
            continue
        stem = os.path.basename(path)[: -len(".cpp")]
        opened = False
        with open(os.path.join(root, path), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = OPENING.match(line)
                if not m:
                    continue
                opened = True
                name = m.group(1)
                if name != stem and not name.endswith("::" + stem):
                    faults.append(f"{path}:{number}: namespace {name} does not end "
                                  f"with ::{stem}")
        if not opened:
            faults.append(f"{path}: no namespace named after the file")
    return faults


if __name__ == "__main__":
    sys.exit(check_layers.run_tree_check(check, sys.argv, __doc__))
