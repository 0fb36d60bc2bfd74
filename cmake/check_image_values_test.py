#!/usr/bin/env python3
"""The image-values checker on a planted tree: an address an image_data.h names, written
again as a literal in product code, in another image_data.h or under a second name, fails,
named with its file and line; the same address in a comment, a string, a test or a testing
folder and an offset pass. A table of an image_data.h holding an address another names fails. An address of the image's data that no image_data.h names fails
wherever product code writes it: a constant of its own, an element of a table or of a
record's initialiser, an expression; a table of addresses in an image_data.h names them, a
code label, a number below the data range and a flag bit pass. A constant naming a field of
a record read at a fixed address (through a Guest<Record> constant, the shell's among them)
fails, one just past the record or listed as an exception passes. Then the same tree with
the faults taken out passes.

Usage: check_image_values_test.py CHECKER."""

import os
import subprocess
import sys
import tempfile

ENGINE = """\
#pragma once
constexpr u32 kPlaceholderBlock = 0x37B000;
constexpr Guest<f32> kFloatZero{0x2B9B30};
constexpr u32 kFontOpenMode = 0x2B9BCC;
constexpr u32 kMatrixRowStride = 0x10;
"""

GAME = """\
#pragma once
inline constexpr Guest<f64> kWaveK3{0x2BA7B0};
inline constexpr u32 kImageFolderPattern = 0x37B000 + 4 * 3900;
inline constexpr u32 kViewpointReadMode = 0x2B9BCC;
inline constexpr Guest<Shell> kShellObject{0x32FE18};
inline constexpr u32 kActorPointer = 0x32FE1C;
inline constexpr Guest<PanelState> kPanel{0x336000};
inline constexpr u32 kZoneBounds[] = {0x2BB610, 0x2BB600,
                                      0x2BB610};
"""

RECORDS = """\
#pragma once
struct Shell : GuestRecord<2192> {
  auto mode() const { return Field<u32, 16>(); }
};
struct PanelState : GuestRecord<16> {};
"""

PRODUCT = """\
// The float at 0x2B9B30 is the engine's zero.
constexpr Guest<f32> kZero{0x2B9B30};
const char* kText = "0x2BA7B0";
u32 Offset(u32 self) { return self + 0x10; }
u32 Near(Env& g) { return g.Load<u32>(0x2B9B34); }
u32 Read(Env& g) { return g.Load<u32>(0x2ba7b0u); }
/* 0x2BA7B0 in a block comment */ u32 Tail(Env& g) { return g.Load<u32>(0x2B9B30); }
constexpr u32 kShellMode = 0x32FE28;
constexpr u32 kPanelWord = 0x336004;
constexpr u32 kPastPanel = 0x336010;
constexpr u32 kLabels[] = {0x80C42, 0x80C94, 0x1C5200};
u32 Flag(u32 word) { return word & 0x200000; }
struct Points { u32 table; Guest<u32> stamp; };
constexpr Points kPoints{4168,
                         Guest<u32>{0x334A28}};
constexpr u32 kZones[][2] = {{0x2BB610, 0x2BB5F0}};
u32 Bound(Env& g, u32 zone) { return g.Load<u32>(kZoneBounds[zone]) + 0x2BB600; }
"""

MACHINES = """\
#pragma once
inline constexpr u32 kRingBounds[] = {0x2BB5E0,
                                      0x2BB600};
"""

PLANTS = "constexpr u32 kPlanted = 0x2B9B30;\nvoid F(Env& g) { g.Store<u32>(0x2BA7B0, 1); }\n"

FILES = {
    "engine/core/image_data.h": ENGINE,
    "game/common/image_data.h": GAME,
    "game/machines/image_data.h": MACHINES,
    "game/machines/launcher.cpp": PRODUCT,
    "game/records/shell.h": RECORDS,
    "game/machines/launcher_test.cpp": PLANTS,
    "game/machines/testing/fixture.cpp": PLANTS,
    "bench/frame_bench.cpp": PLANTS,
}

EXPECTED = [
    "game/common/image_data.h:3: 0x37B000 is written again",
    "game/common/image_data.h:4: 0x2B9BCC is named kViewpointReadMode here",
    "game/machines/image_data.h:3: 0x2BB600 is written again; it is kZoneBounds",
    "game/machines/launcher.cpp:2: 0x2B9B30 is written again",
    "game/machines/launcher.cpp:5: 0x2B9B34 is an address of the image's data that no "
    "image_data.h names",
    "game/machines/launcher.cpp:6: 0x2BA7B0 is written again",
    "game/machines/launcher.cpp:7: 0x2B9B30 is written again",
    "game/machines/launcher.cpp:8: kShellMode (0x32FE28) is the field at +16 of Shell at "
    "kShellObject",
    "game/machines/launcher.cpp:8: 0x32FE28 is an address of the image's data that no "
    "image_data.h names",
    "game/machines/launcher.cpp:9: kPanelWord (0x336004) is the field at +4 of PanelState at "
    "kPanel",
    "game/machines/launcher.cpp:9: 0x336004 is an address of the image's data that no "
    "image_data.h names",
    "game/machines/launcher.cpp:10: 0x336010 is an address of the image's data that no "
    "image_data.h names",
    "game/machines/launcher.cpp:15: 0x334A28 is an address of the image's data that no "
    "image_data.h names",
    "game/machines/launcher.cpp:16: 0x2BB610 is written again; it is kZoneBounds",
    "game/machines/launcher.cpp:16: 0x2BB5F0 is an address of the image's data that no "
    "image_data.h names",
    "game/machines/launcher.cpp:17: 0x2BB600 is written again; it is kZoneBounds",
]

MENDED = {
    "engine/core/image_data.h": ENGINE,
    "game/common/image_data.h": "#pragma once\ninline constexpr Guest<f64> kWaveK3{0x2BA7B0};\n"
                                "inline constexpr u32 kImageFolderPattern = PlaceholderSlot(3900);\n",
    "game/machines/image_data.h": "#pragma once\ninline constexpr u32 kRingBounds[] = {0x2BB5E0};\n",
    "game/machines/launcher.cpp": "u32 Read(Env& g) { return g.Load<u32>(kWaveK3.address); }\n"
                                  "constexpr u32 kLabels[] = {0x80C42, 0x80C94, 0x1C5200};\n"
                                  "u32 Flag(u32 word) { return word & 0x200000; }\n",
    "game/machines/launcher_test.cpp": PLANTS,
}


def run(checker, files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        return subprocess.run([sys.executable, checker, root], capture_output=True,
                              text=True)


def main(argv):
    checker = argv[1]
    status = 0
    planted = run(checker, FILES)
    lines = sorted(planted.stdout.splitlines())
    found = [any(line.startswith(e) for line in lines) for e in EXPECTED]
    if planted.returncode != 1 or not all(found) or len(lines) != len(EXPECTED):
        print(f"planted tree: exit code {planted.returncode}, expected 1 with only:")
        print("\n".join("  " + e for e in EXPECTED) + "\ngot:")
        print(planted.stdout + planted.stderr)
        status = 1
    mended = run(checker, MENDED)
    if mended.returncode != 0 or mended.stdout:
        print(f"mended tree: exit code {mended.returncode}, expected 0 and no fault; got:")
        print(mended.stdout + mended.stderr)
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
