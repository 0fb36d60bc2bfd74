/*
 * Offers one way to read, write, skip and close over files, guest memory and a caller's callbacks.
 * StreamOpenInto stores the kind and its source in a guest record, and the later calls branch on
 * that kind, so it must have succeeded before them. StreamOpen takes the record from the pool that
 * StreamModuleOpen creates, and StreamClose puts it back. File and memory work goes through the
 * engine's function tables. When a callback refuses, the result is passed on and no error is
 * raised here.
 */
#include "engine/core/streams.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/errors.h"
#include "engine/core/file_functions.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"

namespace qv::game {
namespace {

constexpr u32 kStreamSlotsPerBlock = 10;
constexpr u32 kFirstBuffer = 512;
constexpr u32 kLeastGrowth = 512;
// fseek takes its offset as a signed long: larger skips would run backwards.
constexpr u32 kLargestSeek = 0x7FFFFFFF;

// Both kinds keep an open handle in the record and are used alike; they differ only in opening and
// closing.
bool IsFile(u32 kind) {
  return kind == kStreamFileHandle || kind == kStreamFileName;
}

Guest<StreamModule> ModuleBlock(Env& g) {
  return {kEngineGlobals + g.Load<u32>(kStreamModuleOffset)};
}

void RaiseBadKind(Env& g, u32 kind) {
  RaiseError(g, kBaseModule, kErrorBadKind, {kind});
}

// {1, 5} when the file stands at its end.
void RaiseIfAtEnd(Env& g, u32 handle) {
  // A failure away from the end raises nothing here, so the caller of StreamSkip then sees only
  // the null result.
  if (g.Call(EngineFiles(g).end_test(), handle) != 0) {
    RaiseError(g, kBaseModule, kErrorEndOfData);
  }
}

// Returns 0 for an unknown access and raises nothing; the caller reports it.
u32 ModeText(u32 access) {
  switch (access) {
    case kStreamRead:
      return kStreamModeRead;
    case kStreamWrite:
      return kStreamModeWrite;
    case kStreamAppend:
      return kStreamModeAppend;
    default:
      return 0;
  }
}

bool OpenMemory(Env& g, const Stream& s, u32 access, Guest<StreamMemory> data) {
  switch (access) {
    case kStreamRead:
      s.position() = 0;
      // Reads straight from the caller's buffer without a copy, so that buffer must outlive the
      // stream.
      s.size() = u32{g[data].size()};
      s.buffer() = u32{g[data].buffer()};
      return true;
    case kStreamWrite:
      // Nothing is read from the data record; the first write makes the buffer.
      s.position() = 0;
      s.size() = 0;
      s.buffer() = 0;
      return true;
    case kStreamAppend:
      // Starts at the end of the existing data and treats its size as the allocated length. A
      // write may reallocate this buffer, so it must come from the engine's allocator, and the old
      // address may no longer hold afterwards.
      s.position() = u32{g[data].size()};
      s.size() = u32{g[data].size()};
      s.buffer() = u32{g[data].buffer()};
      return true;
    default:
      RaiseError(g, kBaseModule, kErrorBadAccess, {access});
      return false;
  }
}

// Makes room for `size` more bytes at the position; false after the error when the buffer
// cannot be made or grown, with buffer, size and position as they were.
bool MakeRoom(Env& g, const Stream& s, u32 size) {
  const MemoryFunctions memory = EngineMemory(g);
  // While writing, size is the allocated length and position the length written so far.
  if (s.buffer() == 0) {
    const u32 buffer = g.Call(memory.allocate(), kFirstBuffer);
    if (buffer == 0) {
      RaiseError(g, kBaseModule, kErrorOutOfMemory, {kFirstBuffer});
      return false;
    }
    s.buffer() = buffer;
    s.size() = kFirstBuffer;
  }
  const u32 allocated = s.size();
  const u32 position = s.position();
  // Counts on position being no larger than the allocated length, or the difference would wrap.
  if (allocated - position >= size) return true;
  // Both sums in 64 bits: a size near 4 GB must not wrap into a small growth.
  const uint64_t growth = std::max(kLeastGrowth, size);
  // Grows by the whole request or 512, whichever is more, not by what is lacking. With 512
  // allocated and 500 written, 20 more bytes give 1024, and 2000 more give 2512.
  const uint64_t new_size = uint64_t{allocated} + growth;
  if (new_size > UINT32_MAX || uint64_t{position} + size > new_size) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {static_cast<u32>(growth)});
    return false;
  }
  const u32 buffer = g.Call(memory.reallocate(), u32{s.buffer()}, static_cast<u32>(new_size));
  if (buffer == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {static_cast<u32>(growth)});
    return false;
  }
  // Stored only after success, so a refused reallocation leaves the record on the old buffer.
  s.buffer() = buffer;
  s.size() = static_cast<u32>(new_size);
  return true;
}

}  // namespace

