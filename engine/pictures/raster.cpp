/*
 * Forwards raster operations to the device's table of standard functions and keeps the state
 * around them in guest memory: the module record, a pool of rasters and a stack of selected
 * contexts. RasterModuleOpen comes first, because it stores the offset through which the other
 * functions find the module record, and it makes the pool that RasterCreate draws from. A raster
 * is built in the order pool, device, plugins and taken down in the reverse order. Some operations
 * turn a refusal by the device into 0, while others ignore its answer.
 */
#include "engine/pictures/raster.h"

#include "engine/core/device.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

constexpr Guest<PluginRegistry> kRegistry{kRasterRegistry};

// The device standard functions the raster operations call, by slot.
enum RasterSlot : u32 {
  kSlotCreate = 4,
  kSlotDestroy = 5,
  kSlotSelectContext = 11,
  kSlotSubRaster = 12,
  kSlotPair = 13,
  kSlotContext = 14,
  kSlotLock = 15,
  kSlotUnlock = 16,
  kSlotPoint17 = 17,
  kSlotRect = 18,
  kSlotPoint19 = 19,
  kSlotShow = 20,
  kSlotLockPalette = 23,
  kSlotUnlockPalette = 24,
  kSlotMipLevelCount = 28,
};

// The meaning of the three words depends on the slot. Some operations pass the raster as the first
// word and others as the second with 0 before it, so the order at each call has to be kept.
u32 Device(Env& g, u32 slot, u32 out, u32 in, u32 n) {
  return g.Call(EngineStandardFunctions(g).slot()[slot], out, in, n);
}

// A device call whose result the device writes into a word on the guest stack: the word,
// or `refused` when the device answers FALSE.
u32 DeviceResult(Env& g, u32 slot, u32 in, u32 n, u32 refused) {
  StackLocal word(g, 4);
  const u32 accepted = Device(g, slot, word.Address(), in, n);
  // Read before the stack word is released. After a refusal the value read here is dropped.
  const u32 result = g.Load<u32>(word.Address());
  word.Release();
  return accepted != 0 ? result : refused;
}

// Looked up again on each use from the offset stored at open, so the result is meaningful only
// after RasterModuleOpen.
RasterModule Module(const Env& g) {
  return g[Guest<RasterModule>{kEngineGlobals + g.Load<u32>(kRasterModuleOffset)}];
}

// Lays x and y out as two adjacent words on the guest stack, which have to stay there until the
// device returns. The device's answer is ignored.
u32 PointOp(Env& g, u32 slot, Guest<Raster> raster, s32 x, s32 y) {
  StackLocal point(g, 8);
  g.Store<s32>(point.Address(), x);
  g.Store<s32>(point.Address() + 4, y);
  Device(g, slot, raster.address, point.Address(), 0);
  point.Release();
  return raster.address;
}

}  // namespace

u32 RasterModuleOpen(Env& g, u32 instance, u32 offset, u32 /*size*/) {
  // Has to come before Module, which reads this offset back to find the record.
  g.Store<u32>(kRasterModuleOffset, offset);
  const RasterModule m = Module(g);
  const Guest<Raster> base = m.base_raster();
  for (u32 i = 0; i < Raster::kSize; i += 4) g.Store<u32>(base.address + i, 0);
  // Marks the base raster with the flag that RasterCreateSubRaster insists on.
  g[base].private_flags() = kRasterMayBeWindow;
  m.base() = base.address;
  m.depth() = 0;
  // The slot size is read from the registry once, here, so it covers only the plugin data counted
  // in it at this moment.
  m.pool() =
      FixedPoolCreate(g, static_cast<u32>(s32{g[kRegistry].object_size()}), kRastersPerBlock, 0);
  if (!m.pool().Get()) return 0;
  // Counted only when the pool exists; the failure path above leaves the count alone.
  g.Store<u32>(kRasterModuleOpenCount, g.Load<u32>(kRasterModuleOpenCount) + 1);
  return instance;
}

u32 RasterModuleClose(Env& g, u32 instance, u32 /*offset*/, u32 /*size*/) {
  const RasterModule m = Module(g);
  if (m.pool().Get()) {
    FixedPoolDestroy(g, m.pool());
    // Cleared so that the test above skips the pool if the module is closed again.
    m.pool() = Guest<FixedPool>{};
  }
  g.Store<u32>(kRasterModuleOpenCount, g.Load<u32>(kRasterModuleOpenCount) - 1);
  return instance;
}

