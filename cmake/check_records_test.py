#!/usr/bin/env python3
"""The records checker on a planted tree: a record defined again in its namespace fails,
named with its file and line, also when the second one derives from GuestRecord through
another record and spells its namespace in two steps; the same name in an anonymous
namespace, in another namespace, inside a class or a function, in a comment or a string,
and on a struct that is no record passes.

Usage: check_records_test.py CHECKER."""

import os
import subprocess
import sys
import tempfile

FILES = {
    "engine/frames.h": """\
#pragma once
namespace qv::game {
struct Frame : GuestRecord<164> {
  auto parent() const { return Field<u32, 4>(); }
};
}  // namespace qv::game
""",
    "game/records.h": """\
#pragma once
// struct Frame : GuestRecord<80> {};
namespace qv {
namespace game {
struct Base : GuestRecord<8> {};
inline const char* kText = "struct Frame : Base {";

struct Frame : Base {
  auto matrix() const { return Field<u32, 16>(); }
};
}  // namespace game
}  // namespace qv
""",
    "game/fine.cpp": """\
namespace qv::game {
namespace {
struct Frame : GuestRecord<80> {};
}  // namespace
namespace draw {
struct Frame : GuestRecord<28> {};
}  // namespace draw
struct Holder : GuestRecord<8> {
  struct Frame : GuestRecord<4> {};
};
void Walk() {
  struct Frame : GuestRecord<12> {};
}
template <u32 N>
struct Sized : GuestRecord<N> {};
struct Base {};
}  // namespace qv::game
""",
}

EXPECTED = [
    "game/records.h:8: record qv::game::Frame is also defined at engine/frames.h:3",
]


def main(argv):
    checker = argv[1]
    with tempfile.TemporaryDirectory() as root:
        for path, text in FILES.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        run = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
    faults = sorted(line for line in run.stdout.splitlines() if ": record " in line)
    if run.returncode != 1 or faults != sorted(EXPECTED):
        print("exit code {}, expected 1 with only:".format(run.returncode))
        print("\n".join("  " + e for e in sorted(EXPECTED)) + "\ngot:")
        print(run.stdout + run.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
