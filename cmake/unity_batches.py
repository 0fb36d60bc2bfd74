#!/usr/bin/env python3
"""Forms the unity batches of the libraries and the test support, and checks them.

A batch is one translation unit that includes its files in turn (cmake/unity.cmake). There
what a file means to keep to itself reaches the files after it, and the files of one
library keep many helpers so: a name in an anonymous namespace or declared `static`, and a
constant at namespace scope, belong to the file, but the anonymous namespaces of two files
in one enclosing namespace are one namespace in a batch. A helper of one file would clash
with another's or, when the two are overloads, silently take the other file's calls (two
guest-text readers that stop at 1024 and 4096 bytes would have); a file's own `Out` would
hide the guest toolkit's from the headers a later file includes. So the batches are formed
from what each file declares and uses:

- Two files go to one batch only when neither keeps to itself a name that the other's code,
  or a header the other includes and it does not, uses in that namespace or one inside it,
  or names qualified by that namespace (`game::Scale` from qv::audio). A file's code is in
  each namespace it opens and in those around the classes whose members it defines
  (`Machine::Step`), where the member's lookup goes. A declaration is read past its
  attributes (`[[nodiscard]]`, `alignas(16)`); an operator function a file keeps is used by
  every file whose code holds its symbol. Nor may a header of one define a macro that the
  other's code or headers name. A file joins the first batch of its target (in the order of
  its sources) that has room and none such, else it opens one.
- A file with a using-directive at namespace scope (`using namespace group;` in an
  anonymous namespace), its own or a header's, is the last of its batch: the directive
  would change what the names of the files after it find.
- The registration objects that almost every file of the engine and the game names alike
  (`kRows`, `kExports`, RENAMED), which nothing refers to, are given a name of their own in
  the batch (`#define kRows kRows_3` before the file, `#undef` after); no header may use
  those names.

The files are read by a lexer, not a compiler: a name it misses makes two files collide in
the compiler, or, as overloads, pass unseen; QV_UNITY=OFF builds without batches. It
errs towards keeping files apart (an operator's symbol, a name also used as a member). A
call found only by its arguments' namespace (argument-dependent lookup) into another
namespace's internal function is not seen. Macros a file defines are its own to undefine
(cmake/check_unity_macros.py).

Usage:
  unity_batches.py form ROOT REQUEST: REQUEST lists one target a line, "TARGET<tab>SIZE<tab>
    BATCH_DIR<tab>FILE;FILE;..." (paths from ROOT), SIZE the most files a batch holds;
    writes each batch of more than one file to BATCH_DIR/N.cpp (only when its text
    changes), prints "TARGET<tab>SOURCE|SOURCE..." a target, the batches' files and the
    files compiled alone, and writes REQUEST.json, the batches made, for the check.
  unity_batches.py count BUILD: prints how many files BUILD's configure batched in how many
    units (a batch of one file is compiled alone, as a unit of its own), and the game's.
  unity_batches.py check ROOT BUILD: reads the batches BUILD's configure made and prints
    each pair of files in one batch that the sources now keep apart, each using-directive
    no longer last, each file of a batch no longer in the tree (renamed or removed), and
    each header that uses a renamed name; exits 1 when any (CMake forms the batches again
    when it runs).
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402  (beside this script)
from check_unity_macros import strip  # noqa: E402

TOKEN = re.compile(r"[A-Za-z_]\w*|::|\d[\w.']*|\S")
CLASS_KEYS = {"struct", "class", "union", "enum"}
SKIPPED_HEADS = {"static_assert", "extern", "friend", "template"}
# The names of registration objects, given one of their own per file in a batch.
RENAMED = ("kRows", "kExports")


def tokens(code):
    for number, line in enumerate(code, 1):
        for m in TOKEN.finditer(line):
            yield number, m.group(0)


def skip_template_head(words):
    """The words of a declaration after its `template <...>` heads (the lexer gives `>>` as
    two words)."""
    while words and words[0] == "template" and len(words) > 1 and words[1] == "<":
        depth = 0
        for k in range(1, len(words)):
            depth += {"<": 1, ">": -1}.get(words[k], 0)
            if depth <= 0:
                words = words[k + 1 :]
                break
        else:
            return []
    return words


def past_group(words, k, opening, closing):
    """The index past the bracketed group that opens at words[k], nested groups included."""
    depth = 0
    while k < len(words):
        depth += {opening: 1, closing: -1}.get(words[k], 0)
        k += 1
        if depth == 0:
            break
    return k


def without_attributes(words):
    """The words of a declaration without its attribute specifiers (`[[nodiscard]]`,
    `alignas(16)`, `__attribute__((...))`), which may stand before or among its specifiers."""
    out = []
    k = 0
    while k < len(words):
        if words[k] == "[" and k + 1 < len(words) and words[k + 1] == "[":
            k = past_group(words, k, "[", "]")
            continue
        if words[k] in ("alignas", "__attribute__") and k + 1 < len(words) and words[k + 1] == "(":
            k = past_group(words, k + 1, "(", ")")
            continue
        out.append(words[k])
        k += 1
    return out


# The operators a namespace-scope function may define, as the code spells their use; a file
# that keeps one to itself meets every file whose code has its symbol.
OPERATORS = ("<=>", "<<=", ">>=", "->*", "()", "[]", "<<", ">>", "<=", ">=", "==", "!=", "&&",
             "||", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "->", "+", "-",
             "*", "/", "%", "^", "&", "|", "~", "!", "=", "<", ">", ",")


def operator_name(words):
    """"operator==" for a declaration of a namespace-scope operator function, "" for one of
    another namespace's or a class's (`A::operator==`), None for a declaration of no
    operator."""
    if "operator" not in words:
        return None
    k = words.index("operator")
    if any(w in ("(", "=", "{", "[") for w in words[:k]):
        return None  # named in an initialiser or a parameter, not declared
    if k >= 1 and words[k - 1] == "::":
        return ""
    rest = words[k + 1 :]
    if rest[:2] == ["(", ")"]:
        return "operator()"
    end = rest.index("(") if "(" in rest else len(rest)
    symbol = "".join(rest[:end])
    if symbol in OPERATORS:
        return "operator" + symbol
    if symbol.startswith('""'):
        return symbol[2:]  # a literal operator, met where its suffix is
    return "operator " + " ".join(rest[:end]) if end else None


def declared_name(words):
    """The name a namespace-scope declaration introduces, its words given up to its body or
    end, or None (a definition of a member or of a name of another namespace, an assertion,
    a using-directive)."""
    words = without_attributes(skip_template_head(words))
    while words and words[0] in ("inline", "constexpr", "static", "const", "constinit"):
        words = words[1:]
    if not words or words[0] in SKIPPED_HEADS:
        return None
    if words[0] == "using":
        if len(words) > 2 and words[1] != "namespace" and words[2] == "=":
            return words[1]
        if len(words) > 1 and words[1] != "namespace":
            return words[-1] if words[-2] == "::" else None
        return None
    if words[0] == "typedef":
        idents = [w for w in words if w[0].isalpha() or w[0] == "_"]
        return idents[-1] if idents else None
    if words[0] in CLASS_KEYS:
        rest = words[1:]
        if rest and rest[0] in ("class", "struct"):
            rest = rest[1:]
        while rest and rest[0] == "[":
            rest = rest[rest.index("]") + 2 :] if "]" in rest else []
        if rest and re.match(r"[A-Za-z_]", rest[0]) and "(" not in rest:
            return rest[0]
    operator = operator_name(words)
    if operator is not None:
        return operator or None
    depth = 0
    for k, w in enumerate(words):
        if w in "<":
            depth += 1
        elif w == ">" and depth:
            depth -= 1
        elif depth == 0 and w in ("(", "=", "[", "{", ";"):
            if k == 0:
                return None
            name = words[k - 1]
            if w == "(" and k >= 2 and words[k - 2] == "operator":
                name = "operator" + name
            if k >= 2 and words[k - 2] == "::":
                return None
            return name if re.match(r"[A-Za-z_]\w*$", name) else None
    return None


def outside_parentheses(words):
    """The words of a declaration outside its parentheses (a default argument's `=`)."""
    depth = 0
    outside = []
    for w in words:
        if w == "(":
            depth += 1
        elif w == ")":
            depth -= 1
        elif depth == 0:
            outside.append(w)
    return outside


def internal(words):
    """Whether a namespace-scope declaration's name is the file's own whatever its
    namespace: declared static, or a const variable that is not inline or extern."""
    words = without_attributes(skip_template_head(words))
    head = []
    for w in words:
        if w in ("(", "=", "{", "[", ";"):
            break
        head.append(w)
    if "static" in head[:3]:
        return True
    is_function = bool(operator_name(words)) or "(" in words and (
        "=" not in words or words.index("(") < words.index("="))
    return (not is_function and ("const" in head or "constexpr" in head)
            and "inline" not in head and "extern" not in head)


def resolutions(enclosing, qualifier):
    """The namespaces a qualifier written in namespace enclosing may name: relative to it or
    to any namespace around it, or from the global one after a leading `::`."""
    if qualifier.startswith("::"):
        return {qualifier[2:]}
    parts = enclosing.split("::") if enclosing else []
    return {"::".join(parts[:k] + [qualifier]) for k in range(len(parts) + 1)}


def declarations(path, code):
    """(namespace, name, line, kept_to_itself) of each namespace-scope declaration, the
    lines of using-directives at namespace scope, the namespaces whose names the file's code
    finds unqualified (those it opens, and those of the classes and namespaces whose members
    it defines by a qualified name), and (namespace, name) of each qualified name it uses."""
    found = []
    directives = []
    opened = set()
    qualified = set()
    recent = []
    # Scopes: ("ns", name) for a named namespace, ("anon",), ("block",) for the rest.
    stack = []
    words = []
    first_line = 0
    pending_namespace = None
    brace_initialiser = 0

    def at_namespace_scope():
        return all(s[0] in ("ns", "anon", "extern") for s in stack)

    def enclosing():
        return "::".join(s[1] for s in stack if s[0] == "ns")

    def local():
        return any(s[0] == "anon" for s in stack)

    def finish(end_word):
        nonlocal words
        if words:
            name = declared_name(words + [end_word])
            statik = internal(words + [end_word])
            if words[0] == "using" and len(words) > 1 and words[1] == "namespace" and stack:
                directives.append((first_line, " ".join(words[2:])))
            elif name:
                found.append((enclosing(), name, first_line, local() or statik))
            elif end_word == "{":
                # A member defined as `Class::Method` finds the names around its class.
                qualifier = declarator_qualifier(without_attributes(skip_template_head(words)))
                if qualifier:
                    opened.update(resolutions(enclosing(), qualifier))
        words = []

    for number, word in tokens(code):
        if recent and recent[-1] == "::" and (word[0].isalpha() or word[0] == "_"):
            k = len(recent) - 1
            while k >= 2 and re.match(r"[A-Za-z_]", recent[k - 1]) and recent[k - 2] == "::":
                k -= 2
            parts = recent[k - 1 : -1] if k >= 1 and re.match(r"[A-Za-z_]", recent[k - 1]) else []
            if parts:
                lead = "::" if k >= 2 and recent[k - 2] == "::" else ""
                qualifier = lead + "".join(parts)
                qualified.update((ns, word) for ns in resolutions(enclosing(), qualifier))
            elif k == len(recent) - 1:
                qualified.add(("", word))  # ::name, of the global namespace
        recent.append(word)
        if len(recent) > 64:
            del recent[:-16]
        if stack and stack[-1][0] == "enum":
            # An unscoped enumeration's enumerators are names of the namespace around it.
            if word == "}":
                stack.pop()
            elif word == ",":
                stack[-1] = ("enum", True)
            elif stack[-1][1] and re.match(r"[A-Za-z_]", word):
                found.append((enclosing(), word, number, local()))
                stack[-1] = ("enum", False)
            continue
        if pending_namespace is not None:
            if word == "{":
                parts = [p for p in pending_namespace if p not in ("::", "inline")]
                if parts:
                    stack.append(("ns", "::".join(parts)))
                    opened.add(enclosing())
                else:
                    stack.append(("anon",))
                pending_namespace = None
            elif word in ("=", ";"):
                # A namespace alias is a name of its namespace.
                if word == "=" and pending_namespace and at_namespace_scope():
                    found.append((enclosing(), pending_namespace[-1], number, local()))
                pending_namespace = None
                words = ["namespace"] if word == "=" else []
            else:
                pending_namespace.append(word)
            continue
        if word == "namespace" and at_namespace_scope() and not words:
            pending_namespace = []
            continue
        if word == "namespace" and words == ["inline"]:
            words = []
            pending_namespace = []
            continue
        if word == "{":
            if at_namespace_scope():
                if words and words[0] == "extern" and set(words[1:]) == {'"'}:
                    words = []
                    stack.append(("extern", ""))
                    continue
                if words and words[0] != "namespace":
                    statement = without_attributes(skip_template_head(words)) or ["?"]
                    initialiser = not operator_name(statement) and (
                        "=" in outside_parentheses(statement) or (
                            "(" not in statement and statement[0] not in CLASS_KEYS))
                    if initialiser:
                        brace_initialiser += 1
                        words.append("{")
                        stack.append(("block",))
                        continue
                    unscoped_enum = statement[0] == "enum" and statement[1:2] not in (
                        ["class"], ["struct"])
                    finish("{")
                    # The body's `}` may be followed by declarators of a class: dropped.
                    if unscoped_enum:
                        stack.append(("enum", True))
                        continue
                words = []
            stack.append(("block",))
            continue
        if word == "}":
            if not stack:
                continue
            stack.pop()
            if brace_initialiser and at_namespace_scope():
                brace_initialiser -= 1
                words.append("}")
            continue
        if not at_namespace_scope():
            continue
        if word == ";":
            if words and words[0] != "namespace":
                finish(";")
            words = []
            continue
        if not words:
            first_line = number
        words.append(word)
    opened.update(ns for ns, _, _, _ in found)
    return found, directives, opened, qualified


def declarator_qualifier(words):
    """"A::B" of a declaration whose declarator is `A::B::name`, else ""."""
    j = None
    if operator_name(words) is not None:
        j = words.index("operator")
    depth = 0
    for k, w in enumerate(words if j is None else []):
        if w == "<":
            depth += 1
        elif w == ">" and depth:
            depth -= 1
        elif depth == 0 and w in ("(", "=", "{", ";"):
            j = k - 2 if k >= 2 and words[k - 2] == "~" else k - 1
            break
    parts = []
    while j is not None and j >= 2 and words[j - 1] == "::" and re.match(r"[A-Za-z_]",
                                                                         words[j - 2]):
        parts.insert(0, words[j - 2])
        j -= 2
    return "::".join(parts)




INCLUDE = re.compile(r'#\s*include\s+"([^"]+)"')
DEFINE = re.compile(r"#\s*define\s+(\w+)")
UNDEF = re.compile(r"#\s*undef\s+(\w+)")


def defined_macros(directives):
    """The macros a header leaves defined for the code after it."""
    defined = set()
    for _, d in directives:
        for pattern, change in ((DEFINE, defined.add), (UNDEF, defined.discard)):
            m = pattern.match(d)
            if m:
                change(m.group(1))
    return defined


class Tree:
    """The sources of a checkout as the batches see them: what each file declares, and the
    headers of the checkout it includes, directly or through others."""

    def __init__(self, root):
        self.root = root
        self.files = {}
        self.closures = {}

    def read(self, path):
        if path not in self.files:
            try:
                with open(os.path.join(self.root, path), encoding="utf-8") as f:
                    text = f.read()
                code, directives = strip(text)
                # strip() blanks the strings, an include's path among them.
                raw = text.split("\n")
                directives = [(n, raw[n - 1].strip()) for n, _ in directives]
            except OSError:
                self.files[path] = None
                return None
            found, using, opened, qualified = declarations(path, code)
            includes = [m.group(1) for _, d in directives for m in [INCLUDE.match(d)] if m]
            words = [w for _, w in tokens(code)]
            # A name after `.` or `->` is a member's, which no namespace-scope name can take.
            mentions = {w for k, w in enumerate(words) if (w[0].isalpha() or w[0] == "_") and not (
                words[k - 1 : k] == ["."] or words[k - 2 : k] == ["-", ">"])}
            # A literal operator is met at its suffix, an operator function at its symbol.
            mentions |= {w[w.index("_", 1) :] for w in words
                         if w[0].isdigit() and "_" in w}
            text = "\n".join(code)
            mentions |= {"operator" + o for o in OPERATORS if o.replace("()", "(").replace(
                "[]", "[") in text}
            # What the directives test and expand (`#if NAME`), an include's path aside.
            mentions |= {w for _, d in directives if not INCLUDE.match(d)
                         for w in re.findall(r"[A-Za-z_]\w*", d)}
            self.files[path] = {
                "mentions": mentions,
                "opened": opened,
                "qualified": qualified,
                "kept": {(ns, name) for ns, name, _, local in found if local},
                "directive": bool(using),
                "macros": defined_macros(directives) if not path.endswith(".cpp") else set(),
                "includes": [i for i in includes if os.path.exists(os.path.join(self.root, i))],
            }
        return self.files[path]

    def ends_batch(self, path):
        """Whether a file's using-directive at namespace scope, or one of a header it
        includes, would change what the names of the files after it find."""
        return any(self.read(p)["directive"] for p in [path, *self.headers(path)]
                   if self.read(p))

    def headers(self, path):
        """The checkout's headers a file includes, directly or not."""
        if path not in self.closures:
            self.closures[path] = set()
            found = set()
            for header in (self.read(path) or {"includes": []})["includes"]:
                found.add(header)
                found |= self.headers(header)
            self.closures[path] = found
        return self.closures[path]

    def apart(self, a, b):
        """The names that keep two files out of one batch, as "namespace::name" strings: a
        name one keeps to itself that the other's code, or a header the other includes and
        the one does not, uses in that namespace or one inside it. There the one's name
        would hide what the other means by it, or be found beside it."""
        clash = set()
        for one, other in ((a, b), (b, a)):
            mine = self.read(one)
            readers = [r for r in [self.read(other)] + [
                self.read(h) for h in self.headers(other) - self.headers(one)] if r]
            for ns, name in mine["kept"]:
                if name in RENAMED:
                    continue
                if any(name in r["mentions"] and any(within(o, ns) for o in r["opened"]) or
                       (ns, name) in r["qualified"] for r in readers):
                    clash.add(f"{ns}::{name}" if ns else name)
            # A macro a header of the one defines reaches what the other reads after it.
            for header in self.headers(one) - self.headers(other):
                for name in (self.read(header) or {"macros": set()})["macros"]:
                    if any(name in r["mentions"] for r in readers):
                        clash.add(f"macro {name} of {header}")
        return sorted(clash)


def within(inner, outer):
    """Whether namespace inner is outer or lies inside it ("" is the global namespace)."""
    return inner == outer or not outer or inner.startswith(outer + "::")


def form(files, tree, size):
    """The batches of one target's files, in order: lists of files."""
    batches = []
    for path in files:
        for batch in batches:
            if not batch["closed"] and len(batch["files"]) < size and not any(
                    tree.apart(path, other) for other in batch["files"]):
                break
        else:
            batch = {"files": [], "closed": False}
            batches.append(batch)
        batch["files"].append(path)
        if tree.ends_batch(path):
            batch["closed"] = True
    return [b["files"] for b in batches]


def batch_text(target, files, tree):
    text = f"// One unity batch of {target}, made by the build (cmake/unity_batches.py).\n"
    for index, path in enumerate(files):
        renamed = sorted({name for _, name in tree.read(path)["kept"] if name in RENAMED})
        text += "".join(f"#define {name} {name}_{index}\n" for name in renamed)
        text += f'#include "{path}"\n'
        text += "".join(f"#undef {name}\n" for name in renamed)
    return text


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def form_all(root, request):
    tree = Tree(root)
    made = {}
    with open(request, encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    for target, size, batch_dir, joined in lines:
        files = [p for p in joined.split(";") if p]
        sources = []
        batches = form(files, tree, int(size))
        for index, batch in enumerate(batches):
            if len(batch) == 1:
                sources.append(os.path.join(root, batch[0]))
                continue
            path = os.path.join(batch_dir, f"{index}.cpp")
            write_if_changed(path, batch_text(target, batch, tree))
            sources.append(path)
        made[target] = batches
        print(f"{target}\t{'|'.join(sources)}")
    with open(request + ".json", "w", encoding="utf-8") as f:
        json.dump(made, f, indent=0)


def header_uses(root):
    """The headers of the tree that use a renamed name, as "file:line: ..." faults."""
    faults = []
    for path in check_layers.sources(root):
        if not path.endswith(".h"):
            continue
        with open(os.path.join(root, path), encoding="utf-8") as f:
            code, _ = strip(f.read())
        for number, word in tokens(code):
            if word in RENAMED:
                faults.append(f"{path}:{number}: {word} is a name the unity batches give each "
                              f"file's own registration object; a header may not use it")
    return faults


def check_built(root, build):
    faults = header_uses(root)
    manifest = os.path.join(build, "unity_batches.txt.json")
    if not os.path.exists(manifest):
        return faults
    with open(manifest, encoding="utf-8") as f:
        made = json.load(f)
    tree = Tree(root)
    for target, batches in sorted(made.items()):
        for batch in batches:
            gone = [p for p in batch if not os.path.exists(os.path.join(root, p))]
            for path in gone:
                faults.append(f"{path}: in a batch of {target}, but no longer in the tree "
                              f"(renamed or removed; run cmake to form the batches again)")
            if gone:
                continue
            for i, a in enumerate(batch):
                if tree.ends_batch(a) and i + 1 < len(batch):
                    faults.append(f"{a}: a using-directive at namespace scope, but "
                                  f"{batch[i + 1]} follows it in a batch of {target}")
                for b in batch[i + 1 :]:
                    names = tree.apart(a, b)
                    if names:
                        faults.append(f"{a} and {b} share a batch of {target} but keep "
                                      f"{', '.join(names)} apart (run cmake to form the "
                                      f"batches again)")
    return faults


def count_built(build):
    """The files BUILD's configure batched and the units they make, all and the game's."""
    with open(os.path.join(build, "unity_batches.txt.json"), encoding="utf-8") as f:
        made = json.load(f)
    batches = [b for target in made.values() for b in target]
    game = [b for b in batches if b[0].startswith("game/")]
    return (f"{sum(map(len, batches))} files of the libraries and test support in "
            f"{len(batches)} units ({sum(map(len, game))} of the game's in {len(game)})")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "count":
        print(count_built(sys.argv[2]))
        sys.exit(0)
    if len(sys.argv) == 4 and sys.argv[1] == "form":
        form_all(sys.argv[2], sys.argv[3])
        sys.exit(0)
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        found = check_built(sys.argv[2], sys.argv[3])
        for fault in found:
            print(fault)
        sys.exit(1 if found else 0)
    print(__doc__, file=sys.stderr)
    sys.exit(2)
