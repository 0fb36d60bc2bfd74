#!/usr/bin/env python3
"""The planted-values check on a planted tree: a value a fixture plants that the program reads
and neither the ledger nor the allowed list holds fails, named with the fixture's file and
line; one the ledger covers, a word the program writes, one in the image's state or code, one
no routine names and one the allowed list gives pass, and --list lists each with its class. A
line of the allowed list for an address the ledger holds, or no fixture plants, fails. Then
the tree with the faults taken out passes.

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
inline constexpr u32 kCounter = 0x2BC700;
inline constexpr u32 kStateWord = 0x332928;
inline constexpr u32 kCaseTable = 0x4686E;
inline constexpr Guest<f32> kSlotValue{PlaceholderSlot(10)};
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
}
"""

LEDGER = "2bc540 4\n"
ALLOWED = "# a comment\n0x2BC600 kAllowedValue: not run: read by nothing the runs reach\n"
STALE = "0x2BC540 kHeldInLedger: held\n0x2BE000 kNothing: planted nowhere\n"


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def run(checker, root, *extra):
    allowed = os.path.join(root, "allowed.txt")
    script = (f"import sys; sys.path.insert(0, {os.path.dirname(checker)!r});"
              f"import check_planted_values as c; faults = c.check({root!r}, "
              f"{os.path.join(root, 'ledger.txt')!r}, {bool(extra)}, {allowed!r});"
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
        write(root, "allowed.txt", ALLOWED + STALE)
        result = run(checker, root)
        out = result.stdout
        expected = ["game/common/step_test.cpp:2: 0x2BC54C (kSlideDivisor)",
                    "game/common/step_test.cpp:3: 0x37B028 (kSlotValue)",
                    "allowed.txt:3: 0x2BC540 is listed, but a ledger holds it",
                    "allowed.txt:4: 0x2BE000 is listed, but no fixture plants it"]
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
        os.remove(os.path.join(root, "game/common/step_test.cpp"))
        write(root, "allowed.txt", ALLOWED)
        result = run(checker, root)
        if result.returncode != 0:
            failures.append(f"the tree without faults fails:\n{result.stdout}{result.stderr}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
