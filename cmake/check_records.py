#!/usr/bin/env python3
"""Checks that no two guest records share one name in one named namespace.

A guest record is a struct or class deriving from GuestRecord, directly or through
another record. Two of them with one name in one named namespace break the one-definition
rule when two files define them differently: nothing diagnoses it, and an inline template
over one of them can be folded to the other's size at link time. Records inside an
anonymous namespace, a function or a class are not looked at.

Usage: check_records.py ROOT [FOLDER...]. Walks the .h and .cpp files under the folders
of ROOT (all of ROOT when none is named), prints one line per further definition,
"file:line: record NAMESPACE::NAME is also defined at file:line", and exits with 1 when
any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402  (beside this script)

# Comments, string and character literals, and preprocessor lines, in one pass so that a
# quote inside a comment (or the reverse) is taken for what it is.
NOISE = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'
    r"'(?:\\.|[^'\\\n])*'|^[ \t]*#(?:[^\n]*\\\n)*[^\n]*",
    re.S | re.M)
TOKEN = re.compile(r"[A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*|::|[{};:<>(),=\[\]]|\S")


def blank(match):
    """The match with everything but its line breaks made spaces, so lines keep counting."""
    return re.sub(r"[^\n]", " ", match.group(0))


def tokens(text):
    clean = NOISE.sub(blank, text)
    line = 1
    last = 0
    for match in TOKEN.finditer(clean):
        line += clean.count("\n", last, match.start())
        last = match.start()
        yield match.group(0), line


def skip_angles(toks, i):
    """The index after the template argument list that starts at toks[i] ("<")."""
    depth = 0
    while i < len(toks):
        tok = toks[i][0]
        if tok == "<":
            depth += 1
        elif tok == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif tok in "{;":
            return i
        i += 1
    return i


def definitions(text):
    """(namespace, name, bases, line) of each struct or class defined at namespace scope.

    namespace is None inside an anonymous namespace; bases are the names of the bases
    without template arguments."""
    toks = list(tokens(text))
    found = []
    scopes = []  # one entry a brace: ("namespace", name or None) or ("other",)
    i = 0
    while i < len(toks):
        tok, line = toks[i]
        if tok == "namespace":
            j = i + 1
            name = None
            if j < len(toks) and re.match(r"[A-Za-z_]", toks[j][0]):
                name = re.sub(r"\s+", "", toks[j][0])
                j += 1
            if j < len(toks) and toks[j][0] == "{":
                scopes.append(("namespace", name))
                i = j + 1
                continue
            i = j  # a namespace alias or using-directive
            continue
        if tok in ("struct", "class") and all(s[0] == "namespace" for s in scopes):
            j = i + 1
            if j < len(toks) and toks[j][0] == "alignas":
                j += 1
                while j < len(toks) and toks[j][0] != ")":
                    j += 1
                j += 1
            if j < len(toks) and re.match(r"[A-Za-z_]", toks[j][0]):
                name = toks[j][0]
                j += 1
                if j < len(toks) and toks[j][0] == "final":
                    j += 1
                bases = []
                if j < len(toks) and toks[j][0] == ":":
                    j += 1
                    while j < len(toks) and toks[j][0] not in ("{", ";"):
                        word = toks[j][0]
                        if word == "<":
                            j = skip_angles(toks, j)
                            continue
                        if word not in ("public", "protected", "private", "virtual", ","):
                            bases.append(word.split("::")[-1].strip())
                        j += 1
                if j < len(toks) and toks[j][0] == "{":
                    names = [s[1] for s in scopes]
                    namespace = None if None in names else "::".join(names)
                    found.append((namespace, name, bases, line))
                    scopes.append(("other",))
                    i = j + 1
                    continue
            i = j
            continue
        if tok == "{":
            scopes.append(("other",))
        elif tok == "}":
            if scopes:
                scopes.pop()
        i += 1
    return found


def sources(root, folders):
    """The sources the layers check walks, under the folders named (all when none)."""
    for path in check_layers.sources(root):
        if not folders or any(path.startswith(f.rstrip("/") + "/") for f in folders):
            yield path


def check(root, folders):
    every = []
    for path in sources(root, folders):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for namespace, name, bases, line in definitions(source.read()):
                every.append((path, line, namespace, name, bases))
    # The records: GuestRecord's children, then theirs, until nothing is added.
    records = {"GuestRecord"}
    grown = True
    while grown:
        grown = False
        for _, _, _, name, bases in every:
            if name not in records and any(b in records for b in bases):
                records.add(name)
                grown = True
    first = {}
    faults = []
    for path, line, namespace, name, bases in every:
        if namespace is None or not any(b in records for b in bases):
            continue
        key = (namespace, name)
        if key in first:
            where = first[key]
            faults.append(f"{path}:{line}: record {namespace}::{name} is also defined at "
                          f"{where[0]}:{where[1]}")
        else:
            first[key] = (path, line)
    return faults


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    faults = check(argv[1], argv[2:])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} record(s) defined again in their namespace")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
