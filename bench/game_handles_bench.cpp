// A mix of handle commands on 64 objects, each through the dispatcher at its table entry
// (model position, turn about the up row, flag 4, a linked clip value, a channel's bit 2),
// against the neighbour calls the mix makes (the handle lookup five times, the placement,
// the turn, the floor test and the clip entry) made directly through the dispatcher, in one
// run.

#include <bit>
#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/game_scene.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/objects.h"

namespace {

using namespace qv;
using bench::GameScene;
using bench::SceneCounts;

constexpr uint32_t kSetPosition = sym::game::HandleSetModelPosition.address;
constexpr uint32_t kRotate = sym::game::HandleRotateAboutUp.address;
constexpr uint32_t kFlag4 = sym::game::HandleSetFlag4.address;
constexpr uint32_t kLinked = sym::game::HandleSetLinkedValue.address;
constexpr uint32_t kBit2 = sym::game::HandleSetChannelBit2.address;
constexpr uint32_t kFromHandle = sym::game::ObjectFromHandle.address;
constexpr uint32_t kModelSetPosition = sym::game::ModelSetPosition.address;
constexpr uint32_t kRotateInPlace = sym::game::ObjectRotateInPlace.address;
constexpr uint32_t kFloatSumGreater = sym::game::FloatSumGreater.address;
constexpr uint32_t kGetClip = sym::game::ObjectGetClip.address;
const uint32_t kAngle = std::bit_cast<uint32_t>(0.5f);
const uint32_t kValue = std::bit_cast<uint32_t>(1.5f);
const uint32_t kFloor = std::bit_cast<uint32_t>(0.25f);
const uint32_t kZero = std::bit_cast<uint32_t>(0.0f);

void Mix(X86Context& ctx, uint8_t* mem) {
  for (uint32_t i = 0; i < GameScene::kObjects; ++i) {
    const uint32_t h = GameScene::Handle(i);
    GameScene::Call(ctx, mem, kSetPosition, GameScene::kTable, {h, GameScene::kPoint});
    GameScene::Call(ctx, mem, kRotate, GameScene::kTable, {h, kAngle});
    GameScene::Call(ctx, mem, kFlag4, GameScene::kTable, {h, i & 1});
    GameScene::Call(ctx, mem, kLinked, GameScene::kTable, {h, i % 3, kValue});
    GameScene::Call(ctx, mem, kBit2, GameScene::kTable, {h, 1 + (i & 1), 1});
  }
}

// The fakes' calls of one mix, counted once, and checked against the neighbour calls the
// baseline makes.
void CountOnce(X86Context& ctx, uint8_t* mem) {
  if (SceneCounts::model_position != 0) return;
  SceneCounts::counting = true;
  Mix(ctx, mem);
  SceneCounts::counting = false;
  if (SceneCounts::model_position != GameScene::kObjects ||
      SceneCounts::rotate != GameScene::kObjects) {
    std::abort();
  }
}

void BM_HandleCommandMix(benchmark::State& state) {
  uint8_t* mem = GameScene::SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  CountOnce(ctx, mem);
  for (auto _ : state) {
    Mix(ctx, mem);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_HandleCommandMix);

void BM_HandleCommandCalls(benchmark::State& state) {
  uint8_t* mem = GameScene::SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  CountOnce(ctx, mem);
  for (auto _ : state) {
    for (uint32_t i = 0; i < GameScene::kObjects; ++i) {
      const uint32_t h = GameScene::Handle(i);
      const uint32_t object = GameScene::ObjectAt(i);
      for (int n = 0; n < 5; ++n) GameScene::Call(ctx, mem, kFromHandle, GameScene::kTable, {h});
      const uint32_t model = GameScene::kModelBase + i * GameScene::kModelStride;
      GameScene::Call(ctx, mem, kModelSetPosition, 0, {model, GameScene::kPoint});
      GameScene::Call(ctx, mem, kRotateInPlace, object, {2, kAngle});
      GameScene::Call(ctx, mem, kFloatSumGreater, 0, {kValue, kZero, kFloor});
      GameScene::Call(ctx, mem, kGetClip, object, {i % 3});
    }
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_HandleCommandCalls);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv,
                                     {{"BM_HandleCommandMix", "BM_HandleCommandCalls"}});
}
