#!/usr/bin/env python3
"""Checks that each guest address of the game image is named once: by one constant of one
image_data.h, and written as a literal nowhere else in product code (another image_data.h
included). Tests may plant at literals; comments and strings are not code.

Two rules more:
- A record the program reads at a fixed address (a constant `Guest<Record> kName{0x...}`)
  has its fields named by the record: a constant whose address lies inside it is a fault,
  unless FIELD_CONSTANTS lists it.
- The constants of the image's data named outside any image_data.h are counted; the count
  may not pass OUTSIDE_CEILING, which only goes down as they move into an image_data.h.

Usage: check_image_values.py ROOT [--outside]. Prints one line per fault, "file:line: ...",
and exits with 1 when any; --outside lists the constants named outside an image_data.h.
"""

import os
import re
import sys

# The folders whose code may include an image_data.h (the layers from the engine up).
SCANNED = ("engine", "game", "app")
SKIPPED_DIRS = {".git", "testing"}
# The image starts here; smaller numbers are offsets, sizes and flags, not image addresses.
IMAGE_BASE = 0x10000

# The image region: an address of the image's data lies in it (the placeholder block past it
# is named in image_data.h files only).
IMAGE_END = 0x37A0C0
# Numbers in the image region's range that are no addresses: library and chunk versions, a
# read size and the matrix type bits. Powers of two (flag bits) are no addresses either.
NOT_ADDRESSES = {0x12000, 0x20003, 0x31000, 0x33001, 0x33002}
# The constants of the image's data named outside an image_data.h; lower it when one moves.
OUTSIDE_CEILING = 156

# Constants that name a field of a fixed-address record by its address: the rule's
# exceptions, the shell's words other folders read, each checked against its field by a
# static_assert beside the record.
FIELD_CONSTANTS = {
    "kActorPointer", "kSharedOpenStream", "kCurrentLevelNumber", "kWorldRootPointer",
}

HEX = re.compile(r"\b0[xX]([0-9A-Fa-f]+)[uUlL]*\b")
# A constant whose whole initialiser is one hexadecimal literal: `= 0x...;` or `{0x...};`.
NAMED = re.compile(
    r"constexpr\s+[\w:<>, ]+?\s(k\w+)\s*(?:=\s*0[xX]([0-9A-Fa-f]+)[uU]?\s*;|"
    r"\{\s*0[xX]([0-9A-Fa-f]+)[uU]?\s*\}\s*;)")
# A record and its size: `struct Name : GuestRecord<N>`.
RECORD = re.compile(r"\b(?:struct|class)\s+(\w+)\s*(?:final\s*)?:\s*(?:public\s+)?"
                    r"GuestRecord<\s*(0[xX][0-9A-Fa-f]+|\d+)\s*>")
# A record at a fixed address: `Guest<Record> kName{0x...}`.
FIXED = re.compile(r"constexpr\s+Guest<\s*(\w+)\s*>\s+(k\w+)\s*\{\s*0[xX]([0-9A-Fa-f]+)")


def code_lines(text):
    """The lines of a C++ source with comments and string and character literals blanked,
    so that only code is matched; line numbers stay."""
    out = []
    i, n = 0, len(text)
    state = None  # None, "line", "block", '"', "'"
    buf = []
    while i < n:
        c = text[i]
        nxt = text[i + 1] if i + 1 < n else ""
        if c == "\n":
            out.append("".join(buf))
            buf = []
            if state in ("line", '"', "'"):
                state = None
            i += 1
            continue
        if state is None:
            if c == "/" and nxt == "/":
                state = "line"
                i += 2
                continue
            if c == "/" and nxt == "*":
                state = "block"
                i += 2
                continue
            if c in "\"'":
                # A digit separator (0x1'000) is not a character literal.
                if c == "'" and buf and buf[-1].isalnum():
                    buf.append(c)
                    i += 1
                    continue
                state = c
                buf.append(" ")
                i += 1
                continue
            buf.append(c)
        elif state == "block":
            if c == "*" and nxt == "/":
                state = None
                i += 2
                continue
        elif state in ('"', "'"):
            if c == "\\":
                i += 2
                continue
            if c == state:
                state = None
        i += 1
    out.append("".join(buf))
    return out


