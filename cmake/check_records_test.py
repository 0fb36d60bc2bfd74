#!/usr/bin/env python3
"""The records checker on a planted tree: a record defined again in its namespace fails,
named with its file and line, also when the second one derives from GuestRecord through
another record and spells its namespace in two steps; the same name in an anonymous
namespace, in another namespace, inside a class or a function, in a comment or a string,
and on a struct that is no record passes. A record of another's layout (the same size and
fields at the same offsets from the first, arrays taken element by element) fails under
any name and namespace; one field more or less, integers alone, a test's record and records
listed as alike pass.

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
    "engine/paint.h": """\
#pragma once
namespace qv::game {
struct PaintVertex : GuestRecord<36> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto z() const { return Field<f32, 8>(); }
  auto colour() const { return Field<u32, 24>(); }
  auto u() const { return Field<f32, 28>(); }
  auto v() const { return Field<f32, 32>(); }
};
struct Words : GuestRecord<12> {
  auto a() const { return Field<u32, 0>(); }
  auto b() const { return Field<u32, 4>(); }
  auto c() const { return Field<u32, 8>(); }
};
struct TriangleRing : GuestRecord<12> {
  auto x() const { return Field<f32[3], 0>(); }
};
}  // namespace qv::game
""",
    "game/draw.cpp": """\
namespace qv::game {
namespace {
struct Corner : GuestRecord<36> {
  auto at() const { return Field<f32[3], 0>(); }
  auto colour() const { return Field<u32, 0x18>(); }
  auto uv() const { return Field<f32[2], 0x1C>(); }
};
struct Lesser : GuestRecord<36> {
  auto at() const { return Field<f32[3], 0>(); }
  auto colour() const { return Field<u32, 24>(); }
};
struct Triple : GuestRecord<12> {
  auto a() const { return Field<u32, 0>(); }
  auto b() const { return Field<u32, 4>(); }
  auto c() const { return Field<u32, 8>(); }
};
struct LineRing : GuestRecord<12> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto z() const { return Field<f32, 8>(); }
};
}  // namespace
}  // namespace qv::game
""",
    "game/draw_test.cpp": """\
struct TestVertex : GuestRecord<36> {
  auto at() const { return Field<f32[3], 0>(); }
  auto colour() const { return Field<u32, 24>(); }
  auto uv() const { return Field<f32[2], 28>(); }
};
""",
}

EXPECTED = [
    "game/records.h:8: record qv::game::Frame is also defined at engine/frames.h:3",
    "game/draw.cpp:3: record Corner has the layout of PaintVertex (engine/paint.h:3)",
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
