/*
 * Holds one engine world for the scene together with a copy of its name, and saves, restores and
 * draws it. A level chunk decides which world is held: a name in it leads to a world read from the
 * shared open stream, an empty name to a new default one. LoadWorld clears the holder itself, but
 * CreateWorld only overwrites the fields, so a held world has to be released before it. Loading
 * also sets a global switch that later decides whether rendering goes through the visibility
 * calls.
 */
#include "game/shell/world_holder.h"

#include "engine/core/errors.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/world_records.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kWorldChunk = 11;
constexpr u32 kErrorWorldRead = 22;
constexpr u32 kChunkVersion = 0x33002;
constexpr u32 kChunkBuild = 0xFFFF;
constexpr f32 kDefaultExtent = 10.0f;

struct RenderState {
  u32 state;
  u32 value;
};
constexpr RenderState kWorldRenderStates[] = {{12, 1}, {10, 5}, {11, 6}, {19, 1}, {7, 2}, {9, 6}};

void SetWorldRenderStates(Env& g) {
  for (const RenderState& s : kWorldRenderStates)
    g.Call(sym::game::EngineSetRenderState, s.state, s.value);
}

}  // namespace

// Returns 1 even when no world could be made, so a caller has to look at the world field.
u32 CreateWorld(Env& g, Guest<WorldHolder> self) {
  const WorldHolder h = g[self];
  h.world() = 0;
  h.name() = 0;
  const GuestFrame frame(g, self.address, 24);
  const u32 box = frame.Local(28, 24);
  for (u32 i = 0; i < 6; ++i) g.Store<f32>(box + 4 * i, i < 3 ? kDefaultExtent : -kDefaultExtent);
  const Guest<World> world{g.Call(sym::game::WorldCreate, box)};
  h.world() = world.address;
  if (!world) {
    g.Call(sym::game::DebugOutput, kWorldCreateFailedText);
    return 1;
  }
  h.world_box() = g[world].box();
  SetWorldRenderStates(g);
  return 1;
}

// `name` must not be the holder's own copy, since that is freed before the text is read. Each way
// out returns 1, whether or not a world was loaded.
u32 LoadWorld(Env& g, Guest<WorldHolder> self, u32 name) {
  WorldHolderClear(g, self);
  const WorldHolder h = g[self];
  const u32 stream = g.Load<u32>(kSharedOpenStream);
  if (g.Call(sym::game::StreamFindChunk, stream, kWorldChunk, 0u, 0u) == 0) {
    g.Call(sym::game::DebugOutput, kWorldChunkMissingText);
    return 1;
  }
  const Guest<World> world{g.Call(sym::game::WorldStreamRead, stream)};
  if (!world) {
    g.Call(sym::game::DebugOutput, kWorldReadFailedText);
    return 1;
  }
  const GuestFrame frame(g, self.address, EngineError::kSize);
  const EngineError error =
      g[Guest<EngineError>{frame.Local(EngineError::kSize + 4, EngineError::kSize)}];
  // The error is fetched right after the read but judged only once the world is stored, so a world
  // that came with error 22 is still held and later destroyed.
  g.Call(sym::game::ErrorGet, error.Address());
  const u32 length = GuestStrlen(g, name) + 1;
  // A failed allocation leaves the holder without a name rather than copying through 0.
  const u32 copy = g.Call(EngineMemory(g).allocate(), length);
  h.name() = copy;
  if (copy != 0) GuestMemmove(g, copy, name, length);
  h.world() = world.address;
  // One global serves every holder, so the world loaded last sets how WorldHolderRender draws.
  g.Store<u32>(kGeometryListSwitch,
               g.Call(sym::game::PvsWorldHasVisibility, world.address) != 0 ? 1 : 0);
  h.world_box() = g[world].box();
  if (error.code() == kErrorWorldRead) {
    g.Call(sym::game::DebugOutput, kWorldErrorText);
    return 1;
  }
  SetWorldRenderStates(g);
  return 1;
}

// Each field is zeroed once its object is released, so a second call releases nothing twice. A
// block the holder doesn't own is left in place.
u32 WorldHolderClear(Env& g, Guest<WorldHolder> self) {
  const WorldHolder h = g[self];
  if (h.world() != 0) {
    g.Call(sym::game::WorldDestroy, u32{h.world()});
    h.world() = 0;
  }
  if (h.name() != 0) {
    g.Call(EngineMemory(g).free(), u32{h.name()});
    h.name() = 0;
  }
  if (h.owns_block() != 0 && h.block() != 0) {
    g.Call(EngineMemory(g).free(), u32{h.block()});
    h.block() = 0;
    h.block_word() = 0;
    h.owns_block() = 0;
  }
  return 1;
}

u32 DestroyWorld(Env& g, Guest<WorldHolder> self) {
  return WorldHolderClear(g, self);
}

void WorldHolderDestruct(Env& g, Guest<WorldHolder> self) {
  g[self].vtable() = kWorldHolderVtable;
  DestroyWorld(g, self);
}

