#!/usr/bin/env python3
"""Checks that no source file's macros run on into the files after it in a unity batch.

The test programs, the libraries and the test support compile their files in batches, one
translation unit each (QV_UNITY, cmake/unity.cmake): a macro one file defines is still
defined in the files after it, and one it undefines is gone for them. So a source file
undefines each macro it defines before it ends (`#undef NAME`), and it undefines a macro of
a header only between `#pragma push_macro("NAME")` and `#pragma pop_macro("NAME")`, which
give the header's back. The benchmarks and the fuzz targets, compiled file by file, are
not looked at.

Usage: check_unity_macros.py ROOT. Walks the .cpp files under ROOT, prints "file:line:
..." for each macro left defined, undefined without being the file's own, or pushed and
not popped, and exits with 1 when any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402  (beside this script)

DEFINE = re.compile(r"#\s*define\s+(\w+)")
UNDEF = re.compile(r"#\s*undef\s+(\w+)")
PUSH = re.compile(r'#\s*pragma\s+push_macro\s*\(\s*"(\w+)"')
POP = re.compile(r'#\s*pragma\s+pop_macro\s*\(\s*"(\w+)"')
UNBATCHED = ("bench/", "fuzz/")


def strip(text):
    """The text with comments, string and character literals blanked (newlines kept), and
    the preprocessor lines apart: (code, [(line, directive)])."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2 : j]))
            i = j
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    code = "".join(out).split("\n")
    directives = []
    k = 0
    while k < len(code):
        if code[k].lstrip().startswith("#"):
            start = k
            joined = code[k].rstrip()
            code[k] = ""
            while joined.endswith("\\") and k + 1 < len(code):
                k += 1
                joined = joined[:-1] + code[k].rstrip()
                code[k] = ""
            directives.append((start + 1, joined.strip()))
        k += 1
    return code, directives


def directives(text):
    """The preprocessor lines of a source, (line, text), comments left out; the strings of
    a pragma are kept."""
    lines = text.split("\n")
    code, found = strip(text)
    del code
    # strip() blanks strings, which the pragmas need: read their names from the raw line.
    return [(number, lines[number - 1].strip() if "pragma" in directive else directive)
            for number, directive in found]


def check(root):
    faults = []
    for path in check_layers.sources(root):
        if not path.endswith(".cpp") or path.startswith(UNBATCHED):
            continue
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        defined = {}
        pushed = {}
        for number, directive in directives(text):
            m = DEFINE.match(directive)
            if m:
                defined.setdefault(m.group(1), number)
                continue
            m = UNDEF.match(directive)
            if m:
                name = m.group(1)
                if name in defined:
                    del defined[name]
                elif name not in pushed:
                    faults.append(f"{path}:{number}: undefines macro {name}, which it did not "
                                  f"define, outside push_macro and pop_macro")
                continue
            m = PUSH.match(directive)
            if m:
                pushed.setdefault(m.group(1), number)
                continue
            m = POP.match(directive)
            if m:
                defined.pop(m.group(1), None)
                pushed.pop(m.group(1), None)
        for name, number in sorted(defined.items(), key=lambda item: item[1]):
            faults.append(f"{path}:{number}: macro {name} is not undefined before the file ends")
        for name, number in sorted(pushed.items(), key=lambda item: item[1]):
            faults.append(f"{path}:{number}: macro {name} is pushed and not popped")
    return faults


if __name__ == "__main__":
    sys.exit(check_layers.run_tree_check(check, sys.argv, __doc__))
