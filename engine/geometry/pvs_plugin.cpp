/*
 * Attaches visibility data to worlds and sectors, and creates, destroys and streams it.
 * PvsPluginAttach comes first: it registers 40 bytes per world and 104 per sector and stores the
 * offsets it is given. The world constructor and the world reader both make their world current
 * and then run PvsWorldSetup. A sector owns its set as a block from the engine's memory hooks,
 * allocated by the stream reader and freed by the destructor or PvsSectorReleaseSet. The size
 * functions have to agree with what the writers emit.
 */
#include "engine/geometry/pvs_plugin.h"

#include "engine/core/guest_locals.h"
#include "engine/geometry/pvs_records.h"
#include "engine/geometry/pvs_setup.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// The index, set size and build progress ahead of a sector's set.
constexpr u32 kSectorHeaderBytes = 12;

// One word through a plain stream function, from or into a word of the caller's frame.
class StreamWord {
 public:
  explicit StreamWord(Env& g) : g_(g), local_(g, 4) {}
  // The stream functions take a guest address, so the value passes through the stack word.
  void Write(u32 stream, u32 value) {
    g_.Store<u32>(local_.Address(), value);
    g_.Call(sym::game::StreamWritePlain, stream, local_.Address(), 4);
  }
  u32 Read(u32 stream) {
    // Zeroed first, so a read that delivers nothing yields 0 and not the previous word.
    g_.Store<u32>(local_.Address(), 0);
    g_.Call(sym::game::StreamReadPlain, stream, local_.Address(), 4);
    return g_.Load<u32>(local_.Address());
  }
  // Not on destruction: a guest unwind past the frame sets esp itself.
  void Release() { local_.Release(); }

 private:
  Env& g_;
  StackLocal local_;
};

// Goes through the engine's replaceable free hook, the partner of the allocate hook the set came
// from.
void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

}  // namespace

// Returns 1 when all four registrations succeed, and 0 at the first negative answer; registrations
// already made are not undone.
u32 PvsPluginAttach(Env& g) {
  g.Store<u32>(kPvsCurrentWorld, 0);
  const s32 world =
      g.Call(sym::game::WorldRegisterPlugin, 40, kPvsPlugin, sym::game::PvsWorldConstruct.address,
             sym::game::PvsWorldDestruct.address, 0);
  // Stored before the check, so after a failure the global holds the negative answer.
  g.Store<s32>(kPvsWorldDataOffset, world);
  if (world < 0) return 0;
  if (g.Call(sym::game::WorldSetPluginStreamFns, kPvsPlugin, sym::game::PvsWorldStreamRead.address,
             sym::game::PvsWorldStreamWrite.address, sym::game::PvsWorldStreamSize.address) < 0)
    return 0;
  const s32 sector =
      g.Call(sym::game::WorldSectorRegisterPlugin, 104, kPvsPlugin,
             sym::game::PvsSectorConstruct.address, sym::game::PvsSectorDestruct.address, 0);
  g.Store<s32>(kPvsSectorDataOffset, sector);
  if (sector < 0) return 0;
  return g.Call(sym::game::WorldSectorSetPluginStreamFns, kPvsPlugin,
                sym::game::PvsSectorStreamRead.address, sym::game::PvsSectorStreamWrite.address,
                sym::game::PvsSectorStreamSize.address) >= 0
             ? 1
             : 0;
}

u32 PvsWorldConstruct(Env& g, u32 world, u32, u32) {
  const u32 record = PvsWorldRecordAddress(g, world);
  // Ten words cover the 40 bytes registered for a world.
  for (u32 k = 0; k < 10; ++k) g.Store<u32>(record + 4 * k, 0);
  g.Store<u32>(kPvsCurrentWorld, world);
  g.Store<u32>(kPvsUseCollisionData, 1);
  g.Store<u32>(kPvsOneSidedOccluders, 1);
  g.Store<s32>(kPvsViewerIndex, -1);
  // The set-up is given no world, so the current world and the option words have to be stored
  // before it.
  PvsWorldSetup(g);
  return world;
}

u32 PvsWorldDestruct(Env& g, u32 world, u32, u32) {
  const PvsWorldData r = PvsWorldRecord(g, world);
  // The saved callback is meaningful just while the hook is in place, so an unhooked world keeps
  // the callback it has.
  if (r.hooked() != 0) {
    g.Call(sym::game::WorldSetSectorRenderCallback, world, u32{r.saved_render_callback()});
    r.hooked() = 0;
    r.saved_render_callback() = 0;
  }
  PvsWorldFreeOccluders(g, world);
  g.Store<u32>(kPvsCurrentWorld, 0);
  return world;
}

// Index -1 stands for a sector that has not been numbered. The rest of the 104 bytes is not
// written here.
u32 PvsSectorConstruct(Env& g, u32 sector, u32, u32) {
  const PvsSectorData d = PvsSectorRecord(g, sector);
  d.index() = -1;
  d.vis_set_bytes() = 0;
  d.build_progress() = 0;
  d.vis_set() = 0;
  d.last_occluder() = 0;
  d.occlusion_class() = 3;
  d.occluder_count() = 0;
  return sector;
}

