#!/usr/bin/env python3
"""Checks that each guest address of the game image is named once: by one constant of one
image_data.h, and written as a literal nowhere else in product code (another image_data.h
included). Tests may plant at literals; comments and strings are not code.

Two rules more:
- A number in the image's data range (DATA_START to DATA_END, a power of two there being a
  flag bit) is an address of the image's data: outside an image_data.h it is a fault
  wherever it stands (a constant, an element of a table or a record's initialiser, an
  expression), whether an image_data.h names it (written again) or not (not named).
- A record the program reads at a fixed address (a constant `Guest<Record> kName{0x...}`)
  has its fields named by the record: a constant whose address lies inside it is a fault,
  unless FIELD_CONSTANTS lists it.

Usage: check_image_values.py ROOT. Prints one line per fault, "file:line: ...", and exits
with 1 when any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402  (beside this script)

# The folders whose code may include an image_data.h (the layers from the engine up).
SCANNED = ("engine", "game", "app")
SKIPPED_DIRS = {".git", "testing"}
# The image starts here; smaller numbers are offsets, sizes and flags, not image addresses.
IMAGE_BASE = 0x10000

# The image's data range. Below it lies the game's and the engine's code (the engine's last
# row is at 0x1C5200): numbers there are entries, which the symbol table names, labels of
# their blocks, which the case tables key, and sizes and flags that fall among them. From
# here to the image region's end (0x37A0C0) lie the libraries' data beside their code,
# whose entries the program reaches through their rows only, and the image's read-only and
# writable data; the placeholder block runs on to the state end (kPlaceholderEnd).
DATA_START = 0x1C6000
DATA_END = 0x3A0000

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
# The start of a constant's initialiser, of one value or of a table or record:
# `constexpr Type kName = `, `constexpr Type kName[N] = {`, `constexpr Type kName{`.
DECLARED = re.compile(r"\bconstexpr\s+[\w:<>, ]+?\s(k\w+)\s*(?:\[[^\]]*\]\s*)*(=|\{)")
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
    return DATA_START <= value < DATA_END and value & (value - 1) != 0


def literals(lines):
    """(line, value, owner, lone) of each hexadecimal literal of a source: owner is the
    constant whose initialiser holds it (None in other code), lone whether that initialiser
    is the literal alone."""
    text = "\n".join(lines)
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line) + 1)
    spans = []
    for match in DECLARED.finditer(text):
        depth = 1 if match.group(2) == "{" else 0
        i = match.end()
        while i < len(text) and not (depth == 0 and text[i] == ";"):
            if text[i] in "({[":
                depth += 1
            elif text[i] in ")}]":
                depth -= 1
            i += 1
        spans.append((match.start(), i, match.group(1)))
    lone = set()
    for number, line in enumerate(lines, 1):
        for match in NAMED.finditer(line):
            lone.add((number, match.group(1)))
    line = 1
    for match in HEX.finditer(text):
        while starts[line] <= match.start():
            line += 1
        # The innermost initialiser around the literal.
        owner = None
        for begin, end, name in spans:
            if begin <= match.start() < end:
                owner = name
        yield line, int(match.group(1), 16), owner, (line, owner) in lone


def check(root):
    files = list(sources(root))
    faults = field_constants(list(constants(root, files)), fixed_records(root, files))
    tables = [p for p in files if os.path.basename(p) == "image_data.h"]
    # Address -> (file, line, name) of its one constant.
    named = {}
    found = {path: list(literals(read(root, path))) for path in files}
    seconds = set()
    for path in tables:
        for number, value, owner, lone in found[path]:
            if owner is None or not (lone and value >= IMAGE_BASE or is_data_address(value)):
                continue
            first = named.setdefault(value, (path, number, owner))
            if first[0] == path and first[2] == owner:
                continue
            if lone:
                faults.append(f"{path}:{number}: 0x{value:X} is named {owner} here and "
                              f"{first[2]} at {first[0]}:{first[1]}")
                seconds.add((path, number))
    for path in files:
        for number, value, owner, lone in found[path]:
            if (path, number) in seconds:
                continue
            where = named.get(value)
            if where is not None:
                if where[0] != path or where[2] != owner:
                    faults.append(f"{path}:{number}: 0x{value:X} is written again; it is "
                                  f"{where[2]} ({where[0]}:{where[1]})")
            elif is_data_address(value):
                faults.append(f"{path}:{number}: 0x{value:X} is an address of the image's data "
                              f"that no image_data.h names; name it in the image_data.h of "
                              f"the lowest folder that reads it")
    return faults


if __name__ == "__main__":
    sys.exit(check_layers.run_tree_check(check, sys.argv, __doc__))