u32 RasterCreate(Env& g, s32 width, s32 height, s32 depth, u32 flags) {
  const Guest<FixedPool> pool = Module(g).pool();
  const u32 raster = g.Call(EngineMemory(g).pool_allocate(), pool);
  if (raster == 0) return 0;
  const Raster r = g[Guest<Raster>{raster}];
  r.width() = width;
  r.height() = height;
  r.depth() = depth;
  r.private_flags() = 0;
  r.state_flags() = 0;
  r.x_offset() = 0;
  r.y_offset() = 0;
  r.pixels() = 0;
  r.palette() = 0;
  // A raster made here is its own parent. Sub-rasters copy this field, which is how they come to
  // point at the outermost raster.
  r.parent() = raster;
  if (Device(g, kSlotCreate, 0, raster, flags) == 0) {
    // No plugin has been constructed yet, so giving the slot back to the pool is the whole
    // clean-up.
    g.Call(EngineMemory(g).pool_free(), pool, raster);
    return 0;
  }
  PluginsConstruct(g, kRegistry, raster);
  return raster;
}

u32 RasterDestroy(Env& g, Guest<Raster> raster) {
  // Plugins go first, while the device's side of the raster still exists, and the slot is given
  // back last because both earlier steps use it.
  PluginsDestruct(g, kRegistry, raster.address);
  Device(g, kSlotDestroy, 0, raster.address, 0);
  g.Call(EngineMemory(g).pool_free(), Module(g).pool(), raster.address);
  return 1;
}

// Turns an existing raster into a window on its parent; nothing is allocated. A raster without the
// window flag is turned away before any field is written.
u32 RasterCreateSubRaster(Env& g, Guest<Raster> raster, Guest<Raster> parent,
                          Guest<RasterRect> rectangle) {
  const Raster r = g[raster];
  if ((r.private_flags() & kRasterMayBeWindow) == 0) return 0;
  const RasterRect rect = g[rectangle];
  const Raster p = g[parent];
  r.width() = s32{rect.width()};
  r.height() = s32{rect.height()};
  // Adding the parent's offset makes the result relative to the outermost raster: 5 inside a
  // parent at 10 gives 15. The sum is cut to 16 bits, so a negative position works too: -3 and 10
  // give 7.
  r.x_offset() = static_cast<s16>(static_cast<u16>(rect.x()) + static_cast<u16>(p.x_offset()));
  r.y_offset() = static_cast<s16>(static_cast<u16>(rect.y()) + static_cast<u16>(p.y_offset()));
  if (Device(g, kSlotSubRaster, raster.address, parent.address, 0) == 0) return 0;
  // Copies the parent's parent, not the parent itself, so a window inside a window still names the
  // outermost raster.
  r.parent() = u32{p.parent()};
  return raster.address;
}

u32 RasterGetOffset(Env& g, Guest<Raster> raster, Out<s16> x, Out<s16> y) {
  x.Set(g[raster].x_offset());
  y.Set(g[raster].y_offset());
  return raster.address;
}

u32 RasterLock(Env& g, Guest<Raster> raster, u32 level, u32 mode) {
  // The level goes in bits 8 to 15 and the mode below it: level 2 with mode 1 is 0x201. A mode
  // above 0xFF would run into the level.
  return DeviceResult(g, kSlotLock, raster.address, ((level & 0xFF) << 8) + mode, 0);
}

u32 RasterUnlock(Env& g, Guest<Raster> raster) {
  Device(g, kSlotUnlock, 0, raster.address, 0);
  return raster.address;
}

u32 RasterLockPalette(Env& g, Guest<Raster> raster, u32 mode) {
  return DeviceResult(g, kSlotLockPalette, raster.address, mode, 0);
}

u32 RasterUnlockPalette(Env& g, Guest<Raster> raster) {
  Device(g, kSlotUnlockPalette, 0, raster.address, 0);
  // The flag is cleared whatever the device answered.
  g[raster].state_flags() &= static_cast<u8>(~kRasterPaletteLocked);
  return raster.address;
}

// Without the mip flag the answer is 1 and the device is not asked. A refusal comes back as -1,
// which cannot be mistaken for a count.
s32 RasterMipLevelCount(Env& g, Guest<Raster> raster) {
  if ((g[raster].format() & kRasterFormatMipLevels) == 0) return 1;
  return static_cast<s32>(DeviceResult(g, kSlotMipLevelCount, raster.address, 0, ~0u));
}

u32 RasterShow(Env& g, Guest<Raster> raster, u32 device_argument, u32 flags) {
  // Runs on each show, before the device is asked, and so also when the device then refuses.
  g.Call(sym::game::ResourceArenaAge);
  if (Device(g, kSlotShow, raster.address, device_argument, flags) == 0) return 0;
  return raster.address;
}

