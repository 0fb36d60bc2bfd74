#!/usr/bin/env bash
# Prints the table of the engine's and the game's functions as symbols/table.cpp assembles
# it from the row files symbols/row_files.def lists, one row a line:
#   game::Name ENTRY SLOT convention library built|unbuilt
# ENTRY is the guest entry or the stand-in and SLOT the thunk-table slot, as eight hex
# digits (SLOT 0 when there is none); an unbuilt row goes on with why no library builds it:
#   game::Name ENTRY SLOT convention library unbuilt: reason
# then each other name of a function:
#   alias game::Other -> game::Name
# A maintainer looks a function up with grep:  scripts/symbols.sh | grep -w ObjectFromHandle
#
# The reason of an unbuilt engine or game row is the comment directly above it that starts
# with "// Unbuilt:" (its further comment lines go on with it), one for each row; a row of
# library Image is the image's own code. With --unexplained the script lists only the engine and game rows that are
# unbuilt without a reason, and fails when there is one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec python3 - "$root" "$@" <<'PY'
import re, sys
root = sys.argv[1]
unexplained_only = "--unexplained" in sys.argv[2:]
listed = open(f"{root}/symbols/row_files.def").read()
files = re.findall(r'#include "(symbols/[^"]+\.def)"', listed)
base = int(re.search(r"kStandInBase = (0x[0-9A-Fa-f]+)", open(f"{root}/runtime/dispatch.h").read()).group(1), 16)
stride = int(re.search(r"kStandInStride = (\d+)", open(f"{root}/runtime/dispatch.h").read()).group(1))
def address(text):
    m = re.fullmatch(r"StandIn\((\d+)\)", text)
    return base + stride * int(m.group(1)) if m else int(text, 0)
conventions = {"Cdecl": "cdecl", "Stdcall": "stdcall", "Thiscall": "thiscall",
               "Fastcall": "fastcall", "Register": "register", "RegisterPop": "register-pop"}
row = re.compile(r"^(QV_FN|QV_FN_SLOT|QV_FN_REG|QV_FN_AT|QV_ALIAS)\((.*)\)\s*$")
rows, aliases, unexplained = [], [], []
for name in files:
    reason = None  # the "// Unbuilt:" comment directly above the row read next
    in_reason = False  # the comment lines read now go on with that reason
    for number, line in enumerate(open(f"{root}/{name}"), 1):
        text = line.strip()
        if text.startswith("//"):
            comment = text[2:].strip()
            if comment.startswith("Unbuilt:"):
                reason, in_reason = comment[len("Unbuilt:"):].strip(), True
            elif in_reason:
                reason += " " + comment
            else:
                reason = None
            continue
        in_reason = False
        m = row.match(text)
        if not m:
            reason = None
            continue
        kind, args = m.group(1), [a.strip() for a in m.group(2).split(",")]
        if kind == "QV_ALIAS":
            aliases.append(f"alias game::{args[0]} -> game::{args[1]}")
            reason = None
            continue
        if kind == "QV_FN":
            fn, entry, slot, conv, lib, built = args[0], args[1], "0", args[2], args[3], args[4]
        elif kind == "QV_FN_SLOT":
            fn, entry, slot, conv, lib, built = args[0], args[1], args[2], args[3], args[4], args[5]
        elif kind == "QV_FN_REG":
            fn, entry, slot, conv, lib, built = args[0], args[1], "0", args[2], args[4], args[5]
        else:
            fn, entry, slot, conv, lib, built = f"{args[0]}<{args[1]}>", args[1], "0", args[2], args[3], args[4]
        slot_text = f"{address(slot):08X}" if address(slot) else "0"
        listed = (f"game::{fn} {address(entry):08X} {slot_text} {conventions[conv]} "
                  f"{lib.lower()} {built.lower()}")
        if built != "Built" and lib == "Image":
            listed += ": the image's own code"
        elif built != "Built" and reason:
            listed += f": {reason}"
        elif built != "Built":
            unexplained.append(f"{name}:{number}: {listed}")
        rows.append(listed)
        reason = None
if unexplained_only:
    print("\n".join(unexplained))
    sys.exit(1 if unexplained else 0)
try:
    print("\n".join(rows + aliases))
except BrokenPipeError:  # a reader that stopped early (head)
    sys.stderr.close()
PY
