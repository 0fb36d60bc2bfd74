#!/usr/bin/env bash
# Prints the table of the engine's and the game's functions as symbols/table.cpp assembles
# it from the row files symbols/row_files.def lists, one row a line:
#   game::Name ENTRY SLOT convention library built|unbuilt
# ENTRY is the guest entry or the stand-in and SLOT the thunk-table slot, as eight hex
# digits (SLOT 0 when there is none); then each other name of a function:
#   alias game::Other -> game::Name
# A maintainer looks a function up with grep:  scripts/symbols.sh | grep -w ObjectFromHandle
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec python3 - "$root" <<'PY'
import re, sys
root = sys.argv[1]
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
rows, aliases = [], []
for name in files:
    for number, line in enumerate(open(f"{root}/{name}"), 1):
        m = row.match(line.strip())
        if not m:
            continue
        kind, args = m.group(1), [a.strip() for a in m.group(2).split(",")]
        if kind == "QV_ALIAS":
            aliases.append(f"alias game::{args[0]} -> game::{args[1]}")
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
        rows.append(f"game::{fn} {address(entry):08X} {slot_text} {conventions[conv]} "
                    f"{lib.lower()} {built.lower()}")
try:
    print("\n".join(rows + aliases))
except BrokenPipeError:  # a reader that stopped early (head)
    sys.stderr.close()
PY
