#!/usr/bin/env python3
"""The batch former and its check on a planted tree. Two files that each keep a guest-text
reader of one name to themselves (one stops at 1024 bytes, one at 4096) go to different
batches, and so do a file's static helper or constant and another file's function of the
same name, and a file's own type and a file that includes a header declaring that name in the
namespace around it; files whose helpers live in other namespaces share one; a file with a
using-directive ends its batch; the registration objects every file names `kRows` are given
a name each. The check then names a batch, made before a file changed, that now holds two
files kept apart, a file of a batch that is gone, and a header that uses a renamed name.

Then a small tree for each form the lexer must not miss, with the batches it must give: a
file of member definitions or of qualified calls, whose lookups reach a namespace it
declares nothing in; declarations behind attributes and `alignas`; operators kept to a file;
a template head closed by `>>`; a header's macro and its using-directive.

Usage: unity_batches_test.py FORMER."""

import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402  (beside this script)

READER = """\
#include "game/common/guest_text.h"
namespace qv::game {{
namespace {{
u32 ReadText(Env& g, u32 at{extra}) {{ return GuestStrnlen(g, at, {limit}); }}
const dispatch::RegisterRows kRows{{QV_SYMBOL_ROW(Cdecl, game::{row})}};
}}  // namespace
}}  // namespace qv::game
"""
FILES = {
    "game/CMakeLists.txt": "",
    "game/a_reader.cpp": READER.format(extra="", limit=1024, row="A"),
    "game/b_reader.cpp": READER.format(extra=", u32 limit", limit="limit + 4096", row="B"),
    "game/c_other.cpp": "namespace qv::audio {\nnamespace {\nu32 ReadText() { return 0; }\n}\n}\n",
    "game/d_group.cpp": "namespace qv::game {\nnamespace {\nusing namespace group;\n}\n}\n",
    "game/e_static.cpp": "namespace qv::game {\nstatic u32 Limit(u32 x) { return x; }\n}\n",
    "game/f_limit.cpp": "namespace qv::game {\nu32 Limit(u32 x, u32 y) { return x + y; }\n}\n",
    "game/g_const.cpp": "namespace qv::game {\nconstexpr u32 kLimit = 4;\n}\n",
    "game/h_const.cpp": "namespace qv::game {\nu32 kLimit(u32 x);\n}\n",
    "game/i_plain.cpp": "namespace qv::game {\nu32 Plain() { return 1; }\n}\n",
    "game/j_out.cpp": "namespace qv::game {\nnamespace {\nstruct Out {};\n}\n}\n",
    "game/k_uses.cpp": '#include "game/out.h"\nnamespace qv::game {\nvoid F(Out<u32> x);\n}\n',
    "game/out.h": "#pragma once\nnamespace qv {\ntemplate <typename T>\nstruct Out {};\n}\n",
    "game/rows.h": "#pragma once\nnamespace qv::game {\n// kRows in a comment is no use\n}\n",
    "game/menu.h": "#pragma once\nstruct Menu {\n  static constexpr int kRows = 3;\n};\n",
}
ORDER = ["game/a_reader.cpp", "game/b_reader.cpp", "game/c_other.cpp", "game/d_group.cpp",
         "game/e_static.cpp", "game/f_limit.cpp", "game/g_const.cpp", "game/h_const.cpp",
         "game/i_plain.cpp", "game/j_out.cpp", "game/k_uses.cpp"]
BATCHES = [
    ["game/a_reader.cpp", "game/c_other.cpp", "game/d_group.cpp"],
    ["game/b_reader.cpp", "game/e_static.cpp", "game/g_const.cpp", "game/i_plain.cpp"],
    ["game/f_limit.cpp", "game/h_const.cpp", "game/j_out.cpp"],
    ["game/k_uses.cpp"],
]
CHECK = {
    "game/menu.h:3: kRows is a name the unity batches give each file's own registration "
    "object; a header may not use it",
    "game/a_reader.cpp and game/b_reader.cpp share a batch of game but keep "
    "qv::game::ReadText apart (run cmake to form the batches again)",
    "game/gone.cpp: in a batch of game, but no longer in the tree (renamed or removed; run "
    "cmake to form the batches again)",
}

