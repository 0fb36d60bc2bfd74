#!/usr/bin/env python3
"""Lists the addresses of the game image that test fixtures plant and neither ledger holds,
and fails on each one the program reads that the allowed list does not give a reason for.

A unit fixture plants the values its routine reads; the whole program reads the image the
synthetic game's executable carries, which holds the ledgers' entries and zeros elsewhere. A
value a fixture plants that no ledger holds is a value the whole program reads as 0, when it
reads it at all. Each planted address that no ledger entry covers falls in one class:

- written: product code stores to it (by its constant or its literal): a state word the
  program keeps, not a value of the image.
- state: it lies past the image's last constant table and before the placeholder block, where
  the image keeps the game's and the engine's module state, zero until the program writes it
  (the ledgers hold the few words there that the image initialises).
- unnamed: no constant of the product code names it or a table it lies at the start of: no
  routine of the program reads it.
- code: it lies in the game's code, a jump table or case bytes: a routine that reads a table of
  zeros calls address 0 through the dispatcher, which traps, and the whole program's runs
  check that no call traps, so none of them reads such a table that the ledgers lack (a
  routine that states a case for an unknown word aside).
- read: every other one, a value of the image that a routine of the program reads. It is
  entered in a ledger, or its line in ALLOWED gives the reason it is not.

Usage: check_planted_values.py ROOT LEDGER [--list]. LEDGER holds the ledgers' entries, one a
line, "ADDRESS SIZE" (hexadecimal address, decimal size), as the game's ledger test writes
them. Prints one line per fault and exits with 1 when any: a read address neither ledger
holds nor ALLOWED gives, and a line of ALLOWED that names an address no fixture plants any
more, that a ledger now holds or that is no longer read. --list prints every planted address
no ledger holds, with its class, the constant that names it, where a fixture first plants it
and, for the allowed ones, the reason.
"""

import bisect
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_image_values as values  # noqa: E402

# The folders whose tests and test support plant the image's values.
PLANTING = ("engine", "game", "tests", "app")
# The game's code runs up to here: below it, planted addresses are its jump tables and bytes.
CODE_END = 0x2A0000
# The image's state: from past its last constant table to the placeholder block.
STATE_START = 0x2EB000
PLACEHOLDER_BLOCK = 0x37B000
PLACEHOLDER_END = values.DATA_END
# A literal planted within this many bytes past a constant is that constant's table.
TABLE_REACH = 64

ALLOWED_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "planted_values_allowed.txt")

# `PlaceholderSlot(n)` as a constant's whole initialiser.
SLOT = re.compile(r"constexpr\s+[\w:<>, ]+?\s(k\w+)\s*(?:=\s*|\{\s*)PlaceholderSlot\(\s*(\d+)\s*\)")
# The planting calls of the fixtures and the writes of tests, and the first argument's text.
PLANT = re.compile(r"\b(?:Plant\w*At|Datum\w+|ImageWords?|Store(?:<[^<>()]*>)?)\s*\(\s*"
                   r"(?:mem\s*,\s*|g\s*,\s*)?([^,;()]*(?:\([^()]*\))?[^,;()]*)")
# A test's store through a constant: `g[kName] = value`.
ASSIGN = re.compile(r"\[\s*(?:(?:qv::)?game::)?(k\w+)\s*\]\s*=(?!=)")
# A table of (address, float) pairs a fixture plants in a loop.
PAIR = re.compile(r"\{\s*0[xX]([0-9A-Fa-f]{5,6})[uU]?\s*,\s*-?\d+\.\d*f?\s*\}")
# A product write of a constant or a literal.
WRITE = re.compile(r"(?:\bStore<[^<>()]*>\s*\(\s*(?:mem\s*,\s*)?|\bGuestMem(?:set|cpy)\s*\(\s*g\s*,"
                   r"\s*|\bGuestStrn?cpy\s*\(\s*g\s*,\s*)(?:game::)?(k\w+|0[xX][0-9A-Fa-f]+)"
                   r"|\[\s*(?:game::)?(k\w+)\s*\]\s*(?:=(?!=)|\+=|-=|\|=|&=|\^=|\+\+|--)")
NAME = re.compile(r"^(?:(?:qv::)?game::)?(k\w+)(?:\.address)?\b")
LITERAL = re.compile(r"^0[xX]([0-9A-Fa-f]+)")


