#!/usr/bin/env python3
"""The planted-values check on a planted tree: a value a fixture plants that the runs read, by
their trace, and neither the ledger nor the allowed list holds fails, named with the fixture's
file and line, whatever form plants it; one the ledger covers, a word the program writes, one in
the image's state or code, one no routine names, one the trace shows unread whose line says so
and one read whose line gives the reason pass, and --list lists each with its class. A line
whose class the trace belies fails, and so does a read of the trace no ledger or line holds,
planted or not, a word the program writes among them (read before its first write). A line of
the allowed list for an address the ledger holds (planted or not, "read" or not), or no fixture
plants, fails. Then the tree with the faults taken out passes.

Usage: check_planted_values_test.py CHECKER."""

import os
import subprocess
import sys
import tempfile

IMAGE_DATA = """\
#pragma once
inline constexpr Guest<f32> kSlideDivisor{0x2BC54C};
inline constexpr Guest<f32> kHeldInLedger{0x2BC540};
inline constexpr Guest<f32> kAllowedValue{0x2BC600};
inline constexpr Guest<f32> kReadValue{0x2BC610};
inline constexpr u32 kCounter = 0x2BC700;
inline constexpr u32 kStateWord = 0x332928;
inline constexpr u32 kCaseTable = 0x4686E;
inline constexpr Guest<f32> kSlotValue{PlaceholderSlot(10)};
inline constexpr u32 kModeText = 0x2BC800;
inline constexpr u32 kCorners = 0x2BC900;
inline constexpr u32 kUnplanted = 0x2BCA00;
inline constexpr u32 kBelied = 0x2BCB00;
"""

PRODUCT = """\
void Step(Env& g) {
  g.Store<u32>(kCounter, g.Load<u32>(kCounter) + 1);
  const f32 x = g[kSlideDivisor] + g[kHeldInLedger] + g[kAllowedValue] + g[kSlotValue];
}
"""

FIXTURE = """\
void Plant() {
  PlantF32At(kHeldInLedger.address, 800.0f);
  PlantF32At(kAllowedValue.address, 1.0f);
  PlantF32At(kReadValue.address, 1.0f);
  PlantF32At(kBelied.address, 1.0f);
  E().Store<u32>(0x2BC700, 3);
  E().Store<u32>(kStateWord, 5);
  PlantJumpTableAt(kCaseTable, {0x4656D});
  PlantF32At(0x2BD000, 2.0f);
  // PlantF32At(0x2BC54C, 1.0f) in a comment plants nothing.
}
"""

FAULTS = """\
void PlantMore() {
  PlantF32At(kSlideDivisor.address, 800.0f);
  g[kSlotValue] = 4.0f;
  WriteGuestCString(env(), kModeText, "rb");
  std::memcpy(mem + kCorners, corners, 16);
}
"""

LEDGER = "2bc540 4\n2bcc00 4\n"
ALLOWED = ("# a comment\n"
           "0x2BC600 kAllowedValue: not read: the traced runs never read it\n"
           "0x2BC610 kReadValue: read: its zero is what the runs need\n")
BELIED = "0x2BCB00 kBelied: not read: the traced runs never read it\n"
STALE = ("0x2BC540 kHeldInLedger: held\n0x2BE000 kNothing: planted nowhere\n"
         "0x2BCC00 kEnteredSince: read: a word read as the image's zero\n"
         "0x2BCD00 kNoLongerRead: read: a word the runs read no more\n")
# The runs read the slide divisor, the slot, the mode text and the corners (the faults), the
# allowed read value, the counter (the program's own word, read before it writes it: a fault
# too) and, with no plant, kUnplanted; the belied line's value too.
READS = ("# reads\n"
         "story 0x2BC54C 4\nstory 0x2BC610 4\nstory 0x2BC700 4\nstart-up 0x37B028 4\n"
         "story 0x2BC801 2\nstory 0x2BC908 4\n")
UNPLANTED_READ = "story 0x2BCA00 4\n"
# The counter the program writes, read before its first write: the image's value.
COUNTER = "0x2BC700 kCounter: read: read before it is first written, its zero\n"
BELIED_READ = "story 0x2BCB00 4\n"


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def run(checker, root, *extra):
    allowed = os.path.join(root, "allowed.txt")
    reads = os.path.join(root, "reads.txt")
    script = (f"import sys; sys.path.insert(0, {os.path.dirname(checker)!r});"
              f"import check_planted_values as c; faults = c.check({root!r}, "
              f"{os.path.join(root, 'ledger.txt')!r}, {bool(extra)}, {allowed!r}, {reads!r});"
              f"print('\\n'.join(faults)); sys.exit(1 if faults else 0)")
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    checker = os.path.abspath(argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as root:
        write(root, "game/common/image_data.h", IMAGE_DATA)
        write(root, "game/common/step.cpp", PRODUCT)
        write(root, "game/common/testing/fixture.cpp", FIXTURE)
        write(root, "game/common/step_test.cpp", FAULTS)
        write(root, "ledger.txt", LEDGER)
        write(root, "allowed.txt", ALLOWED + BELIED + STALE)
        write(root, "reads.txt", READS + UNPLANTED_READ + BELIED_READ)
        result = run(checker, root)
        out = result.stdout
        expected = ["game/common/step_test.cpp:2: 0x2BC54C (kSlideDivisor)",
                    "game/common/step_test.cpp:3: 0x37B028 (kSlotValue)",
                    "game/common/step_test.cpp:4: 0x2BC800 (kModeText)",
                    "game/common/step_test.cpp:5: 0x2BC900 (kCorners)",
                    "allowed.txt:4: 0x2BCB00 (kBelied) is read by the runs",
                    "0x2BCA00 (kUnplanted) is read by the runs",
                    "0x2BC700 (kCounter) is read by the runs",
                    "allowed.txt:5: 0x2BC540 is listed, but a ledger holds it",
                    "allowed.txt:6: 0x2BE000 is listed, but no fixture plants it",
                    "allowed.txt:7: 0x2BCC00 is listed, but a ledger holds it",
                    "allowed.txt:8: 0x2BCD00 is listed, but it is not read"]
        if result.returncode != 1:
            failures.append(f"the faults pass:\n{out}{result.stderr}")
        for line in expected:
            if line not in out:
                failures.append(f"missing: {line}\n{out}")
        if len(out.splitlines()) != len(expected):
            failures.append(f"other faults than the planted ones:\n{out}")
        listed = run(checker, root, "--list").stdout
        for line in ["0x2BC600 read kAllowedValue game/common/testing/fixture.cpp:3: kAllowedValue",
                     "0x2BC700 written kCounter", "0x332928 state kStateWord",
                     "0x4686E code kCaseTable", "0x2BD000 unnamed -"]:
            if line not in listed:
                failures.append(f"not listed: {line}\n{listed}")
        # The read value's line classed against the trace fails too.
        write(root, "reads.txt", READS.replace("story 0x2BC610 4\n", ""))
        write(root, "allowed.txt", ALLOWED)
        out = run(checker, root).stdout
        if "allowed.txt:3: 0x2BC610 (kReadValue) is never read by the runs" not in out:
            failures.append(f"a \"read\" line the trace belies passes:\n{out}")
        os.remove(os.path.join(root, "game/common/step_test.cpp"))
        write(root, "allowed.txt", ALLOWED + BELIED + COUNTER)
        write(root, "reads.txt", "story 0x2BC610 4\nstory 0x2BC700 4\n")
        result = run(checker, root)
        if result.returncode != 0:
            failures.append(f"the tree without faults fails:\n{result.stdout}{result.stderr}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
