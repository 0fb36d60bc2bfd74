#!/usr/bin/env python3
"""Checks that the typed constants of the symbol table refuse what they must.

Usage: check_calls.py COMPILER ROOT. Compiles small sources against the tree: a right call
and a right row must compile; a call with the wrong arguments or a float for a word, a row whose function is not of
its row's signature, a name without a row and a tail row at an entry without one must not, each with the function's name in the
compiler's message. So for a test's fake installed as a function word (engine/testing/fake.h): stored in a word of its
shape it compiles; in one of another convention, other stack words or another result kind, or as a bare word, it does
not. Exits with 1 and a line for each case that went otherwise.
"""

import os
import subprocess
import sys
import tempfile

HEAD = """
#include "runtime/guest.h"
#include "symbols/engine/core.h"
#include "symbols/game/shell.h"
namespace qv::game {
"""

# A fake installed as a function word, as the image fixture's InstallFake(Cdecl<F>) gives it.
FAKE_WORD_HEAD = """
#include "engine/testing/fake.h"
#include "engine/worlds/memory_functions.h"
namespace qv::game {
template <class Adapter>
testing::FakeWord<Adapter> Installed(const Adapter&) { return {0x1000}; }
u32 Answer(Env& g, u32 pool);
"""

CASES = [
    ("a right call and a right row", True, "ErrorSet", """
u32 ErrorSet(Env& g, u32 error);
u32 Caller(Env& g) { return g.Call(sym::game::ErrorSet, 0u); }
const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Cdecl, game::ErrorSet)};
"""),
    ("a call with a word too many", False, "ErrorSet", """
u32 Caller(Env& g) { return g.Call(sym::game::ErrorSet, 0u, 1u); }
"""),
    ("a call that gives a float for a word", False, None, """
u32 Caller(Env& g) { return g.Call(sym::game::ErrorSet, 1.0f); }
"""),
    ("a call that takes a result the function does not give", False, None, """
u32 Caller(Env& g) { return g.Call(sym::game::PoolHookGiveBackAllocated, 0u, 1u); }
"""),
    ("a row whose function takes another word", False, "ErrorSet", """
u32 ErrorSet(Env& g, u32 error, u32 more);
const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Cdecl, game::ErrorSet)};
"""),
    ("a row whose function gives a float", False, "ErrorGet", """
f32 ErrorGet(Env& g, u32 error);
const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Cdecl, game::ErrorGet)};
"""),
    ("a row of a name the table does not hold", False, "Unheard", """
u32 Unheard(Env& g);
const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Cdecl, game::Unheard)};
"""),
    ("a right tail row", True, "EmptyRoutineTail", """
template <u32 Entry>
void EmptyRoutineTail(X86Context&, uint8_t*) {}
const dispatch::RegisterRows kRows{QV_TAIL_ROW(game::EmptyRoutineTail<0x20021>)};
"""),
    ("a tail row at an entry without a row", False, "EmptyRoutineTail", """
template <u32 Entry>
void EmptyRoutineTail(X86Context&, uint8_t*) {}
const dispatch::RegisterRows kRows{QV_TAIL_ROW(game::EmptyRoutineTail<0x20022>)};
"""),
    ("a fake stored in a function word of its shape", True, None, """
void Store(Env& g) {
  EngineMemory(g).pool_allocate() = Installed(Cdecl<Answer>);
  const GuestFn<u32(u32)> word = Installed(Cdecl<Answer>);
  (void)Installed(Stdcall<Answer>).As<GuestFn<u32(u32), Convention::kStdcall>>();
}
""", FAKE_WORD_HEAD),
    ("a fake stored in a function word that gives nothing", False, "another shape than the function word", """
void Store(Env& g) { EngineMemory(g).free() = Installed(Cdecl<Answer>); }
""", FAKE_WORD_HEAD),
    ("a fake stored in a function word of other stack words", False, "another shape than the function word",
     """
void Store(Env& g) { EngineMemory(g).pool_free() = Installed(Cdecl<Answer>); }
""", FAKE_WORD_HEAD),
    ("a fake stored in a function word of another convention", False, "another shape than the function word",
     """
const GuestFn<u32(u32), Convention::kStdcall> word = Installed(Cdecl<Answer>);
""", FAKE_WORD_HEAD),
    ("a fake taken as a function word that gives a float", False, "another shape than the function word",
     """
const auto word = Installed(Cdecl<Answer>).As<GuestFn<f32(u32)>>();
""", FAKE_WORD_HEAD),
    ("a fake stored as a bare word", False, None, """
const u32 word = Installed(Cdecl<Answer>);
""", FAKE_WORD_HEAD),
]


def main():
    compiler, root = sys.argv[1], sys.argv[2]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for what, compiles, name, body, *head in CASES:
            source = os.path.join(folder, "case.cpp")
            with open(source, "w", encoding="utf-8") as out:
                out.write((head[0] if head else HEAD) + body + "}  // namespace qv::game\n")
            run = subprocess.run([compiler, "-std=c++20", "-fsyntax-only", "-fno-diagnostics-show-caret", "-I", root,
                                  source],
                                 capture_output=True, text=True)
            if compiles and run.returncode != 0:
                print(f"{what}: does not compile:\n{run.stderr}")
                failures += 1
            elif not compiles and run.returncode == 0:
                print(f"{what}: compiles")
                failures += 1
            elif not compiles and name is not None and name not in run.stderr:
                print(f"{what}: the message does not name {name}:\n{run.stderr}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