// Bit 0 of `flags` also releases the holder's own memory; the returned address must then not be
// read through.
u32 WorldHolderDelete(Env& g, Guest<WorldHolder> self, u32 flags) {
  WorldHolderDestruct(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}
u32 WorldHolderDeleteCopy(Env& g, Guest<WorldHolder> self, u32 flags) {
  return WorldHolderDelete(g, self, flags);
}

u32 WorldHolderWrite(Env& g, Guest<WorldHolder> self, u32 stream) {
  if (stream == 0) return 0;
  const WorldHolder h = g[self];
  const u32 length = h.name() != 0 ? GuestStrlen(g, h.name()) + 1 : 0;
  // The size covers only the length word and the name. The name "city" with its zero takes 5
  // bytes, so the header says 9, and the world's chunk and the two words lie beyond that size.
  if (g.Call(sym::game::StreamWriteChunkHeader, stream, kWorldHolderChunk, 4 + length,
             kChunkVersion, kChunkBuild) == 0) {
    return 0;
  }
  const GuestFrame frame(g, self.address, 4);
  const u32 length_word = frame.Local(8, 4);
  g.Store<u32>(length_word, length);
  g.Call(sym::game::StreamWrite, stream, length_word, 4u);
  // The reader takes the two words only after a name: a holder without one ends its chunk
  // at the length, or the next member's chunk would be looked for inside the two words.
  if (length == 0) return 1;
  g.Call(sym::game::StreamWrite, stream, u32{h.name()}, length);
  // The reader brings the named world in from the level stream right after the name, before
  // the two words: the held world's own chunk goes there.
  if (h.world() != 0) g.Call(sym::game::WorldStreamWrite, u32{h.world()}, stream);
  g.Call(sym::game::StreamWrite, stream, h.first_word().Address(), 4u);
  g.Call(sym::game::StreamWrite, stream, h.second_word().Address(), 4u);
  return 1;
}

u32 WorldHolderRead(Env& g, Guest<WorldHolder> self, u32 stream) {
  if (stream == 0) return 0;
  const GuestFrame frame(g, self.address, 8);
  const u32 size_word = frame.Local(8, 4);
  const u32 length_word = frame.Local(12, 4);
  if (g.Call(sym::game::StreamFindChunk, stream, kWorldHolderChunk, size_word, 0u) == 0) return 1;
  g.Store<u32>(length_word, 0);
  g.Call(sym::game::StreamRead, stream, length_word, 4u);
  g.Call(sym::game::MemFromLittleEndian32, length_word, 4u);
  const u32 size = g.Load<u32>(size_word);
  // A size under 4 is refused first, because size - 4 would wrap around to a huge unsigned number.
  // With size 9 a length of 5 passes and 6 does not.
  const u32 length = g.Load<u32>(length_word);
  // The length comes from the file: one past the chunk's payload changes nothing.
  if (size < 4 || length > size - 4) return 1;
  if (length == 0) {
    DestroyWorld(g, self);
    CreateWorld(g, self);
    return 1;
  }
  const u32 name = g.Call(EngineMemory(g).allocate(), length);
  if (name == 0) return 1;
  g.Call(sym::game::StreamRead, stream, name, length);
  // LoadWorld measures the name up to its zero, so one is forced into the last byte; the length is
  // at least 1 here.
  g.Store<u8>(name + length - 1, 0);
  // LoadWorld reads the world from the shared open stream while the two words below come from
  // `stream`, so both must be the same stream for the words to be next in line. It keeps its own
  // copy of the name, so this one can be freed.
  LoadWorld(g, self, name);
  g.Call(EngineMemory(g).free(), name);
  const WorldHolder h = g[self];
  // The first word sits at offset 32 and the second at 28; the order is that of WorldHolderWrite.
  for (const u32 word : {h.first_word().Address(), h.second_word().Address()}) {
    g.Call(sym::game::StreamRead, stream, word, 4u);
    g.Call(sym::game::MemFromLittleEndian32, word, 4u);
  }
  return 1;
}

u32 WorldHolderRender(Env& g, Guest<WorldHolder> self) {
  const u32 world = g[self].world();
  if (world == 0) return 0;
  // Read once into a local, so the hook and the unhook stay paired even if the switch changes
  // while the world is drawn.
  const bool framed = g.Load<u32>(kGeometryListSwitch) != 0;
  if (framed) {
    g.Call(sym::game::PvsHookRenderCallback, world);
    const Guest<Camera> camera = CurrentEngineCamera(g);
    const u32 matrix = g.Call(sym::game::FrameGetWorldMatrix, g[camera].frame().Get().address);
    g.Call(sym::game::PvsLocateViewer, world, matrix + Matrix::kPosition);
  }
  // A failed render is only reported; the callback is still unhooked and the result is still 1.
  if (g.Call(sym::game::WorldRender, world) == 0)
    g.Call(sym::game::SdkDebugPrint, kWorldRenderFailedText);
  if (framed) g.Call(sym::game::PvsUnhookRenderCallback, world);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::CreateWorld),
    QV_SYMBOL_ROW(Thiscall, game::LoadWorld),
    QV_SYMBOL_ROW(Thiscall, game::WorldHolderClear),
    QV_SYMBOL_ROW(Thiscall, game::DestroyWorld),
    QV_SYMBOL_ROW(Thiscall, game::WorldHolderDestruct),
    QV_SYMBOL_ROW(Thiscall, game::WorldHolderDelete),
    QV_SYMBOL_ROW(Thiscall, game::WorldHolderDeleteCopy),
    QV_SYMBOL_ROW(Thiscall, game::WorldHolderWrite),
    QV_SYMBOL_ROW(Thiscall, game::WorldHolderRead),
    QV_SYMBOL_ROW(Thiscall, game::WorldHolderRender),
};

}  // namespace
}  // namespace qv::game
