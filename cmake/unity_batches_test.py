#!/usr/bin/env python3
"""The batch former and its check on a planted tree. Two files that each keep a guest-text
reader of one name to themselves (one stops at 1024 bytes, one at 4096) go to different
batches, and so do a file's static helper or constant and another file's function of the
same name, and a file's own type and a file that includes a header declaring that name in the
namespace around it; files whose helpers live in other namespaces share one; a file with a
using-directive ends its batch; the registration objects every file names `kRows` are given
a name each. The check then names a batch, made before a file changed, that now holds two
files kept apart, and a header that uses a renamed name.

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
}


def fail(text):
    print(text)
    return 1


def main(argv):
    former = argv[1]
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
            json.dump({"game": [["game/a_reader.cpp", "game/b_reader.cpp"]]}, f)
        run = subprocess.run([sys.executable, former, "check", root, build],
                             capture_output=True, text=True)
        found = set(run.stdout.splitlines())
        if run.returncode != 1 or found != CHECK:
            return fail(f"check: exit {run.returncode}; missed: {sorted(CHECK - found)}; "
                        f"unexpected: {sorted(found - CHECK)}; {run.stderr}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
