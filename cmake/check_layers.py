#!/usr/bin/env python3
"""Checks that every source file includes only what its layer may (the table layers.txt).

Usage: check_layers.py TABLE ROOT. Prints one line per offending include,
"file:line: includes "header": LAYER may not include LAYER", and exits with 1 when any.
The table's layers form no circle, so neither do the folders it lists: an include that would
close one is an upward include.
"""

import os
import re
import subprocess
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# "tests of FOLDER/*: LAYER": the tests of the layers inside FOLDER also reach what LAYER does.
TESTS_OF = re.compile(r"^tests of (\S+)/\*$")
SKIPPED_DIRS = {".git"}


def read_table(path):
    """The layers below each layer, and the layer whose reach the tests inside a folder add."""
    below = {}
    tests_of = {}
    with open(path, encoding="utf-8") as table:
        for number, raw in enumerate(table, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if ":" not in line:
                sys.exit(f"{path}:{number}: expected 'folder: layers below'")
            name, rest = line.split(":", 1)
            name = name.strip()
            tests = TESTS_OF.match(name)
            if tests:
                if len(rest.split()) != 1:
                    sys.exit(f"{path}:{number}: expected 'tests of folder/*: one layer'")
                tests_of[tests.group(1).strip("/")] = rest.split()[0]
                continue
            below[name.strip("/")] = rest.split()
    named = list(below.items()) + [(f"tests of {f}/*", [t]) for f, t in tests_of.items()]
    for name, lower in named:
        for layer in lower:
            if layer != "*" and layer not in below:
                sys.exit(f"{path}: {name} names {layer}, which has no line of its own")
    return below, tests_of


def allowed(below):
    """Each layer's reach: itself and the closure of the layers below it."""
    reach = {}

    def visit(name, trail):
        if name in reach:
            return reach[name]
        if name in trail:
            sys.exit(f"layers table: a circle through {' -> '.join(trail + [name])}")
        found = {name}
        for layer in below[name]:
            found |= {"*"} if layer == "*" else visit(layer, trail + [name])
        reach[name] = found
        return found

    for name in below:
        visit(name, [])
    return reach


def layer_of(path, layers):
    """The longest listed folder holding the path, or None."""
    parts = path.split("/")
    for cut in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:cut])
        if folder in layers:
            return folder
    return None


def is_test_code(path):
    name = os.path.basename(path)
    return name.endswith("_test.cpp") or "/testing/" in "/" + path


def plant(root, files):
    """Writes a planted tree for a check's own test: {path from root: text}."""
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def planted_check_main(argv, files, expected):
    """The main of a tree check's own test, NAME_test.py CHECK: runs CHECK on the planted
    files and gives 0 when it exits 1 printing exactly the expected lines, else 1 after
    saying what it missed and what it printed beyond them."""
    with tempfile.TemporaryDirectory() as root:
        plant(root, files)
        run = subprocess.run([sys.executable, argv[1], root], capture_output=True, text=True)
        found = set(run.stdout.splitlines())
        if run.returncode != 1 or found != expected:
            print(f"exit {run.returncode}; missed: {sorted(expected - found)}; "
                  f"unexpected: {sorted(found - expected)}; {run.stderr}")
            return 1
    return 0


def run_tree_check(check, argv, usage):
    """The main of a check of the whole tree, NAME.py ROOT: prints each fault `check(ROOT)`
    finds, one a line, and gives 1 when any (usage and 2 when ROOT is not given alone)."""
    if len(argv) != 2:
        print(usage, file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def sources(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                full = os.path.join(folder, name)
                yield os.path.relpath(full, root).replace(os.sep, "/")


def test_reach(layer, reach, tests_of):
    """What the tests and test support in a layer may include."""
    found = set(reach[layer])
    for folder, other in tests_of.items():
        if layer.startswith(folder + "/"):
            found |= reach[other]
    return found


def check(root, table):
    below, tests_of = table
    reach = allowed(below)
    top_folders = {e for e in os.listdir(root) if os.path.isdir(os.path.join(root, e))}
    faults = []
    unlisted = set()
    for path in sources(root):
        if "/" not in path:
            continue
        layer = layer_of(path, below)
        if layer is None:
            unlisted.add(path.split("/", 1)[0])
            continue
        may = test_reach(layer, reach, tests_of) if is_test_code(path) else reach[layer]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                if "*" in may:
                    break
                header = match.group(1)
                if header.split("/", 1)[0] not in top_folders:
                    continue  # a system or third-party header
                target = layer_of(header, below)
                where = f'{path}:{number}: includes "{header}"'
                if target is None:
                    faults.append(f"{where}: its folder has no line in the layers table")
                elif target not in may:
                    faults.append(f"{where}: {layer} may not include {target}")
                elif "/testing/" in "/" + header and not is_test_code(path):
                    faults.append(f"{where}: only tests and test support include test support")
    for folder in sorted(unlisted):
        faults.append(f"{folder}/: has sources but no line in the layers table")
    return faults


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    faults = check(argv[2], read_table(argv[1]))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layers table {argv[1]}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
