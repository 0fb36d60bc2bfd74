#pragma once
// Streams: the one record through which every engine object is saved and loaded, over a
// file the game names, a file handle the game holds, a block of memory, or four callbacks
// of the game's. The records come from the stream module's pool (engine-globals plugin
// 0x404) or from the caller's memory. Files are reached only through the file-function
// table, memory only through the engine's memory hooks.

#include "runtime/guest.h"

namespace qv::game {

enum StreamKind : u32 {
  kStreamFileHandle = 1,  // a handle the game holds, left open at close
  kStreamFileName = 2,    // a file opened by name, closed at close
  kStreamMemory = 3,
  kStreamCallbacks = 4,
};

enum StreamAccess : u32 {
  kStreamRead = 1,
  kStreamWrite = 2,
  kStreamAppend = 3,
};

struct Stream : GuestRecord<36> {
  auto kind() const { return Field<u32, 0>(); }
  auto access() const { return Field<u32, 4>(); }
  // Kinds 1 and 2.
  auto handle() const { return Field<u32, 12>(); }
  // Kind 3: bytes read or written so far, bytes of data (read) or allocated (write,
  // append), and the buffer.
  auto position() const { return Field<u32, 12>(); }
  auto size() const { return Field<u32, 16>(); }
  auto buffer() const { return Field<u32, 20>(); }
  // Kind 4: the callbacks, each given the data word first.
  auto close_callback() const { return Field<GuestFn<void(u32)>, 12>(); }
  auto read_callback() const { return Field<GuestFn<u32(u32, u32, u32)>, 16>(); }
  auto write_callback() const { return Field<GuestFn<u32(u32, u32, u32)>, 20>(); }
  auto skip_callback() const { return Field<GuestFn<u32(u32, u32)>, 24>(); }
  auto callback_data() const { return Field<u32, 28>(); }
  // Non-zero when the record came from the stream pool and goes back there at close.
  auto engine_allocated() const { return Field<u32, 32>(); }
};

// The data of a memory stream's open and the out record of its close.
struct StreamMemory : GuestRecord<8> {
  auto buffer() const { return Field<u32, 0>(); }
  auto size() const { return Field<u32, 4>(); }
};

// The data of a callback stream's open, copied to +12..+31 of the record.
struct StreamCallbacks : GuestRecord<20> {
  auto close() const { return Field<GuestFn<void(u32)>, 0>(); }
  auto read() const { return Field<GuestFn<u32(u32, u32, u32)>, 4>(); }
  auto write() const { return Field<GuestFn<u32(u32, u32, u32)>, 8>(); }
  auto skip() const { return Field<GuestFn<u32(u32, u32)>, 12>(); }
  auto data() const { return Field<u32, 16>(); }
};

// The stream module's block in the engine globals: its pool of stream records.
struct StreamModule : GuestRecord<4> {
  auto pool() const { return Field<u32, 0>(); }
};
constexpr u32 kStreamModulePlugin = 0x404;

// The stream's error codes of the base module.
constexpr u32 kErrorEndOfData = 5;
constexpr u32 kErrorBadAccess = 0xD;
constexpr u32 kErrorBadKind = 0xE;
constexpr u32 kErrorOpenRefused = 0x80000002;
constexpr u32 kErrorReadFailed = 0x8000001A;
constexpr u32 kErrorWriteFailed = 0x8000001C;

Guest<Stream> StreamOpen(Env& g, u32 kind, u32 access, u32 data);
Guest<Stream> StreamOpenInto(Env& g, Guest<Stream> stream, u32 engine_allocated, u32 kind,
                             u32 access, u32 data);
u32 StreamRead(Env& g, Guest<Stream> stream, u32 buffer, u32 size);
Guest<Stream> StreamWrite(Env& g, Guest<Stream> stream, u32 buffer, u32 size);
Guest<Stream> StreamSkip(Env& g, Guest<Stream> stream, u32 offset);
u32 StreamClose(Env& g, Guest<Stream> stream, Guest<StreamMemory> out);
// Whether a read stream has given all it holds: a memory stream read to its size, a file
// whose end a read has met; a callback stream never tells.
bool StreamAtEnd(Env& g, Guest<Stream> stream);
// The bytes a read stream can still give, where it knows them: a memory stream's data past
// its position. A file or callback stream does not tell, and gives the largest 32-bit count.
u32 StreamBytesKnownLeft(const Env& g, Guest<Stream> stream);
u32 StreamModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 StreamModuleClose(Env& g, u32 globals, u32 offset, u32 size);

}  // namespace qv::game
