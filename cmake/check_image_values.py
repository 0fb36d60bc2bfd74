#!/usr/bin/env python3
"""Checks that each guest address of the game image is named once: by one constant of one
image_data.h, and written as a literal nowhere else in product code (another image_data.h
included). Tests may plant at literals; comments and strings are not code.

Usage: check_image_values.py ROOT. Prints one line per fault, "file:line: ...", and exits
with 1 when any.
"""

import os
import re
import sys

# The folders whose code may include an image_data.h (the layers from the engine up).
SCANNED = ("engine", "game", "app")
SKIPPED_DIRS = {".git", "testing"}
# The image starts here; smaller numbers are offsets, sizes and flags, not image addresses.
IMAGE_BASE = 0x10000

HEX = re.compile(r"\b0[xX]([0-9A-Fa-f]+)[uUlL]*\b")
# A constant whose whole initialiser is one hexadecimal literal: `= 0x...;` or `{0x...};`.
NAMED = re.compile(
    r"constexpr\s+[\w:<>, ]+?\s(k\w+)\s*(?:=\s*0[xX]([0-9A-Fa-f]+)[uU]?\s*;|"
    r"\{\s*0[xX]([0-9A-Fa-f]+)[uU]?\s*\}\s*;)")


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


def check(root):
    files = list(sources(root))
    tables = [p for p in files if os.path.basename(p) == "image_data.h"]
    # Address -> (file, line, name) of its one constant.
    named = {}
    seconds = set()
    faults = []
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
    if len(argv) != 2:
        sys.exit(__doc__)
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
