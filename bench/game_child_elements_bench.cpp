// game::RunChildElements, one pass over 64 children each with an armed contact element
// naming the next child, whose cached boxes do not touch, through its row with the real
// child lookups, box cache and probe behind it, against BM_ContactProbes, the same 64
// game::CollisionProbe calls through its row on the cached boxes, in one run.

#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "game/commands/action_queue.h"
#include "game/commands/child_list_owner.h"
#include "game/commands/child_records.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/game/commands.h"

namespace {

using namespace qv;

// Times one guest pass over a linked list of children, each holding an armed contact element,
// against the bare collision probes on the same pairs of boxes. SetUpOnce writes the children,
// elements and payloads once and both benchmarks share them. The boxes stand apart, so no element
// should fire and each pass finds the same work as the one before. The pass is checked by element
// state after its loop, the probes by their result on each call.
constexpr uint32_t kPass = sym::game::RunChildElements.address;
constexpr uint32_t kProbe = sym::game::CollisionProbe.address;
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x01000000;
constexpr uint32_t kHeapSize = 0x10000;
constexpr uint32_t kRecords = 0x00E20000;
constexpr uint32_t kRoot = kRecords;
constexpr uint32_t kOwner = kRecords + 0x100;
constexpr uint32_t kRunner = kRecords + 0x300;
// The gaps in this layout set the room per record: 448 bytes for each of the 64 children and 64
// bytes for each element. The payloads take 16 bytes each.
constexpr uint32_t kChildren = kRecords + 0x1000;
constexpr uint32_t kElements = kRecords + 0x8000;
constexpr uint32_t kPayloads = kRecords + 0x9000;
constexpr uint32_t kChildCount = 64;
constexpr f32 kReach = 5.0f;
using Heap = bench::BumpHeap<kHeap, kHeapSize>;

uint32_t Child(uint32_t i) {
  return kChildren + game::ChildListNode::kSize * i;
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    uint8_t* base = bench::CommitEngineGuest(kStackTop, kStackSize, kHeap, kHeapSize,
                                             game::kMemoryFunctions & ~0xFFFu);
    const uint32_t pages[] = {0x2B9000, 0x2BA000, 0x2D3000, 0x32F000};
    if (!memory::Commit(kRecords, 0x10000)) std::abort();
    for (const uint32_t page : pages) {
      if (!memory::Commit(page, 0x1000)) std::abort();
    }
    X86Context ctx = bench::EngineGuestContext(kStackTop);
    Env g{ctx, base};
    Heap::BuildDispatcher(g);
    // The probe's triangles: corners i, i+1, i+2 (mod 8).
    for (uint16_t t = 0; t < 12; ++t) {
      for (uint16_t j = 0; j < 3; ++j) {
        // Three 16-bit corner indices make a 6-byte triangle. The modulo keeps them within the
        // box's eight corners: triangle 7 is 7, 0, 1.
        g.Store<u16>(game::kProbeTriangles + 6 * t + 2 * j, static_cast<u16>((t + j) % 8));
      }
    }
    g.Store<u32>(game::kWorldRootPointer.address, kRoot);
    const game::WorldRoot root = g[Guest<game::WorldRoot>{kRoot}];
    root.child_list_owner() = Guest<game::ChildListOwner>{kOwner};
    root.action_runner() = Guest<game::ActionRunner>{kRunner};
    root.object_table() = Guest<game::ObjectTable>{kRecords + 0x200};
    root.time() = 16;
    root.previous_time() = 0;
    const game::ActionRunner r = g[Guest<game::ActionRunner>{kRunner}];
    r.vtable() = game::kActionRunnerVtable;
    r.enabled() = 1;
    for (uint32_t i = 0; i < kChildCount; ++i) {
      const game::ChildListNode n = g[Guest<game::ChildListNode>{Child(i)}];
      n.id() = game::kFirstChildId + i;
      n.target() = 0x2000000 + 2 * i;
      n.has_elements() = 1;
      // The last child gets 0, which ends the list.
      n.next() = i + 1 == kChildCount ? 0 : Child(i + 1);
      // Boxes 10 apart along x, cached for this frame.
      const f32 x = 10.0f * static_cast<f32>(i);
      // Maximum corner first, then minimum: child 2 gets (21, 1, 1) and (20, 0, 0). Neighbours are
      // left with a gap of 9 along x, wider than kReach.
      const f32 box[6] = {x + 1.0f, 1.0f, 1.0f, x, 0.0f, 0.0f};
      for (uint32_t k = 0; k < 6; ++k) g.Store<f32>(n.box() + 4 * k, box[k]);
      // The stamp matches root.time() above, which marks the box as cached for the current frame.
      // Change the two together.
      g.Store<u32>(Child(i) + 220, 16);
      const uint32_t e = kElements + game::ChildElement::kSize * i;
      const uint32_t p = kPayloads + 16 * i;
      const game::ChildElement v = g[Guest<game::ChildElement>{e}];
      v.kind() = game::kElementContact;
      v.state() = game::kElementArmed;
      v.payload() = p;
      n.first_element() = e;
      // The ids wrap, so child 63 names child 0 and there are as many pairs as children.
      g.Store<u32>(p, game::kFirstChildId + (i + 1) % kChildCount);
      g.Store<u32>(p + 8, 0xFFFFFFFF);
    }
    g[Guest<game::ChildListOwner>{kOwner}].first_child() = Child(0);
    return base;
  }();
  return mem;
}

void BM_RunChildElements(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  for (auto _ : state) {
    // Puts the heap back to its start before each pass, so that allocations cannot pile up over
    // the iterations in its 64 KB.
    Heap::Reset();
    ctx.esp = kStackTop - 16;
    ctx.ecx = kRunner;
    Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
    dispatch::CallIndirect(ctx, mem, kPass);
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
  // No element fired.
  Env g{ctx, mem};
  for (uint32_t i = 0; i < kChildCount; ++i) {
    // An element that fired would have left the armed state, and the loop would have timed
    // something other than the quiet case.
    if (g[Guest<game::ChildElement>{kElements + game::ChildElement::kSize * i}].state() !=
        game::kElementArmed) {
      std::abort();
    }
  }
}
BENCHMARK(BM_RunChildElements);

void BM_ContactProbes(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  for (auto _ : state) {
    Heap::Reset();
    for (uint32_t i = 0; i < kChildCount; ++i) {
      // The pairing follows the payload ids, including the wrap from child 63 to child 0, so both
      // benchmarks probe the same boxes.
      const uint32_t a = Child(i) + 164;
      const uint32_t b = Child((i + 1) % kChildCount) + 164;
      // The frame needs 28 bytes: the sentinel, five argument words and the float at offset 24.
      // Starting 32 below the top keeps it inside the committed stack, where the 16 used for the
      // pass would not.
      ctx.esp = kStackTop - 32;
      ctx.ecx = kOwner;
      const uint32_t words[] = {dispatch::ReturnSentinel, a, Child(i) + 80, b, 0, 0};
      for (uint32_t k = 0; k < 6; ++k) Store<uint32_t>(mem, ctx.esp + 4 * k, words[k]);
      // Stored apart from the words because it must go in as float bits, not as an integer 5.
      Store<f32>(mem, ctx.esp + 24, kReach);
      dispatch::CallIndirect(ctx, mem, kProbe);
      if (ctx.eax != 0) std::abort();
    }
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ContactProbes);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv, {{"BM_RunChildElements", "BM_ContactProbes"}});
}
