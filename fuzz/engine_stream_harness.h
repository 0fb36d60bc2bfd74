#pragma once
// The engine's fuzz targets: each input read through a real stream reader on an engine
// fixture (its guest heap, the real modules open). Every failure the fixture reports (a
// guest block leaked, freed twice or never given, a call that broke its shape) ends the run
// with its message, and so does a guest block the reader made and its owner's release did
// not give back. A request larger than the guest heap is a refusal the reader has to
// answer, not a finding.
//
// Making a booted engine takes longer than a hundred reads, so one fixture serves many
// inputs: each input's stream and records lie in an area of their own, rewritten for every
// input, and the fixture is made again after a refusal, once half its heap is spent (it
// never reuses a block; so an input's own allocations of up to half the heap are never
// refused for what inputs before it took, and a finding replays alone) and after every few
// thousand inputs.
//
// Input: a selector byte choosing the reader, then the stream's bytes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "engine/core/streams.h"
#include "engine/testing/engine_fixture.h"
#include "fuzz/failure_text.h"
#include "runtime/memory.h"

namespace qv::fuzz {

// The input's area: the memory stream's record, a few records of the reader's caller, then
// the stream's bytes.
constexpr uint32_t kInputArea = 0x30000000;
constexpr uint32_t kInputRecords = kInputArea + 0x100;
constexpr uint32_t kInputBytes = kInputArea + 0x1000;
constexpr size_t kLargestInput = 256 << 10;
constexpr uint32_t kInputAreaSize = 0x1000 + kLargestInput;
// Inputs one fixture serves at most.
constexpr uint32_t kInputsPerEngine = 2000;

// The fixture's steps and calls, open to the target's readers.
template <class Fixture>
class EngineHarness final : public Fixture {
 public:
  void TestBody() override {}
  void Up() { this->SetUp(); }
  void Down() { this->TearDown(); }
  using Fixture::CallNamed;
  using Fixture::CloseMemory;
  using Fixture::env;
  using Fixture::InstallHooks;
  using Fixture::LiveBlocks;
  using Fixture::OpenMemoryWrite;
  using Fixture::PlantString;
  using Fixture::PlantWords;

  // Whether the heap has spent half its room: the address of a new block tells.
  bool HeapHalfSpent() {
    const uint32_t probe = Call("game::CrtMalloc", {1});
    Call("game::CrtFree", {probe});
    return probe == 0 || probe - testing::kHookHeapStart > testing::kHookHeapSize / 2;
  }

  // A call as the game makes it, its arguments taken off the stack after.
  uint32_t Call(std::string_view name, const std::vector<uint32_t>& words) {
    const uint32_t esp = this->ctx.esp;
    const uint32_t result = CallNamed(name, words);
    this->ctx.esp = esp;
    return result;
  }

  // Zeroed words of the input's area for the reader's caller (lists, buffers), `count`
  // words at the index.
  uint32_t Record(uint32_t index, uint32_t words) {
    if (!memory::Commit(kInputArea, kInputAreaSize)) std::abort();
    const uint32_t at = kInputRecords + 64 * index;
    std::memset(this->mem + at, 0, 4 * words);
    return at;
  }

  // Reads with every pool slot a guest block of its own, so that the count of live blocks
  // shows each object the reader made; the pools the fixture filled come back after. With
  // QV_FUZZ_BLOCKS set, a leak lists every live block with its size.
  template <class Read>
  void ReadCounted(std::string_view what, std::span<const uint8_t> bytes, Read read) {
    if (!memory::Commit(kInputArea, kInputAreaSize)) std::abort();
    if (!bytes.empty()) std::memcpy(this->mem + kInputBytes, bytes.data(), bytes.size());
    const game::StreamMemory data = env()[Guest<game::StreamMemory>{kInputArea}];
    data.buffer() = kInputBytes;
    data.size() = static_cast<uint32_t>(bytes.size());
    const uint32_t esp = this->ctx.esp;
    InstallHooks(1);
    const uint32_t before = LiveBlocks();
    const uint32_t stream =
        this->testing::EngineFixture::Open(game::kStreamMemory, game::kStreamRead, kInputArea);
    if (stream != 0) {
      read(stream);
      this->testing::EngineFixture::Close(stream);
    }
    const uint32_t after = LiveBlocks();
    InstallHooks(0);
    this->ctx.esp = esp;
    if (after != before) {
      ADD_FAILURE() << what << " left " << static_cast<int64_t>(after) - before
                    << " guest blocks behind";
      if (std::getenv("QV_FUZZ_BLOCKS")) this->ExpectNoLeaks();
    }
  }
};

inline bool IsRefusal(const ::testing::TestPartResult& result) {
  return std::string_view(result.message()).find("guest heap is full") != std::string_view::npos;
}

// Aborts with every failure but refusals; gives whether there was a refusal.
inline bool CheckFailures(const ::testing::TestPartResultArray& failures) {
  bool found = false;
  bool refused = false;
  for (int i = 0; i < failures.size(); ++i) {
    const ::testing::TestPartResult& result = failures.GetTestPartResult(i);
    if (IsRefusal(result)) {
      refused = true;
      continue;
    }
    WriteFailureText(result.file_name(), result.line_number(), result.message());
    found = true;
  }
  if (found) std::abort();
  return refused;
}

// The fixture serving inputs, of whichever kind, and its take-down; one at a time, as
// every fixture works on the one guest space.
struct ServingEngine {
  void* fixture = nullptr;
  void (*down)(void*) = nullptr;
  uint32_t inputs = 0;
};
inline ServingEngine serving;

inline void TakeDownServing() {
  if (serving.fixture == nullptr) return;
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
    serving.down(serving.fixture);
    serving = {};
  }
  CheckFailures(failures);
}

