#!/usr/bin/env python3
"""Checks that no two guest records share one name in one named namespace, and that no two
records share one layout.

A guest record is a struct or class deriving from GuestRecord, directly or through
another record. Two of them with one name in one named namespace break the one-definition
rule when two files define them differently: nothing diagnoses it, and an inline template
over one of them can be folded to the other's size at link time. Records inside an
anonymous namespace, a function or a class are not looked at.

Two records of one layout are one object viewed twice: a record deriving from
GuestRecord<N> with its fields at literal offsets (arrays of scalars taken element by
element, offsets taken from the first field) has the size and fields of no other product
record, unless ALIKE lists them together. Records of fewer than three fields, or of integers
alone, are not compared (such layouts meet by chance), nor those of tests, benchmarks and
test support.

Usage: check_records.py ROOT [FOLDER...]. Walks the .h and .cpp files under the folders
of ROOT (all of ROOT when none is named), prints one line per further definition,
"file:line: record NAMESPACE::NAME is also defined at file:line" or "file:line: record NAME
has the layout of OTHER (file:line)", and exits with 1 when any.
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
# Records alike by design or by chance. A second view not yet replaced would stand here too,
# marked as to go, beside the one record that replaces it.
ALIKE = [
    {"CollisionSplitStats", "PatchLevelParams", "WidgetRect"},
    {"SubPathHeader", "StageLift"},
    {"PartMorphPlayback", "CurveWords"},
    {"TriangleRing", "LineRing"},  # the clippers' rings of a triangle and of a line
    {"TextRect", "Circle", "WorkingColour"},
    {"Transform", "ProjectionGlobals"},
    {"PauseSlides", "CameraFrame"},
    {"VectorPair", "CollisionLineSlopes"},
    {"ChannelRecord", "PartPositionQuery", "PlaceChildPayload"},  # a word, then three floats
    {"MatrixTolerance", "SurfaceFactors", "Hsv"},  # three floats each
]
INTEGERS = {"u8", "s8", "u16", "s16", "u32", "s32", "u64", "s64"}
SCALARS = {"u8": 1, "s8": 1, "u16": 2, "s16": 2, "u32": 4, "s32": 4, "f32": 4, "u64": 8,
           "s64": 8, "f64": 8}
RECORD_BODY = re.compile(r"\b(?:struct|class)\s+(\w+)\s*(?:final\s*)?:\s*(?:public\s+)?"
                         r"GuestRecord<\s*(0[xX][0-9A-Fa-f]+|\d+)\s*>\s*\{")
FIELD = re.compile(r"Field<\s*([^,<>]+?)\s*(?:\[\s*(\d+)\s*\])?\s*,\s*(0[xX][0-9A-Fa-f]+|\d+)\s*>")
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


def layouts(text):
    """(name, size, fields, line) of each record of GuestRecord<N>: fields are the sorted
    (offset from the first field, type) of its scalars, arrays taken element by element."""
    clean = NOISE.sub(blank, text)
    found = []
    for match in RECORD_BODY.finditer(clean):
        depth, i = 1, match.end()
        while depth and i < len(clean):
            depth += {"{": 1, "}": -1}.get(clean[i], 0)
            i += 1
        fields = set()
        for kind, count, offset in FIELD.findall(clean[match.end():i]):
            kind = re.sub(r"\s+", "", kind)
            step = SCALARS.get(kind, 0)
            for n in range(int(count) if count and step else 1):
                fields.add((int(offset, 0) + n * step, kind))
        if fields:
            first = min(offset for offset, _ in fields)
            fields = tuple(sorted((offset - first, kind) for offset, kind in fields))
        found.append((match.group(1), int(match.group(2), 0), fields,
                      clean.count("\n", 0, match.start()) + 1))
    return found


def is_test(path):
    return (path.endswith("_test.cpp") or "testing/" in path
            or path.startswith(("tests/", "bench/", "fuzz/")))


def same_layouts(every):
    """Faults for records of one layout that ALIKE does not list together."""
    by_layout = {}
    for path, line, name, size, fields in every:
        if len(fields) < 3 or all(kind in INTEGERS for _, kind in fields):
            continue
        by_layout.setdefault((size, fields), []).append((path, line, name))
    faults = []
    for group in by_layout.values():
        names = {name for _, _, name in group}
        if len(group) < 2 or any(names <= alike for alike in ALIKE):
            continue
        first = group[0]
        for path, line, name in group[1:]:
            faults.append(f"{path}:{line}: record {name} has the layout of {first[2]} "
                          f"({first[0]}:{first[1]})")
    return faults


def sources(root, folders):
    """The sources the layers check walks, under the folders named (all when none)."""
    for path in check_layers.sources(root):
        if not folders or any(path.startswith(f.rstrip("/") + "/") for f in folders):
            yield path


def check(root, folders):
    every = []
    shaped = []
    for path in sources(root, folders):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
            for namespace, name, bases, line in definitions(text):
                every.append((path, line, namespace, name, bases))
            if not is_test(path):
                for name, size, fields, line in layouts(text):
                    shaped.append((path, line, name, size, fields))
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
    return faults + same_layouts(shaped)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    faults = check(argv[1], argv[2:])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} record(s) defined again in their namespace or of another's layout")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