# The internal overload takes a call whose own candidate needs a conversion.
MACHINE = {
    "game/machine.h": "#pragma once\nnamespace qv::game {\nstruct Machine {\n  u32 Step();\n};\n"
                      "u32 Scale(u64 x);\n}\n",
    "game/m_helper.cpp": '#include "game/machine.h"\nnamespace qv::game {\nnamespace {\n'
                         "u32 Scale(u32 x) { return x; }\n}\n"
                         "u32 Helped() { return Scale(1u); }\n}\n",
}
# (what, planted files, their order, the batches they must give)
CASES = [
    ("member definitions find the names around their class", {
        **MACHINE,
        "game/m_steps.cpp": '#include "game/machine.h"\nnamespace qv::game {\n'
                            "u32 Machine::Step() { return Scale(2u); }\n}\n",
        "game/m_global.cpp": '#include "game/machine.h"\n'
                             "u32 qv::game::Machine::Step() { return Scale(2u); }\n",
    }, [["game/m_helper.cpp"], ["game/m_steps.cpp", "game/m_global.cpp"]]),
    ("a qualified call reaches a namespace its file does not open", {
        **MACHINE,
        "game/q_user.cpp": '#include "game/machine.h"\nnamespace qv::audio {\n'
                           "u32 Use() { return game::Scale(2u); }\n}\n",
    }, [["game/m_helper.cpp"], ["game/q_user.cpp"]]),
    ("a declaration behind [[nodiscard]]", {
        "game/n_attr.cpp": "namespace qv::game {\nnamespace {\n"
                           "[[nodiscard]] u32 Clamp(u32 x) { return x; }\n}\n}\n",
        "game/n_clamp.cpp": "namespace qv::game {\nu32 Clamp(u32 x, u32 y) { return y; }\n}\n",
    }, [["game/n_attr.cpp"], ["game/n_clamp.cpp"]]),
    ("a static declaration behind [[maybe_unused]]", {
        "game/n_unused.cpp": "namespace qv::game {\n"
                             "[[maybe_unused]] static u32 Twice(u32 x) { return 2 * x; }\n}\n",
        "game/n_twice.cpp": "namespace qv::game {\nu32 Twice(u64 x) { return x; }\n}\n",
    }, [["game/n_unused.cpp"], ["game/n_twice.cpp"]]),
    ("a constant behind alignas", {
        "game/n_align.cpp": "namespace qv::game {\n"
                            "alignas(16) const u32 kMask[4] = {1, 2, 3, 4};\n}\n",
        "game/n_mask.cpp": "namespace qv::game {\nu32 kMask(u32 x);\n}\n",
    }, [["game/n_align.cpp"], ["game/n_mask.cpp"]]),
    ("an operator== kept to a file", {
        "game/o_equal.cpp": "namespace qv::game {\nnamespace {\n"
                            "bool operator==(const Span& a, const Span& b) { return true; }\n"
                            "}\n}\n",
        "game/o_same.cpp": "namespace qv::game {\n"
                           "bool Same(const Span& a, const Span& b) { return a == b; }\n}\n",
    }, [["game/o_equal.cpp"], ["game/o_same.cpp"]]),
    ("an operator< kept to a file", {
        "game/o_less.cpp": "namespace qv::game {\nnamespace {\n"
                           "bool operator<(const Span& a, const Span& b) { return true; }\n}\n}\n",
        "game/o_sort.cpp": "namespace qv::game {\n"
                           "bool First(const Span& a, const Span& b) { return a < b; }\n}\n",
    }, [["game/o_less.cpp"], ["game/o_sort.cpp"]]),
    ("a template head closed by >>", {
        "game/t_wrap.cpp": "namespace qv::game {\nnamespace {\n"
                           "template <typename T = Box<Box<u32>>>\n"
                           "u32 Wrap(T x) { return 0; }\n}\n}\n",
        "game/t_wraps.cpp": "namespace qv::game {\nu32 Wrap(u32 x, u32 y) { return Wrap(x); }\n}\n",
    }, [["game/t_wrap.cpp"], ["game/t_wraps.cpp"]]),
    ("a header's macro", {
        "game/p_limit.h": "#pragma once\n#define LIMIT 4096\n",
        "game/p_reader.cpp": '#include "game/p_limit.h"\nnamespace qv::game {\n'
                             "u32 Read() { return LIMIT; }\n}\n",
        "game/p_cap.cpp": "namespace qv::game {\nu32 Cap(u32 LIMIT) { return LIMIT; }\n}\n",
    }, [["game/p_reader.cpp"], ["game/p_cap.cpp"]]),
    ("a header's using-directive", {
        "game/r_group.h": "#pragma once\nnamespace qv::game {\nusing namespace group;\n}\n",
        "game/r_user.cpp": '#include "game/r_group.h"\nnamespace qv::game {\nu32 Use();\n}\n',
        "game/r_after.cpp": "namespace qv::game {\nu32 After();\n}\n",
    }, [["game/r_user.cpp"], ["game/r_after.cpp"]]),
]


