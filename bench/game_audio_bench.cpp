// game::SweepFinishedVoices over 100 slots of table 0, 96 idle and 4 one-shots whose voices
// still play, through its row with the real DirectSound replacements behind it, against
// the same 4 status calls and the commit made alone through the dispatcher. And
// game::UpdateSoundSource over 64 sound sets with a held cue and no voice, out of the
// listener's range with audio on (each measures its distance and posts nothing), against
// 64 calls of an empty cdecl fake of the same two words through the dispatcher.

#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "audio/dsound_state.h"
#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "game/audio/image_data.h"
#include "game/audio/sound_set.h"
#include "game/audio/voice_slot.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x01000000;
constexpr uint32_t kHeapSize = 0x10000;
constexpr uint32_t kSlots = 0x00E00000;
constexpr uint32_t kBuffers = 0x00E10000;  // the voices' handles, 64 bytes apart
constexpr uint32_t kStatus = kStackTop - 0x200;
constexpr uint32_t kSlotCount = 100;
constexpr uint32_t kPlayingEvery = 25;       // slots 0, 25, 50 and 75
constexpr uint32_t kSets = 0x00E08000;       // the sound sets, 36 bytes apart
constexpr uint32_t kPositions = 0x00E0A000;  // their positions, 12 bytes apart
constexpr uint32_t kListenerAt = 0x00E0B000;
constexpr uint32_t kSetCount = 64;
constexpr uint32_t kNone = 0xFFFFFFFF;
// The page of the audio layer's words at their addresses (audio on, the listener word).
constexpr uint32_t kAudioWords = 0x0033B000;
using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// The empty fake the sources are measured against, at the stop of a set's sound, which a
// source out of range with audio on never reaches.
u32 EmptySource(Env&, u32, u32) {
  return kNone;
}

void PlantSoundSources(Env& g) {
  g[game::kAudioEnabled] = 1;
  g[game::kListenerPosition] = kListenerAt;
  for (uint32_t axis = 0; axis < 3; ++axis) g.Store<f32>(kListenerAt + 4 * axis, 0.0f);
  for (uint32_t i = 0; i < kSetCount; ++i) {
    const game::SoundSet set = g[Guest<game::SoundSet>{kSets + game::SoundSet::kSize * i}];
    set.voice() = -1;
    set.cue() = -1;
    set.held_cue() = 0x1000040;
    set.line() = -1;
    set.range() = 10;
    set.flat() = 0;
    set.variant() = 0;
    const uint32_t at = kPositions + 12 * i;
    g.Store<f32>(at, 100.0f + static_cast<f32>(i));
    g.Store<f32>(at + 4, 0.0f);
    g.Store<f32>(at + 8, 50.0f);
  }
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    uint8_t* base = bench::CommitEngineGuest(kStackTop, kStackSize, kHeap, kHeapSize,
                                             game::kEngineGlobals & ~0xFFFu);
    if (!memory::Commit(kSlots, 0x20000) || !memory::Commit(kAudioWords, 0x1000)) std::abort();
    dsound::SetMixingThreadsForTest(false);
    X86Context ctx = bench::EngineGuestContext(kStackTop);
    Env g{ctx, base};
    const dispatch::Row fakes[] = {bench::FakeRow("game::StopSoundHandle", Cdecl<EmptySource>)};
    Heap::BuildDispatcher(g, fakes);
    PlantSoundSources(g);
    g.Store<u16>(game::kVoiceCounts, kSlotCount);
    g.Store<u32>(game::kVoiceTables, kSlots);
    g[game::kVoiceHandleShift] = 2;
    g[game::kDirectSound] = 0x4000;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
      const game::VoiceSlot slot = g[Guest<game::VoiceSlot>{kSlots}.At(i)];
      const uint32_t buffer = kBuffers + 64 * i;
      slot.buffer() = buffer;
      dsound::Voice& v = dsound::AddVoice(buffer);
      const bool playing = i % kPlayingEvery == 0;
      slot.flags() = playing ? game::kSlotOneShot : game::kSlotFree;
      v.playing = playing ? 1 : 0;
      v.looping = 1;
    }
    return base;
  }();
  return mem;
}

void Call(X86Context& ctx, uint8_t* mem, uint32_t entry, std::initializer_list<uint32_t> words) {
  ctx.esp = kStackTop - 64;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  uint32_t at = ctx.esp + 4;
  for (const uint32_t w : words) {
    Store<uint32_t>(mem, at, w);
    at += 4;
  }
  dispatch::CallIndirect(ctx, mem, entry);
}

void BM_SweepFinishedVoices(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  Call(ctx, mem, sym::game::SweepFinishedVoices.address, {});
  // The playing one-shots must be left as they are, or the figure means nothing.
  for (uint32_t i = 0; i < kSlotCount; i += kPlayingEvery) {
    if (Load<u16>(mem, kSlots + 68 * i + 6) != game::kSlotOneShot) std::abort();
  }
  for (auto _ : state) {
    Call(ctx, mem, sym::game::SweepFinishedVoices.address, {});
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SweepFinishedVoices);

void BM_SweepStatusCalls(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kSlotCount; i += kPlayingEvery) {
      Call(ctx, mem, sym::game::SdkBufferGetStatus.address, {kBuffers + 64 * i, kStatus});
    }
    Call(ctx, mem, sym::game::SdkSoundCommitDeferredSettings.address, {0x4000});
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SweepStatusCalls);

void CallSources(X86Context& ctx, uint8_t* mem, uint32_t entry) {
  for (uint32_t i = 0; i < kSetCount; ++i)
    Call(ctx, mem, entry, {kSets + game::SoundSet::kSize * i, kPositions + 12 * i});
}

void BM_UpdateSoundSources(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  // Every source must stay silent and out of range, or the figure means nothing.
  for (uint32_t i = 0; i < kSetCount; ++i) {
    Call(ctx, mem, sym::game::UpdateSoundSource.address,
         {kSets + game::SoundSet::kSize * i, kPositions + 12 * i});
    if (ctx.eax != kNone) std::abort();
  }
  for (auto _ : state) {
    CallSources(ctx, mem, sym::game::UpdateSoundSource.address);
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UpdateSoundSources);

void BM_SoundSourceCalls(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  for (auto _ : state) {
    CallSources(ctx, mem, sym::game::StopSoundHandle.address);
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SoundSourceCalls);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv,
                                     {{"BM_SweepFinishedVoices", "BM_SweepStatusCalls"},
                                      {"BM_UpdateSoundSources", "BM_SoundSourceCalls"}});
}
