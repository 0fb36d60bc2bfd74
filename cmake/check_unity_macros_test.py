#!/usr/bin/env python3
"""The macro checker on a planted tree: files that undefine what they define, or put a
header's macro aside between push_macro and pop_macro, pass; a test file and a library file
that leave a macro defined fail, and so do one that undefines a header's macro bare and one
that pushes without popping, each named with its file and line. The benchmarks, compiled
file by file, are not looked at.

Usage: check_unity_macros_test.py CHECKER."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402  (beside this script)

FILES = {
    "runtime/kept_test.cpp": "#define EXPECT_FAULT(s) s\nint x;\n#undef EXPECT_FAULT\n",
    "runtime/leak_test.cpp": "#include <x.h>\n// #define NOT_A_MACRO\n#define EXPECT_FAULT(s) \\\n  s\n",
    "audio/wide.cpp": "#if defined(__x86_64__)\n#define QV_AVX2 __attribute__((target(\"avx2\")))\n#endif\n",
    "symbols/table.cpp": (
        '#pragma push_macro("QV_FN")\n#undef QV_FN\n#define QV_FN(n) n\n#include "rows.def"\n'
        '#pragma pop_macro("QV_FN")\n'),
    "platform/bare.cpp": "#include <windows.h>\n#undef CreateWindow\n",
    "platform/pushed.cpp": '#pragma push_macro("CreateWindow")\n#undef CreateWindow\n',
    "bench/game_bench.cpp": "#define QV_ENTRY(x) x\n",
}
EXPECTED = {
    "runtime/leak_test.cpp:3: macro EXPECT_FAULT is not undefined before the file ends",
    "audio/wide.cpp:2: macro QV_AVX2 is not undefined before the file ends",
    "platform/bare.cpp:2: undefines macro CreateWindow, which it did not define, outside "
    "push_macro and pop_macro",
    "platform/pushed.cpp:1: macro CreateWindow is pushed and not popped",
}


if __name__ == "__main__":
    sys.exit(check_layers.planted_check_main(sys.argv, FILES, EXPECTED))
