#pragma once
// The scene the handle commands' benchmark stands on: 64 objects with models behind the
// object table's handle cache, the image's clip value floor, and the dispatcher over every
// registered row with counting empty fakes of the model placement and turn and the cache
// read, whose calls are counted while counting is on.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/objects/object_records.h"
#include "runtime/dispatch.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/game/objects.h"

namespace qv::bench {

struct SceneCounts {
  static inline bool counting = false;
  static inline uint32_t model_position = 0;
  static inline uint32_t rotate = 0;
};

struct GameScene {
  static constexpr uint32_t kStackTop = 0x00D10000;
  static constexpr uint32_t kStackSize = 0x10000;
  static constexpr uint32_t kTable = 0x00E00000;
  static constexpr uint32_t kObjects = 64;
  static constexpr uint32_t kObjectBase = 0x00E10000;
  static constexpr uint32_t kModelBase = kObjectBase + kObjects * game::Object::kSize;
  static constexpr uint32_t kModelStride = 16 + 160;
  static constexpr uint32_t kImagePage = 0x2BB000;
  static constexpr uint32_t kLinkedValueFloor = 0x2BB0F4;
  static constexpr uint32_t kPoint = kStackTop - kStackSize + 0x100;

  static uint32_t Handle(uint32_t i) { return game::kFirstHandle + 2 * i; }
  static uint32_t ObjectAt(uint32_t i) { return kObjectBase + i * game::Object::kSize; }

  static u32 CacheGet(Env& g, u32 cache, u32 slot) {
    return slot <= 1023 ? g.Load<u32>(cache + 4 * slot) : 0;
  }
  static void ModelSetPosition(Env&, u32, u32) {
    if (SceneCounts::counting) ++SceneCounts::model_position;
  }
  static void RotateInPlace(Env&, u32, u32, f32) {
    if (SceneCounts::counting) ++SceneCounts::rotate;
  }

  // Once per process: the memory, the dispatcher and the planted scene.
  static uint8_t* SetUpOnce() {
    static uint8_t* mem = [] {
      if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
          !memory::Commit(kTable, 0x3000) || !memory::Commit(kObjectBase, 0x20000) ||
          !memory::Commit(kImagePage, 0x1000)) {
        std::abort();
      }
      static const uint32_t kNoResume[] = {0};
      static const dispatch::Image image{
          {0x00011000, 0x0035DE6C, 0x10000, 0x36A0C0, 0x00011000, 0, {0, 0}}, kNoResume, false};
      const uint32_t position = sym::game::ModelSetPosition.address;
      const uint32_t rotate = sym::game::ObjectRotateInPlace.address;
      const uint32_t cache = sym::game::ObjectTableCacheGet.address;
      std::vector<dispatch::Row> rows;
      for (const dispatch::Row& row : dispatch::RegisteredRows()) {
        if (row.address != position && row.address != rotate && row.address != cache) {
          rows.push_back(row);
        }
      }
      rows.push_back({cache, Thiscall<CacheGet>, "game::ObjectTableCacheGet"});
      rows.push_back({position, Cdecl<ModelSetPosition>, "game::ModelSetPosition"});
      rows.push_back({rotate, Thiscall<RotateInPlace>, "game::ObjectRotateInPlace"});
      if (!dispatch::BuildFrom(image, rows)) std::abort();
      uint8_t* base = memory::Base();
      X86Context ctx{};
      Env g{ctx, base};
      g.Store<f32>(kLinkedValueFloor, 0.25f);
      const game::ObjectTable table = g[Guest<game::ObjectTable>{kTable}];
      for (uint32_t i = 0; i < kObjects; ++i) {
        const game::Object o = g[Guest<game::Object>{ObjectAt(i)}];
        const uint32_t model = kModelBase + i * kModelStride;
        g.Store<u32>(model + 4, model + 16);
        o.model() = model;
        o.handle() = Handle(i);
        table.cache()[(Handle(i) - game::kFirstHandle) >> 1] = ObjectAt(i);
      }
      return base;
    }();
    return mem;
  }

  // A call as guest code makes it: the words pushed, a return sentinel, this in ecx.
  static void Call(X86Context& ctx, uint8_t* mem, uint32_t target, uint32_t self,
                   std::initializer_list<uint32_t> words) {
    ctx.esp = kStackTop - 4 - 4 * static_cast<uint32_t>(words.size());
    Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
    uint32_t at = ctx.esp + 4;
    for (const uint32_t word : words) {
      Store<uint32_t>(mem, at, word);
      at += 4;
    }
    ctx.ecx = self;
    dispatch::CallIndirect(ctx, mem, target);
  }
};

}  // namespace qv::bench
