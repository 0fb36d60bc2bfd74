#!/usr/bin/env python3
"""Lists the addresses of the game image that test fixtures plant and neither ledger holds,
and fails on each one the whole program's runs read, by their trace, that the allowed list does
not give a reason for.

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
- read: every other one, a value of the image that a routine of the program reads. The runs'
  trace (READS_FILE, which tests/game_start keeps: the image addresses the start-up's and the
  story's runs read before they write them) settles whether they read it, anywhere from its
  address to the next constant's: one they read is entered in a ledger, or its line in ALLOWED
  is classed "read" and gives the reason it is not; one they never read has a line classed
  "not read".

From the trace itself, besides: every address the runs read that no ledger holds, planted or
not, has a line classed "read", a word the program writes among them: the trace notes a byte
only when a run reads it before it first writes it, so such a read takes the image's value.

Usage: check_planted_values.py ROOT LEDGER [--list]. LEDGER holds the ledgers' entries, one a
line, "ADDRESS SIZE" (hexadecimal address, decimal size), as the game's ledger test writes
them. Prints one line per fault and exits with 1 when any: a planted read address neither
ledger holds that ALLOWED does not give or classes against the trace, a read of the trace
neither a ledger nor ALLOWED holds, and a line of ALLOWED that names an address no fixture
plants any more (and the trace does not show read), that a ledger now holds or that is no
longer read by the program. --list prints every planted address no ledger holds, with its
class, the constant that names it, where a fixture first plants it and, for the allowed ones,
the reason.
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
# The runs' traced reads, kept by the whole program's tests (tests/game_start), below ROOT.
READS_FILE = os.path.join("tests", "game_start", "golden", "image_reads.txt")
# A constant's value ends at the next constant, and at this many bytes at the most.
EXTENT_REACH = 4096

# `PlaceholderSlot(n)` as a constant's whole initialiser.
SLOT = re.compile(r"constexpr\s+[\w:<>, ]+?\s(k\w+)\s*(?:=\s*|\{\s*)PlaceholderSlot\(\s*(\d+)\s*\)")
# The planting calls of the fixtures and the writes of tests, and the first argument's text.
PLANT = re.compile(r"\b(?:Plant\w*At|Datum\w+|ImageWords?|Store(?:<[^<>()]*>)?|WriteGuestCString|"
                   r"GuestStrn?cpy|WriteText|PlantList|PlantName|PlantCaseTable|PlantTable|Fill)"
                   r"\s*\(\s*(?:(?:mem|g|env\(\)|E\(\))\s*,\s*)?"
                   r"([^,;()]*(?:\([^()]*\))?[^,;()]*)")
# A copy into guest memory at a constant: `memcpy(mem + kName, ...)`.
COPY = re.compile(r"\bmemcpy\s*\(\s*mem\s*\+\s*([^,;()]*)")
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
            for match in list(PLANT.finditer(line)) + list(COPY.finditer(line)):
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
    """Whether an entry of the ledger (sorted by address, none overlapping another) holds the
    address: the last one that starts at it or below."""
    at = bisect.bisect_right(ledger, (address, float("inf")))
    return at > 0 and address < ledger[at - 1][0] + ledger[at - 1][1]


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


def read_reads(path):
    """The runs' traced reads, from lines "RUN 0xSTART SIZE": sorted (start, end) ranges of all
    runs together; # starts a comment line."""
    ranges = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and not line.startswith("#"):
                start = int(parts[1], 16)
                ranges.append((start, start + int(parts[2])))
    return sorted(ranges)


def extent(address, starts):
    """Where the value at a constant's address ends: at the next constant, within reach."""
    at = bisect.bisect_right(starts, address)
    following = starts[at] if at < len(starts) else address + TABLE_REACH
    return min(following, address + EXTENT_REACH)


def read_in(reads, ledger, start, end):
    """Whether a traced read of an address no ledger entry holds falls in [start, end)."""
    # The two runs' ranges overlap one another, so a range that starts well before start may
    # still reach it: every range that starts before end is looked at.
    for first, last in reads[:bisect.bisect_left(reads, (end, end))]:
        for address in range(max(first, start), min(last, end)):
            if not covered(ledger, address):
                return True
    return False