def is_test_code(path):
    return os.path.basename(path).endswith("_test.cpp") or "/testing/" in "/" + path


def sources(root):
    for top in SCANNED:
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                    if not is_test_code(path):
                        yield path


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return code_lines(f.read())


def constants(root, files):
    """(file, line, name, value) of every constant whose initialiser is one hex literal."""
    for path in files:
        for number, line in enumerate(read(root, path), 1):
            for match in NAMED.finditer(line):
                yield path, number, match.group(1), int(match.group(2) or match.group(3), 16)


def fixed_records(root, files):
    """(base, size, record, file, line, constant) of each record read at a fixed address."""
    sizes = {}
    fixed = []
    for path in files:
        for number, line in enumerate(read(root, path), 1):
            for match in RECORD.finditer(line):
                sizes.setdefault(match.group(1), int(match.group(2), 0))
            for match in FIXED.finditer(line):
                fixed.append((int(match.group(3), 16), match.group(1), path, number,
                              match.group(2)))
    return [(base, sizes[record], record, path, number, name)
            for base, record, path, number, name in fixed if record in sizes]


def field_constants(every, fixed):
    """A constant that names a field of a fixed-address record by its address."""
    faults = []
    for path, number, name, value in every:
        if name in FIELD_CONSTANTS:
            continue
        for base, size, record, where, line, constant in fixed:
            if base < value < base + size:
                faults.append(f"{path}:{number}: {name} (0x{value:X}) is the field at "
                              f"+{value - base} of {record} at {constant} ({where}:{line}); "
                              f"name it there")
    return faults


def is_data_address(value):
    return (IMAGE_BASE <= value < IMAGE_END and value not in NOT_ADDRESSES
            and value & (value - 1) != 0)


def named_outside(every):
    """The constants of the image's data that no image_data.h names."""
    return [(path, number, name, value) for path, number, name, value in every
            if os.path.basename(path) != "image_data.h" and is_data_address(value)]


def check(root, list_outside=False):
    files = list(sources(root))
    every = list(constants(root, files))
    faults = field_constants(every, fixed_records(root, files))
    outside = named_outside(every)
    if list_outside:
        for path, number, name, value in outside:
            print(f"{path}:{number}: {name} 0x{value:X}")
    if len(outside) > OUTSIDE_CEILING:
        faults.append(f"{len(outside)} constants of the image's data are named outside an "
                      f"image_data.h, more than the {OUTSIDE_CEILING} allowed; name the new ones "
                      f"in an image_data.h (--outside lists them)")
    tables = [p for p in files if os.path.basename(p) == "image_data.h"]
    # Address -> (file, line, name) of its one constant.
    named = {}
    seconds = set()
    for path in tables:
        for number, line in enumerate(read(root, path), 1):
            for match in NAMED.finditer(line):
                value = int(match.group(2) or match.group(3), 16)
                if value < IMAGE_BASE:
                    continue
                if value in named:
                    first = named[value]
                    faults.append(f"{path}:{number}: 0x{value:X} is named {match.group(1)} here "
                                  f"and {first[2]} at {first[0]}:{first[1]}")
                    seconds.add((path, number))
                    continue
                named[value] = (path, number, match.group(1))
    for path in files:
        for number, line in enumerate(read(root, path), 1):
            for match in HEX.finditer(line):
                value = int(match.group(1), 16)
                if value not in named:
                    continue
                where = named[value]
                if (path, number) == where[:2] or (path, number) in seconds:
                    continue
                faults.append(f"{path}:{number}: 0x{value:X} is written again; it is "
                              f"{where[2]} ({where[0]}:{where[1]})")
    return faults


def main(argv):
    if len(argv) not in (2, 3) or (len(argv) == 3 and argv[2] != "--outside"):
        sys.exit(__doc__)
    faults = check(argv[1], len(argv) == 3)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