// Frees the set if there is one and leaves vis_set_bytes as it was.
u32 PvsSectorDestruct(Env& g, u32 sector, u32, u32) {
  const PvsSectorData d = PvsSectorRecord(g, sector);
  d.index() = -1;
  d.build_progress() = 0;
  if (d.vis_set() != 0) {
    Free(g, d.vis_set());
    d.vis_set() = 0;
  }
  return sector;
}

// Unlike the destructor, keeps the index and calls the free hook even when the set is zero. With
// the size cleared, a later write emits just the three header words.
u32 PvsSectorReleaseSet(Env& g, u32 sector) {
  const PvsSectorData d = PvsSectorRecord(g, sector);
  Free(g, d.vis_set());
  d.vis_set() = 0;
  d.vis_set_bytes() = 0;
  d.build_progress() = 0;
  return sector;
}

u32 PvsWorldStreamSize(Env&, u32, u32, u32) {
  // The two words PvsWorldStreamWrite emits.
  return 8;
}

u32 PvsWorldStreamWrite(Env& g, u32 stream, u32, u32 world, u32, u32) {
  g.Store<u32>(kPvsCurrentWorld, world);
  const PvsWorldData r = PvsWorldRecord(g, world);
  StreamWord word(g);
  word.Write(stream, r.has_visibility());
  word.Write(stream, r.hooked());
  word.Release();
  return stream;
}

u32 PvsWorldStreamRead(Env& g, u32 stream, u32, u32 world, u32, u32) {
  const PvsWorldData r = PvsWorldRecord(g, world);
  StreamWord word(g);
  r.has_visibility() = word.Read(stream);
  // Read to keep the stream in step with the writer, then dropped below.
  r.hooked() = word.Read(stream);
  word.Release();
  // The stream does not carry the saved callback, so a world left marked as hooked would have
  // PvsWorldDestruct install a callback that was never saved.
  r.hooked() = 0;
  g.Store<u32>(kPvsCurrentWorld, world);
  g.Store<u32>(kPvsOneSidedOccluders, 1);
  PvsWorldSetup(g);
  return stream;
}

u32 PvsSectorStreamSize(Env& g, u32 sector, u32, u32) {
  // The set plus its three header words: 3 bytes of set give 15.
  return PvsSectorRecord(g, sector).vis_set_bytes() + 12;
}

u32 PvsSectorStreamWrite(Env& g, u32 stream, u32, u32 sector, u32, u32) {
  const PvsSectorData d = PvsSectorRecord(g, sector);
  StreamWord word(g);
  // The signed index goes out as its bits, so -1 becomes four 0xFF bytes.
  word.Write(stream, static_cast<u32>(s32{d.index()}));
  word.Write(stream, d.vis_set_bytes());
  word.Write(stream, d.build_progress());
  word.Release();
  if (d.vis_set_bytes() != 0)
    g.Call(sym::game::StreamWrite, stream, u32{d.vis_set()}, u32{d.vis_set_bytes()});
  return stream;
}

// Returns the stream on success and 0 on refusal. The sector should own no set on entry, because
// vis_set is overwritten without being freed.
u32 PvsSectorStreamRead(Env& g, u32 stream, u32 length, u32 sector, u32, u32) {
  const PvsSectorData d = PvsSectorRecord(g, sector);
  StreamWord word(g);
  d.index() = static_cast<s32>(word.Read(stream));
  d.vis_set_bytes() = word.Read(stream);
  d.build_progress() = word.Read(stream);
  word.Release();
  const u32 n = d.vis_set_bytes();
  // A record without a set is valid and ends here, with vis_set untouched.
  if (n == 0) return stream;
  // The set follows the three words inside the record's sub-chunk: a longer one is damaged
  // data, refused before anything is allocated for it.
  if (u64{n} + kSectorHeaderBytes > length) {
    // The sum is taken in 64 bits: in 32, a size of 0xFFFFFFFF plus 12 would wrap to 11 and pass
    // for a length of 14. The size is cleared so that the size and write functions see no set.
    d.vis_set_bytes() = 0;
    return 0;
  }
  const u32 set = g.Call(EngineMemory(g).allocate(), n);
  d.vis_set() = set;
  if (set == 0) {
    d.vis_set_bytes() = 0;
    return 0;
  }
  // A set the stream ends inside would be read as visibility it never held.
  if (g.Call(sym::game::StreamRead, stream, set, n) != n) {
    // The block is freed while its address is still at hand, then the record is returned to having
    // no set.
    g.Call(EngineMemory(g).free(), set);
    d.vis_set() = 0;
    d.vis_set_bytes() = 0;
    return 0;
  }
  return stream;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PvsPluginAttach),
    QV_SYMBOL_ROW(Cdecl, game::PvsWorldConstruct),
    QV_SYMBOL_ROW(Cdecl, game::PvsWorldDestruct),
    QV_SYMBOL_ROW(Cdecl, game::PvsSectorConstruct),
    QV_SYMBOL_ROW(Cdecl, game::PvsSectorDestruct),
    QV_SYMBOL_ROW(Cdecl, game::PvsWorldStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::PvsWorldStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::PvsWorldStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::PvsSectorStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::PvsSectorStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::PvsSectorStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::PvsSectorReleaseSet),
};

}  // namespace
}  // namespace qv::game
