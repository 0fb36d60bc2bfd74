#!/usr/bin/env python3
"""The test-namespace checker on a planted tree: a test file whose namespaces end with its
own name passes, also when it opens two or names the file alone; one that opens its
folder's namespace, another file's name or a name that only begins with its own fails,
named with its file and line, and one that opens no named namespace fails too. Files that
are not tests are not looked at.

Usage: check_test_namespaces_test.py CHECKER."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402  (beside this script)

NAMED = """\
namespace qv::game::{stem} {{
namespace {{
}}  // namespace
}}  // namespace qv::game::{stem}
"""
FILES = {
    "game/levels/good_test.cpp": NAMED.format(stem="good_test") + NAMED.format(stem="good_test"),
    "tests/alone_test.cpp": "namespace alone_test {\nnamespace {\n}\n}\n",
    "game/levels/folder_test.cpp": "namespace qv::game {\nnamespace {\n}\n}\n",
    "game/levels/other_test.cpp": NAMED.format(stem="good_test"),
    "game/levels/prefix_test.cpp": NAMED.format(stem="prefix_test_more"),
    "game/levels/bare_test.cpp": "namespace {\n}\n",
    "game/levels/product.cpp": "namespace qv::game {\n}\n",
    "game/levels/testing/fixture.cpp": "namespace qv::game::testing {\n}\n",
}
EXPECTED = {
    "game/levels/folder_test.cpp:1: namespace qv::game does not end with ::folder_test",
    "game/levels/other_test.cpp:1: namespace qv::game::good_test does not end with ::other_test",
    "game/levels/prefix_test.cpp:1: namespace qv::game::prefix_test_more does not end with "
    "::prefix_test",
    "game/levels/bare_test.cpp: no namespace named after the file",
}


if __name__ == "__main__":
    sys.exit(check_layers.planted_check_main(sys.argv, FILES, EXPECTED))