def reason_class(reason):
    """The class of an allowed line's reason: the word between its name's colon and the next."""
    parts = reason.split(":")
    return parts[1].strip() if len(parts) >= 3 else ""


def owner(address, starts, names_at):
    """The constant whose value holds the address: (its address, its label)."""
    at = bisect.bisect_right(starts, address) - 1
    if at >= 0 and address < extent(starts[at], starts):
        base = starts[at]
        label = names_at[base] + (f"+{address - base}" if address != base else "")
        return base, label
    return address, ""


def check(root, ledger_path, list_all=False, allowed_path=ALLOWED_FILE, reads_path=None):
    files = list(values.sources(root))
    names = product_constants(root, files)
    names_at = {}
    for name, address in sorted(names.items()):
        names_at.setdefault(address, name)
    starts = sorted(a for a in names_at if in_image(a))
    writes = written(root, files, names)
    ledger = read_ledger(ledger_path)
    allowed = read_allowed(allowed_path)
    reads = read_reads(reads_path or os.path.join(root, READS_FILE))
    plants = planted(root, names)
    allowed_name = os.path.basename(allowed_path)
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
            read = read_in(reads, ledger, address, extent(address, starts))
            if address in allowed:
                reason = allowed[address][0]
                line = allowed[address][1]
                cls = reason_class(reason)
                if read and cls != "read":
                    faults.append(f"{allowed_name}:{line}: 0x{address:X} ({name or text}) is "
                                  f"read by the runs, as their trace shows: enter it in a "
                                  f"ledger, or class it \"read\" with the reason it is not")
                elif not read and cls != "not read":
                    faults.append(f"{allowed_name}:{line}: 0x{address:X} ({name or text}) is "
                                  f"never read by the runs, as their trace shows: class it "
                                  f"\"not read\"")
            elif read:
                faults.append(f"{where}: 0x{address:X} ({name or text}) is planted here and "
                              f"the runs read it, as their trace shows, but neither ledger "
                              f"holds it: enter it in a ledger, or give the reason it is not "
                              f"in {allowed_name}")
            else:
                faults.append(f"{where}: 0x{address:X} ({name or text}) is planted here and "
                              f"read by the program, but the runs never read it, as their "
                              f"trace shows: say so in {allowed_name} (\"not read\")")
        if list_all:
            print(f"0x{address:X} {kind} {name or '-'} {where}" + (f": {reason}" if reason else ""))
    for address, (reason, number) in sorted(allowed.items()):
        held = covered(ledger, address)
        # A line classed "read" stands while the runs read its value, planted or not.
        traced = read_in(reads, ledger, address, extent(address, starts))
        if not held and (address in seen_read or reason_class(reason) == "read" and traced):
            continue
        why = ("a ledger holds it" if held else
               "it is not read" if reason_class(reason) == "read" or address in plants else
               "no fixture plants it")
        faults.append(f"{allowed_name}:{number}: 0x{address:X} is listed, but {why}: remove "
                      f"its line")
    # From the trace itself: every image value the runs read that no ledger holds, planted or
    # not, is entered or has its reason, a word the program writes too (read before it is
    # first written).
    # A read inside a table a ledger holds in part is keyed by where its run of bytes no entry
    # holds starts: the table's other rows.
    unheld = {}
    for first, last in reads:
        run = None
        for address in range(first, last):
            if covered(ledger, address):
                run = None
                continue
            base, label = owner(address, starts, names_at)
            # A word the program writes is its own state once written, but the trace notes only
            # what a run reads before it writes it: the image's value, which a ledger gives or
            # the allowed list says why not.
            if STATE_START <= address < PLACEHOLDER_BLOCK:
                continue
            if covered(ledger, base):
                if run is None or run[0] != base:
                    run = (base, address)
                key, label = run[1], f"{names_at.get(base, '')}+{run[1] - base}"
            else:
                key = base
            unheld.setdefault(key, (address, label))
    for base, (address, label) in sorted(unheld.items()):
        if base in allowed and reason_class(allowed[base][0]) == "read":
            continue
        if base in seen_read:
            continue  # a planted one, whose fault is given above
        faults.append(f"0x{address:X} ({label or 'named by no constant'}) is read by the runs, "
                      f"as their trace shows, but neither ledger nor {allowed_name} holds it: "
                      f"enter it in a ledger, or give the reason it is not (\"read\")")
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
