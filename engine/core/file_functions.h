#pragma once
// The engine's file-function table: eleven function words in the engine globals through
// which every file stream and every existence test of the engine goes. Engine
// initialisation fills it with the C runtime's file functions; the game may replace any of
// them after that.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct FileFunctions : GuestRecord<44> {
  auto exists() const { return Field<GuestFn<u32(u32)>, 0x00>(); }     // (path)
  auto open() const { return Field<GuestFn<u32(u32, u32)>, 0x04>(); }  // (path, mode)
  auto close() const { return Field<GuestFn<s32(u32)>, 0x08>(); }      // (handle)
  auto read() const { return Field<GuestFn<u32(u32, u32, u32, u32)>, 0x0C>(); }
  auto write() const { return Field<GuestFn<u32(u32, u32, u32, u32)>, 0x10>(); }
  auto read_line() const { return Field<GuestFn<u32(u32, u32, u32)>, 0x14>(); }
  auto write_string() const { return Field<GuestFn<s32(u32, u32)>, 0x18>(); }
  auto end_test() const { return Field<GuestFn<s32(u32)>, 0x1C>(); }        // (handle)
  auto seek() const { return Field<GuestFn<s32(u32, s32, u32)>, 0x20>(); }  // 0 on success
  auto flush() const { return Field<GuestFn<s32(u32)>, 0x24>(); }
  auto position() const { return Field<GuestFn<s32(u32)>, 0x28>(); }  // -1 for a bad handle
};

inline FileFunctions EngineFiles(const Env& g) {
  return g[Guest<FileFunctions>{kFileFunctions}];
}

// fseek's origin for an offset from the current position.
constexpr u32 kSeekFromCurrent = 1;

Guest<FileFunctions> FileFunctionsGet();
u32 FileFunctionsOpen(Env& g);
void FileFunctionsClose();
// TRUE when the table's open takes the path in the image's read mode; the handle is
// closed through the table at once.
u32 FileExists(Env& g, u32 path);

}  // namespace qv::game
