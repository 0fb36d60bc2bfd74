#pragma once
// What the level controllers' frame benchmarks share: their fakes note their entries while
// one update is recorded, and the baseline makes the same calls through the dispatcher.
// RegisterFrame makes a frame's figure and its baseline.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/game_scene.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/table.h"

namespace qv::bench {

inline bool g_recording = false;
inline std::vector<uint32_t> g_trace;

template <uint32_t kEntry>
void Note() {
  if (g_recording) g_trace.push_back(kEntry);
}

// A method called at `target` with `words` stack words, each the scratch address.
inline void CallMethod(X86Context& ctx, uint8_t* mem, uint32_t target, uint32_t self,
                       uint32_t words, uint32_t scratch) {
  ctx.esp = GameScene::kStackTop - 4 - 4 * words;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  for (uint32_t i = 0; i < words; ++i) Store<uint32_t>(mem, ctx.esp + 4 + 4 * i, scratch);
  ctx.ecx = self;
  dispatch::CallIndirect(ctx, mem, target);
  ctx.fpu_top = 0;
}

struct ControllerFrame {
  uint32_t update;   // the update method's entry
  uint32_t self;     // the controller
  uint32_t scratch;  // every argument of the replayed calls
  uint8_t* (*set_up)();
  void (*rewind)(Env&);  // puts back what a frame changes, before each run
  // Aborts when the recorded frame did not take the paths the figure means to measure.
  void (*check)(Env&, size_t calls);
};

struct TraceCall {
  uint32_t target;
  uint32_t words;
};

// The entries the fakes noted while recording, each with its row's stack words; an entry
// without a row aborts.
inline std::vector<TraceCall> NotedCalls() {
  std::vector<TraceCall> calls;
  for (const uint32_t target : g_trace) {
    const game::Symbol* s = game::FindSymbol(target);
    if (s == nullptr) std::abort();
    calls.push_back({target, s->shape.stack_words});
  }
  return calls;
}

// One update recorded: the calls it makes of the fakes, in order, with their stack words;
// once for each frame of a program.
inline const std::vector<TraceCall>& Trace(const ControllerFrame& f, X86Context& ctx,
                                           uint8_t* mem) {
  static std::map<const ControllerFrame*, std::vector<TraceCall>> traces;
  const auto found = traces.find(&f);
  if (found != traces.end()) return found->second;
  Env g{ctx, mem};
  f.rewind(g);
  g_trace.clear();
  g_recording = true;
  CallMethod(ctx, mem, f.update, f.self, 0, f.scratch);
  g_recording = false;
  std::vector<TraceCall> calls = NotedCalls();
  f.check(g, calls.size());
  return traces.emplace(&f, std::move(calls)).first->second;
}

inline void RunFrame(benchmark::State& state, const ControllerFrame& f) {
  uint8_t* mem = f.set_up();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  Trace(f, ctx, mem);
  Env g{ctx, mem};
  for (auto _ : state) {
    f.rewind(g);
    CallMethod(ctx, mem, f.update, f.self, 0, f.scratch);
    benchmark::DoNotOptimize(ctx);
  }
}

inline void RunFrameCalls(benchmark::State& state, const ControllerFrame& f) {
  uint8_t* mem = f.set_up();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  const std::vector<TraceCall>& trace = Trace(f, ctx, mem);
  Env g{ctx, mem};
  for (auto _ : state) {
    f.rewind(g);
    for (const TraceCall& call : trace)
      CallMethod(ctx, mem, call.target, f.scratch, call.words, f.scratch);
    benchmark::DoNotOptimize(ctx);
  }
}

// Registers `name`, the frame's update as built, and `name`Calls, its baseline (the calls
// the recorded update made of the fakes, through the dispatcher); returns the pair for
// RunWithBaselines.
inline std::pair<std::string, std::string> RegisterFrame(const std::string& name,
                                                         const ControllerFrame& f) {
  std::string calls = name + "Calls";
  benchmark::RegisterBenchmark(name.c_str(), [&f](benchmark::State& state) { RunFrame(state, f); });
  benchmark::RegisterBenchmark(calls.c_str(),
                               [&f](benchmark::State& state) { RunFrameCalls(state, f); });
  return {name, std::move(calls)};
}

}  // namespace qv::bench
