/*
 * Fills the engine's file-function table with the addresses of the C runtime functions and tests
 * for files through that same table. Replacing the open or close word therefore also changes what
 * FileExists does.
 */
#include "engine/core/file_functions.h"

#include "symbols/engine/core.h"
#include "symbols/image.h"

namespace qv::game {

Guest<FileFunctions> FileFunctionsGet() {
  return {kFileFunctions};
}

u32 FileFunctionsOpen(Env& g) {
  const FileFunctions files = EngineFiles(g);
  files.exists() = {sym::game::FileExists.address};
  files.open() = {sym::game::CrtFopen.address};
  files.close() = {sym::game::CrtFclose.address};
  files.read() = {sym::game::CrtFread.address};
  files.write() = {sym::game::CrtFwrite.address};
  files.read_line() = {sym::game::CrtFgets.address};
  files.write_string() = {sym::game::CrtFputs.address};
  files.end_test() = {sym::game::CrtFeof.address};
  files.seek() = {sym::game::CrtFseek.address};
  files.flush() = {sym::game::CrtFflush.address};
  files.position() = {sym::game::CrtFtell.address};
  return 1;
}

// Leaves the table as it is, so its words stay callable after closing.
void FileFunctionsClose() {}

u32 FileExists(Env& g, u32 path) {
  const FileFunctions files = EngineFiles(g);
  const u32 handle = g.Call(files.open(), path, kFileExistsMode);
  // A zero handle means the open failed, so there is nothing to close; any other handle must be
  // closed here because the caller receives only 0 or 1.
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