// The stack's bounds are checked: a tenth push or a pop of an empty stack would write past
// the nine entries or the depth word into the base raster.
u32 RasterPushContext(Env& g, Guest<Raster> raster) {
  const RasterModule m = Module(g);
  // As an unsigned number a negative depth becomes huge, so the one comparison below catches both
  // ends.
  const u32 depth = static_cast<u32>(s32{m.depth()});
  if (depth >= kRasterContextRoom) return 0;
  // The device is asked before the stack changes, so a refused raster is never left on it.
  if (Device(g, kSlotSelectContext, 0, raster.address, 0) == 0) return 0;
  m.stack()[depth] = raster.address;
  m.depth() = static_cast<s32>(depth + 1);
  return raster.address;
}

u32 RasterPopContext(Env& g) {
  const RasterModule m = Module(g);
  const s32 depth = m.depth();
  if (depth <= 0 || depth > static_cast<s32>(kRasterContextRoom)) return 0;
  const u32 top = static_cast<u32>(depth - 1);
  // Lowered before the device is asked, so the entry is gone even when the selection below is
  // refused and 0 is returned.
  m.depth() = static_cast<s32>(top);
  const u32 popped = m.stack()[top];
  // With A and B pushed, the first pop selects A and returns B; the second selects the base raster
  // and returns A.
  const u32 below = top == 0 ? u32{m.base()} : u32{m.stack()[top - 1]};
  if (Device(g, kSlotSelectContext, 0, below, 0) == 0) return 0;
  return popped;
}

u32 RasterGetCurrentContext(Env& g) {
  const RasterModule m = Module(g);
  const s32 depth = m.depth();
  // An empty stack, or a depth outside the nine entries, answers with the base raster, the same
  // one a pop falls back to.
  if (depth <= 0 || depth > static_cast<s32>(kRasterContextRoom)) return m.base();
  return m.stack()[static_cast<u32>(depth - 1)];
}

u32 RasterContextOp14(Env& g, u32 value) {
  // Needs at least one pushed context; the base raster does not count. Otherwise the error is
  // raised and the device is not called.
  if (s32{Module(g).depth()} < 1) {
    RaiseError(g, kBaseModule, kErrorNoRasterContext);
    return 0;
  }
  Device(g, kSlotContext, 0, 0, value);
  return 1;
}

u32 RasterPairOp13(Env& g, u32 a, u32 b) {
  Device(g, kSlotPair, 0, a, b);
  return 1;
}

u32 RasterPointOp17(Env& g, Guest<Raster> raster, s32 x, s32 y) {
  return PointOp(g, kSlotPoint17, raster, x, y);
}

u32 RasterPointOp19(Env& g, Guest<Raster> raster, s32 x, s32 y) {
  return PointOp(g, kSlotPoint19, raster, x, y);
}

u32 RasterRectOp18(Env& g, Guest<Raster> raster, Guest<RasterRect> rectangle) {
  // Passes on the caller's own rectangle address, unlike the point operations, which build their
  // point on the guest stack.
  Device(g, kSlotRect, raster.address, rectangle.address, 0);
  return raster.address;
}

s32 RasterRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                         PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, kRegistry, size, id, constructor, destructor, copy);
}

s32 RasterGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, kRegistry, id);
}

u32 RasterValidatePlugins() {
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::RasterModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::RasterModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::RasterCreate),
    QV_SYMBOL_ROW(Cdecl, game::RasterDestroy),
    QV_SYMBOL_ROW(Cdecl, game::RasterCreateSubRaster),
    QV_SYMBOL_ROW(Cdecl, game::RasterGetOffset),
    QV_SYMBOL_ROW(Cdecl, game::RasterLock),
    QV_SYMBOL_ROW(Cdecl, game::RasterUnlock),
    QV_SYMBOL_ROW(Cdecl, game::RasterLockPalette),
    QV_SYMBOL_ROW(Cdecl, game::RasterUnlockPalette),
    QV_SYMBOL_ROW(Cdecl, game::RasterMipLevelCount),
    QV_SYMBOL_ROW(Cdecl, game::RasterShow),
    QV_SYMBOL_ROW(Cdecl, game::RasterPushContext),
    QV_SYMBOL_ROW(Cdecl, game::RasterPopContext),
    QV_SYMBOL_ROW(Cdecl, game::RasterGetCurrentContext),
    QV_SYMBOL_ROW(Cdecl, game::RasterContextOp14),
    QV_SYMBOL_ROW(Cdecl, game::RasterPairOp13),
    QV_SYMBOL_ROW(Cdecl, game::RasterPointOp17),
    QV_SYMBOL_ROW(Cdecl, game::RasterPointOp19),
    QV_SYMBOL_ROW(Cdecl, game::RasterRectOp18),
    QV_SYMBOL_ROW(Cdecl, game::RasterRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::RasterGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::RasterValidatePlugins),
};

}  // namespace
}  // namespace qv::game