def fail(text):
    print(text)
    return 1


def formed(former, root, order, size):
    """The batches the former makes of the planted files in order, or a failure text."""
    build = os.path.join(root, "build")
    os.makedirs(build, exist_ok=True)
    request = os.path.join(build, "unity_batches.txt")
    with open(request, "w", encoding="utf-8") as f:
        f.write(f"game\t{size}\t{build}/game_unity\t{';'.join(order)}\n")
    run = subprocess.run([sys.executable, former, "form", root, request],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return f"form: exit {run.returncode}: {run.stderr}"
    with open(request + ".json", encoding="utf-8") as f:
        return json.load(f)["game"]


def cases(former):
    failed = 0
    for what, files, batches in CASES:
        with tempfile.TemporaryDirectory() as root:
            check_layers.plant(root, {"game/CMakeLists.txt": "", **files})
            made = formed(former, root, [f for b in batches for f in b], 8)
            if made != batches:
                failed = fail(f"{what}: batches {made}, expected {batches}")
    return failed


def main(argv):
    former = argv[1]
    if cases(former):
        return 1
    with tempfile.TemporaryDirectory() as root:
        check_layers.plant(root, FILES)
        build = os.path.join(root, "build")
        os.makedirs(build)
        request = os.path.join(build, "unity_batches.txt")
        with open(request, "w", encoding="utf-8") as f:
            f.write(f"game\t4\t{build}/game_unity\t{';'.join(ORDER)}\n")
        run = subprocess.run([sys.executable, former, "form", root, request],
                             capture_output=True, text=True)
        if run.returncode != 0:
            return fail(f"form: exit {run.returncode}: {run.stderr}")
        with open(request + ".json", encoding="utf-8") as f:
            made = json.load(f)["game"]
        if made != BATCHES:
            return fail(f"batches {made}, expected {BATCHES}")
        sources = run.stdout.strip().split("\t")[1].split("|")
        if sources != [f"{build}/game_unity/{n}.cpp" for n in range(3)] + [f"{root}/game/k_uses.cpp"]:
            return fail(f"sources {sources}")
        with open(f"{build}/game_unity/1.cpp", encoding="utf-8") as f:
            text = f.read()
        if ('#define kRows kRows_0\n#include "game/b_reader.cpp"\n#undef kRows\n'
                '#include "game/e_static.cpp"\n') not in text:
            return fail(f"batch 1 reads:\n{text}")
        # A batch made before b_reader.cpp took a reader of the same name as a_reader.cpp's.
        with open(request + ".json", "w", encoding="utf-8") as f:
            json.dump({"game": [["game/a_reader.cpp", "game/b_reader.cpp"],
                                ["game/gone.cpp", "game/i_plain.cpp"]]}, f)
        run = subprocess.run([sys.executable, former, "check", root, build],
                             capture_output=True, text=True)
        found = set(run.stdout.splitlines())
        if run.returncode != 1 or found != CHECK:
            return fail(f"check: exit {run.returncode}; missed: {sorted(CHECK - found)}; "
                        f"unexpected: {sorted(found - CHECK)}; {run.stderr}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
