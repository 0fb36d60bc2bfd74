#include "engine/core/file_functions.h"

namespace qv::game {

Guest<FileFunctions> FileFunctionsGet() {
  return {kFileFunctions};
}

u32 FileFunctionsOpen(Env& g) {
  const FileFunctions files = EngineFiles(g);
  files.exists() = {SymbolAddress("game::FileExists")};
  files.open() = {SymbolAddress("game::CrtFopen")};
  files.close() = {SymbolAddress("game::CrtFclose")};
  files.read() = {SymbolAddress("game::CrtFread")};
  files.write() = {SymbolAddress("game::CrtFwrite")};
  files.read_line() = {SymbolAddress("game::CrtFgets")};
  files.write_string() = {SymbolAddress("game::CrtFputs")};
  files.end_test() = {SymbolAddress("game::CrtFeof")};
  files.seek() = {SymbolAddress("game::CrtFseek")};
  files.flush() = {SymbolAddress("game::CrtFflush")};
  files.position() = {SymbolAddress("game::CrtFtell")};
  return 1;
}

void FileFunctionsClose() {}

u32 FileExists(Env& g, u32 path) {
  const FileFunctions files = EngineFiles(g);
  const u32 handle = g.Call(files.open(), path, kFileExistsMode);
  if (handle == 0) return 0;
  g.Call(files.close(), handle);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FileFunctionsGet),
    QV_SYMBOL_ROW(Cdecl, game::FileFunctionsOpen),
    QV_SYMBOL_ROW(Cdecl, game::FileFunctionsClose),
    QV_SYMBOL_ROW(Cdecl, game::FileExists),
};

}  // namespace
}  // namespace qv::game