Guest<Stream> StreamOpenInto(Env& g, Guest<Stream> stream, u32 engine_allocated, u32 kind,
                             u32 access, u32 data) {
  if (!stream) return {};
  const Stream s = g[stream];
  s.kind() = kind;
  s.access() = access;
  s.engine_allocated() = engine_allocated;
  const FileFunctions files = EngineFiles(g);
  switch (kind) {
    case kStreamFileHandle:
      // Asking for the position tests the handle: -1 refuses the stream, and no error is raised
      // here.
      if (g.Call(files.position(), data) == -1) return {};
      s.handle() = data;
      return stream;
    case kStreamFileName: {
      const u32 mode = ModeText(access);
      if (mode == 0) {
        RaiseError(g, kBaseModule, kErrorBadAccess, {access});
        return {};
      }
      const u32 handle = g.Call(files.open(), data, mode);
      if (handle == 0) {
        RaiseError(g, kBaseModule, kErrorOpenRefused, {data});
        return {};
      }
      s.handle() = handle;
      return stream;
    }
    case kStreamMemory:
      return OpenMemory(g, s, access, {data}) ? stream : Guest<Stream>{};
    case kStreamCallbacks: {
      const StreamCallbacks callbacks = g[Guest<StreamCallbacks>{data}];
      // The callbacks are copied into the record, so the caller's table is not read again after
      // opening.
      s.close_callback() = callbacks.close().Get();
      s.read_callback() = callbacks.read().Get();
      s.write_callback() = callbacks.write().Get();
      s.skip_callback() = callbacks.skip().Get();
      s.callback_data() = u32{callbacks.data()};
      return stream;
    }
    default:
      RaiseBadKind(g, kind);
      return {};
  }
}

Guest<Stream> StreamOpen(Env& g, u32 kind, u32 access, u32 data) {
  const MemoryFunctions memory = EngineMemory(g);
  const Guest<FixedPool> pool{g[ModuleBlock(g)].pool()};
  const Guest<Stream> stream{g.Call(memory.pool_allocate(), pool)};
  if (!stream) return {};
  // The 1 marks the record as the engine's, which is what makes StreamClose return it to the pool.
  if (!StreamOpenInto(g, stream, 1, kind, access, data)) {
    // A record that failed to open goes back at once, as the caller gets no stream to close.
    g.Call(memory.pool_free(), pool, stream.address);
    return {};
  }
  return stream;
}

u32 StreamRead(Env& g, Guest<Stream> stream, u32 buffer, u32 size) {
  const Stream s = g[stream];
  const u32 kind = s.kind();
  if (IsFile(kind)) {
    const FileFunctions files = EngineFiles(g);
    const u32 handle = s.handle();
    // An element size of 1 makes the result a byte count that can be compared with size.
    const u32 read = g.Call(files.read(), buffer, 1u, size, handle);
    if (read != size) {
      if (g.Call(files.end_test(), handle) != 0) {
        RaiseError(g, kBaseModule, kErrorEndOfData);
      } else {
        RaiseError(g, kBaseModule, kErrorReadFailed);
      }
    }
    return read;
  }
  if (kind == kStreamMemory) {
    const u32 left = s.size() - s.position();
    u32 count = size;
    if (count > left) {
      // A short read raises the error and still delivers what is left: at position 90 of 100, a
      // request for 20 copies 10 and returns 10.
      RaiseError(g, kBaseModule, kErrorEndOfData);
      count = left;
    }
    CopyGuest(g, buffer, s.buffer() + s.position(), count);
    s.position() += count;
    return count;
  }
  if (kind == kStreamCallbacks) {
    return g.Call(s.read_callback(), u32{s.callback_data()}, buffer, size);
  }
  RaiseBadKind(g, kind);
  return 0;
}

bool StreamAtEnd(Env& g, Guest<Stream> stream) {
  const Stream s = g[stream];
  const u32 kind = s.kind();
  if (IsFile(kind)) return g.Call(EngineFiles(g).end_test(), u32{s.handle()}) != 0;
  if (kind == kStreamMemory) return s.position() >= s.size();
  // A callback stream has no end test, so it never reports its end here.
  return false;
}

u32 StreamBytesKnownLeft(const Env& g, Guest<Stream> stream) {
  const Stream s = g[stream];
  // All ones means the amount is unknown, which is the answer for files and callbacks.
  if (s.kind() != kStreamMemory) return 0xFFFFFFFFu;
  return s.position() >= s.size() ? 0 : s.size() - s.position();
}

Guest<Stream> StreamWrite(Env& g, Guest<Stream> stream, u32 buffer, u32 size) {
  const Stream s = g[stream];
  const u32 kind = s.kind();
  if (IsFile(kind)) {
    const u32 written = g.Call(EngineFiles(g).write(), buffer, 1u, size, u32{s.handle()});
    if (written == size) return stream;
    RaiseError(g, kBaseModule, kErrorWriteFailed);
    return {};
  }
  if (kind == kStreamMemory) {
    if (!MakeRoom(g, s, size)) return {};
    // The buffer is read after MakeRoom, which may have moved it.
    CopyGuest(g, s.buffer() + s.position(), buffer, size);
    s.position() += size;
    return stream;
  }
  if (kind == kStreamCallbacks) {
    const u32 done = g.Call(s.write_callback(), u32{s.callback_data()}, buffer, size);
    return done != 0 ? stream : Guest<Stream>{};
  }
  RaiseBadKind(g, kind);
  return {};
}

