// The object table's handle lookup with its object in the cache (the lookup and its cache
// read, two dispatched calls) against an empty one-argument method, each called at its
// entry through dispatch::CallIndirect, in one run.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "engine/symbols.h"
#include "game/objects/object_records.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kFromHandle = game::SymbolAddress("game::ObjectFromHandle");
constexpr uint32_t kCacheGet = game::SymbolAddress("game::ObjectTableCacheGet");
constexpr uint32_t kEmptyMethod = game::SymbolAddress("game::EmptyMethodOneArg<0x112CB>");
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kTable = 0x00E00000;
constexpr uint32_t kObject = 0x00E02000;
constexpr uint32_t kHandle = 0x2000002;

// The cache read as its text gives it: the entry below 1024, else 0.
u32 CacheGet(Env& g, u32 cache, u32 slot) {
  return slot <= 1023 ? g.Load<u32>(cache + 4 * slot) : 0;
}

HostFunction RegisteredAt(uint32_t address) {
  for (const dispatch::Row& row : dispatch::RegisteredRows()) {
    if (row.address == address) return row.function;
  }
  std::abort();
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kTable, 0x3000)) {
      std::abort();
    }
    static const uint32_t kNoResume[] = {0};
    static const dispatch::Image image{
        {0x00011000, 0x0035DE6C, 0x10000, 0x36A0C0, 0x00011000, 0, {0, 0}}, kNoResume, false};
    const std::vector<dispatch::Row> rows = {
        {kFromHandle, RegisteredAt(kFromHandle), "game::ObjectFromHandle"},
        {kCacheGet, Thiscall<CacheGet>, "game::ObjectTableCacheGet"},
        {kEmptyMethod, RegisteredAt(kEmptyMethod), "game::EmptyMethodOneArg<0x112CB>"}};
    if (!dispatch::BuildFrom(image, rows)) std::abort();
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    const game::ObjectTable table = g[Guest<game::ObjectTable>{kTable}];
    table.cache()[(kHandle - game::kFirstHandle) >> 1] = kObject;
    g[Guest<game::Object>{kObject}].handle() = kHandle;
    return base;
  }();
  return mem;
}

// A thiscall of one stack word at `target`, as a caller pushes it.
void CallMethod(X86Context& ctx, uint8_t* mem, uint32_t target, uint32_t self, uint32_t word) {
  ctx.esp = kStackTop - 8;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  Store<uint32_t>(mem, ctx.esp + 4, word);
  ctx.ecx = self;
  dispatch::CallIndirect(ctx, mem, target);
}

void BM_ObjectFromHandleCached(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  for (auto _ : state) {
    CallMethod(ctx, mem, kFromHandle, kTable, kHandle);
    if (ctx.eax != kObject) std::abort();
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_ObjectFromHandleCached);

void BM_EmptyMethodCall(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  for (auto _ : state) {
    CallMethod(ctx, mem, kEmptyMethod, kTable, kHandle);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_EmptyMethodCall);

}  // namespace

int main(int argc, char** argv) {
  qv::bench::RunWithBaselines(argc, argv, {{"BM_ObjectFromHandleCached", "BM_EmptyMethodCall"}});
  return 0;
}