// The take-down of a serving fixture of one kind: one function for the kind, whichever body
// it serves, so that the targets' several readers on one fixture kind share it.
template <class Fixture>
void TakeDown(void* fixture) {
  EngineHarness<Fixture>* engine = static_cast<EngineHarness<Fixture>*>(fixture);
  engine->Down();
  delete engine;
}

// Runs the body on the serving fixture, made first when there is none of this kind.
template <class Fixture, class Body>
void RunInEngine(Body body) {
  using Harness = EngineHarness<Fixture>;
  void (*const down)(void*) = &TakeDown<Fixture>;
  if (serving.down != down) TakeDownServing();
  ::testing::TestPartResultArray failures;
  bool spent = false;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
    if (serving.fixture == nullptr) {
      Harness* engine = new Harness;
      serving = {engine, down, 0};
      engine->Up();
    }
    Harness& engine = *static_cast<Harness*>(serving.fixture);
    if (failures.size() == 0) body(engine);
    spent = engine.HeapHalfSpent();
  }
  const bool refused = CheckFailures(failures);
  if (refused || spent || ++serving.inputs == kInputsPerEngine) TakeDownServing();
}

// A reader of a chunk: the chunk's type, the reader and the release of what it made.
struct ChunkReader {
  uint32_t type;
  const char* read;
  const char* release;
};

// A player of what a reader made advanced by a frame, a long step and a frame again, each a
// call of the advance (object, seconds): data under which an advance never ends is found.
template <class Fixture>
void AdvanceInSteps(EngineHarness<Fixture>& engine, std::string_view advance, uint32_t object) {
  for (const float seconds : {1.0f / 60, 5.0f, 1.0f / 60})
    engine.Call(advance, {object, std::bit_cast<uint32_t>(seconds)});
}

// What a target does with an object a reader made before its release: nothing.
template <class Fixture>
void LeaveAlone(EngineHarness<Fixture>&, uint32_t) {}

// The chunk of the reader's type found as the game finds it, read with the reader, what the
// reader made given to `use` (the engine, the object: a target that plays what it reads) and
// then to the release.
template <class Fixture, class Use = void (*)(EngineHarness<Fixture>&, uint32_t)>
void ReadFoundChunkOn(EngineHarness<Fixture>& engine, std::span<const uint8_t> bytes,
                      const ChunkReader& reader, Use use = &LeaveAlone<Fixture>) {
  engine.ReadCounted(reader.read, bytes, [&](uint32_t stream) {
    if (engine.Call("game::StreamFindChunk", {stream, reader.type, 0, 0}) == 0) return;
    const uint32_t object = engine.Call(reader.read, {stream});
    if (object == 0) return;
    use(engine, object);
    engine.Call(reader.release, {object});
  });
}

// The same on the serving fixture.
template <class Fixture, class Use = void (*)(EngineHarness<Fixture>&, uint32_t)>
void ReadFoundChunk(std::span<const uint8_t> bytes, const ChunkReader& reader,
                    Use use = &LeaveAlone<Fixture>) {
  RunInEngine<Fixture>(
      [&](EngineHarness<Fixture>& engine) { ReadFoundChunkOn(engine, bytes, reader, use); });
}

// Runs the body on a harness made for it alone (the seeds' writers): an EngineHarness, or a
// fixture of the seeds' own with the same steps.
template <class Harness, class Body>
void RunOnceOn(Body body) {
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
    Harness engine;
    engine.Up();
    if (failures.size() == 0) body(engine);
    engine.Down();
  }
  CheckFailures(failures);
}

template <class Fixture, class Body>
void RunOnce(Body body) {
  RunOnceOn<EngineHarness<Fixture>>(body);
}

}  // namespace qv::fuzz