Guest<Stream> StreamSkip(Env& g, Guest<Stream> stream, u32 offset) {
  // Returns before the kind is looked at, so a skip callback is never called with 0.
  if (offset == 0) return stream;
  const Stream s = g[stream];
  const u32 kind = s.kind();
  if (IsFile(kind)) {
    const u32 handle = s.handle();
    // From 0x80000000 on, the cast to a signed offset would turn negative.
    if (offset > kLargestSeek) {
      // seek would take it as a step back, and a chunk search would loop for ever.
      RaiseError(g, kBaseModule, kErrorEndOfData);
      return {};
    }
    const s32 refused =
        g.Call(EngineFiles(g).seek(), handle, static_cast<s32>(offset), kSeekFromCurrent);
    if (refused == 0) return stream;
    RaiseIfAtEnd(g, handle);
    return {};
  }
  if (kind == kStreamMemory) {
    // In 64 bits: a wrapped sum would move the position back.
    const uint64_t to = uint64_t{s.position()} + offset;
    if (to <= s.size()) {
      s.position() = static_cast<u32>(to);
      return stream;
    }
    // A skip too far still moves to the end: from 90 of 100, skipping 20 stops at 100, and the
    // next read finds nothing left.
    s.position() = u32{s.size()};
    RaiseError(g, kBaseModule, kErrorEndOfData);
    return {};
  }
  if (kind == kStreamCallbacks) {
    const u32 done = g.Call(s.skip_callback(), u32{s.callback_data()}, offset);
    return done != 0 ? stream : Guest<Stream>{};
  }
  RaiseBadKind(g, kind);
  return {};
}

u32 StreamClose(Env& g, Guest<Stream> stream, Guest<StreamMemory> out) {
  const Stream s = g[stream];
  const u32 kind = s.kind();
  u32 result = 1;
  switch (kind) {
    // The handle came from the caller, who remains responsible for closing it.
    case kStreamFileHandle:
      break;
    case kStreamFileName:
      // The close function reports success as 0, the reverse of this function's result.
      result = g.Call(EngineFiles(g).close(), u32{s.handle()}) == 0 ? 1 : 0;
      break;
    case kStreamMemory:
      if (s.access() != kStreamRead && out) {
        // Hands the written buffer to the caller, who owns it from here on. The size given is the
        // length written, not the larger allocated length.
        g[out].buffer() = u32{s.buffer()};
        g[out].size() = u32{s.position()};
      }
      break;
    case kStreamCallbacks:
      if (s.close_callback().Get()) g.Call(s.close_callback(), u32{s.callback_data()});
      break;
    default:
      RaiseBadKind(g, kind);
      return 0;
  }
  // Records passed to StreamOpenInto with 0 here belong to the caller and stay untouched. A pooled
  // one is returned even when closing the file failed.
  if (s.engine_allocated() != 0) {
    const Guest<FixedPool> pool{g[ModuleBlock(g)].pool()};
    g.Call(EngineMemory(g).pool_free(), pool, stream.address);
  }
  return result;
}

u32 StreamModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  // ModuleBlock() reads this offset, so it must be stored before the pool is.
  g.Store<u32>(kStreamModuleOffset, offset);
  const Guest<FixedPool> pool = FixedPoolCreate(g, Stream::kSize, kStreamSlotsPerBlock, 0);
  // Stored before the test, so a failed creation leaves 0, which StreamModuleClose checks for.
  g[ModuleBlock(g)].pool() = pool.address;
  if (!pool) return 0;
  g.Store<u32>(kStreamModuleOpenCount, g.Load<u32>(kStreamModuleOpenCount) + 1);
  return globals;
}

u32 StreamModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const StreamModule block = g[ModuleBlock(g)];
  if (block.pool() != 0) FixedPoolDestroy(g, {block.pool()});
  g.Store<u32>(kStreamModuleOpenCount, g.Load<u32>(kStreamModuleOpenCount) - 1);
  return globals;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::StreamOpen),       QV_SYMBOL_ROW(Cdecl, game::StreamOpenInto),
    QV_SYMBOL_ROW(Cdecl, game::StreamRead),       QV_SYMBOL_ROW(Cdecl, game::StreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::StreamSkip),       QV_SYMBOL_ROW(Cdecl, game::StreamClose),
    QV_SYMBOL_ROW(Cdecl, game::StreamModuleOpen), QV_SYMBOL_ROW(Cdecl, game::StreamModuleClose),
};

}  // namespace
}  // namespace qv::game