def product_constants(root, files):
    """Name -> address of every constant of the product code: the image_data.h files' and
    the others', placeholder slots included."""
    names = {}
    for path, _, name, value in values.constants(root, files):
        names.setdefault(name, value)
    for base, _, _, _, _, name in values.fixed_records(root, files):
        names.setdefault(name, base)
    for path in files:
        for line in values.read(root, path):
            for match in SLOT.finditer(line):
                names.setdefault(match.group(1), PLACEHOLDER_BLOCK + 4 * int(match.group(2)))
    return names


def written(root, files, names):
    """The addresses product code stores to."""
    out = set()
    for path in files:
        for line in values.read(root, path):
            for match in WRITE.finditer(line):
                token = match.group(1) or match.group(2)
                if token.startswith("0"):
                    out.add(int(token, 16))
                elif token in names:
                    out.add(names[token])
    return out


def test_sources(root):
    for top in PLANTING:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("build") and d != ".git")
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                if values.is_test_code(path):
                    yield path


def in_image(address):
    return 0x11000 <= address < PLACEHOLDER_END


def planted(root, names):
    """Address -> (file:line of its first plant, the text planting it)."""
    out = {}
    for path in test_sources(root):
        for number, line in enumerate(values.read(root, path), 1):
            found = []
            for match in PLANT.finditer(line):
                text = match.group(1).strip()
                name = NAME.match(text)
                literal = LITERAL.match(text)
                if name and name.group(1) in names:
                    found.append((names[name.group(1)], name.group(1)))
                elif literal:
                    found.append((int(literal.group(1), 16), literal.group(0)))
            for match in ASSIGN.finditer(line):
                if match.group(1) in names:
                    found.append((names[match.group(1)], match.group(1)))
            for match in PAIR.finditer(line):
                found.append((int(match.group(1), 16), "0x" + match.group(1)))
            for address, text in found:
                if in_image(address) and address not in out:
                    out[address] = (f"{path}:{number}", text)
    return out


def read_ledger(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2:
                entries.append((int(parts[0], 16), int(parts[1])))
    return sorted(entries)


def read_allowed(path):
    """Address -> reason, from lines "0xADDRESS reason"; # starts a comment line."""
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            address, _, reason = line.partition(" ")
            allowed[int(address, 16)] = (reason.strip(), number)
    return allowed


def covered(ledger, address):
    return any(start <= address < start + size for start, size in ledger)


def classify(address, names_at, starts, writes):
    if address in writes:
        return "written", names_at.get(address, "")
    if STATE_START <= address < PLACEHOLDER_BLOCK:
        return "state", names_at.get(address, "")
    if address in names_at:
        return ("code" if address < CODE_END else "read"), names_at[address]
    # A literal inside a table: the nearest constant below it, within reach.
    at = bisect.bisect_right(starts, address) - 1
    if at >= 0 and address - starts[at] < TABLE_REACH:
        base = starts[at]
        if base in writes:
            return "written", names_at[base]
        label = f"{names_at[base]}+{address - base}"
        return ("code" if address < CODE_END else "read"), label
    return "unnamed", ""


def check(root, ledger_path, list_all=False, allowed_path=ALLOWED_FILE):
    files = list(values.sources(root))
    names = product_constants(root, files)
    names_at = {}
    for name, address in sorted(names.items()):
        names_at.setdefault(address, name)
    starts = sorted(a for a in names_at if in_image(a))
    writes = written(root, files, names)
    ledger = read_ledger(ledger_path)
    allowed = read_allowed(allowed_path)
    plants = planted(root, names)
    faults = []
    seen_read = set()
    for address in sorted(plants):
        if covered(ledger, address):
            continue
        where, text = plants[address]
        kind, name = classify(address, names_at, starts, writes)
        reason = ""
        if kind == "read":
            seen_read.add(address)
            if address in allowed:
                reason = allowed[address][0]
            else:
                faults.append(f"{where}: 0x{address:X} ({name or text}) is planted here and "
                              f"read by the program, but neither ledger holds it: enter it in "
                              f"a ledger, or give the reason it is not in "
                              f"{os.path.basename(allowed_path)}")
        if list_all:
            print(f"0x{address:X} {kind} {name or '-'} {where}" + (f": {reason}" if reason else ""))
    for address, (reason, number) in sorted(allowed.items()):
        if address in seen_read:
            continue
        why = ("a ledger holds it" if covered(ledger, address) else
               "no fixture plants it" if address not in plants else "it is not read")
        faults.append(f"{os.path.basename(allowed_path)}:{number}: 0x{address:X} is listed, "
                      f"but {why}: remove its line")
    return faults


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--list"):
        sys.exit(__doc__)
    faults = check(argv[1], argv[2], len(argv) == 4)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
