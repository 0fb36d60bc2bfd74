#pragma once
// What the level controllers' frame benchmarks plant alike: the guest memory of a frame (the
// stack, the controller's heap, a bump heap behind the C runtime's allocation routines and
// the image pages the controllers read), the dispatcher with the fakes both frames call,
// each noting its entry, and the world root and the actor with their tables at one scratch
// block.

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "bench/controller_frame.h"
#include "bench/engine_guest.h"
#include "bench/game_scene.h"
#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "runtime/dispatch.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/components.h"
#include "symbols/game/shell.h"

namespace qv::bench {

struct ControllerScene {
  static constexpr uint32_t kStackTop = GameScene::kStackTop;
  static constexpr uint32_t kStackSize = GameScene::kStackSize;
  static constexpr uint32_t kHeap = 0x00E00000;
  static constexpr uint32_t kWorld = kHeap;
  static constexpr uint32_t kFocus = kHeap + 0x100;
  static constexpr uint32_t kBumpHeap = 0x00E10000;
  static constexpr uint32_t kBumpHeapSize = 0x10000;
  static constexpr uint32_t kNow = 100000;
  using Heap = BumpHeap<kBumpHeap, kBumpHeapSize>;

  static void ShakeUpdate(Env&, u32) { Note<sym::game::ComponentShakeUpdate.address>(); }
  static u32 IsFlagSet(Env&, u32, u32) {
    Note<sym::game::HandleIsFlagSet.address>();
    return 0;
  }
  static u32 TimeMs(Env&) {
    Note<sym::game::GetTimeMs.address>();
    return kNow;
  }
  // A box of 1 to -1 on each axis.
  static u32 ChildBox(Env& g, u32, u32, u32 box, u32) {
    Note<sym::game::ChildGetBox.address>();
    for (u32 k = 0; k < 6; ++k) g.Store<f32>(box + 4 * k, k < 3 ? 1.0f : -1.0f);
    return 1;
  }
  static void ModelPosition(Env&, u32, u32, u32) {
    Note<sym::game::HandleSetModelPosition.address>();
  }
  static f64 Normalize(Env&, u32, u32) {
    Note<sym::game::Vec3Normalize.address>();
    return 1.0;
  }
  static u32 MarkChanged(Env&, u32 m) {
    Note<sym::game::MatrixMarkChanged.address>();
    return m;
  }
  static u32 SetMatrix(Env&, u32, u32, u32) {
    Note<sym::game::HandleSetMatrix.address>();
    return 1;
  }
  static void BodyToPoint(Env&, u32, u32) { Note<sym::game::ComponentRefBodyToPoint.address>(); }

  // Once per process: the stack, `heap_size` bytes at kHeap, the bump heap, the image pages
  // the controllers read and the `extra` (address, size) ranges committed; the dispatcher
  // over every registered row with the shared fakes and the frame's own; the image's float
  // zero planted; the world root at kWorld and the actor at kFocus, the root's object table
  // and child list at `scratch`. Aborts when the memory cannot be had.
  static uint8_t* SetUp(uint32_t heap_size,
                        std::initializer_list<std::pair<uint32_t, uint32_t>> extra,
                        std::span<const dispatch::Row> own_fakes, uint32_t scratch) {
    bool committed = memory::Reserve() && memory::Commit(kStackTop - kStackSize, kStackSize) &&
                     memory::Commit(kHeap, heap_size) && memory::Commit(kBumpHeap, kBumpHeapSize);
    for (const auto& [address, size] : extra)
      committed = committed && memory::Commit(address, size);
    for (const auto& [address, size] : std::initializer_list<std::pair<uint32_t, uint32_t>>{
             {0x2B9000, 0x3000},
             {0x2D5000, 0x1000},
             {0x32F000, 0x1000},
             {0x334000, 0x1000},
             {game::kMemoryFunctions & ~0xFFFu, 0x1000}}) {
      committed = committed && memory::Commit(address, size);
    }
    if (!committed) std::abort();
    X86Context ctx{};
    Env g{ctx, memory::Base()};
    std::vector<dispatch::Row> fakes = {
        FakeRow("game::ComponentShakeUpdate", Thiscall<ShakeUpdate>),
        FakeRow("game::HandleIsFlagSet", Thiscall<IsFlagSet>),
        FakeRow("game::GetTimeMs", Cdecl<TimeMs>),
        FakeRow("game::ChildGetBox", Thiscall<ChildBox>),
        FakeRow("game::HandleSetModelPosition", Thiscall<ModelPosition>),
        FakeRow("game::Vec3Normalize", Cdecl<Normalize>),
        FakeRow("game::MatrixMarkChanged", Cdecl<MarkChanged>),
        FakeRow("game::HandleSetMatrix", Thiscall<SetMatrix>),
        FakeRow("game::ComponentRefBodyToPoint", Thiscall<BodyToPoint>),
    };
    fakes.insert(fakes.end(), own_fakes.begin(), own_fakes.end());
    Heap::BuildDispatcher(g, fakes);
    g[game::kFloatZero] = 0.0f;
    g.Store<u32>(game::kWorldRootPointer.address, kWorld);
    g.Store<u32>(game::kActorPointer.address, kFocus);
    const game::WorldRoot w = g[Guest<game::WorldRoot>{kWorld}];
    w.object_table() = Guest<game::ObjectTable>{scratch};
    w.child_list_owner() = Guest<game::ChildListOwner>{scratch};
    return g.mem;
  }
};

}  // namespace qv::bench
