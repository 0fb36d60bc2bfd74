#pragma once
// The game's fuzz targets run the level readers on the game's test fixtures outside
// GoogleTest. Setting a fixture up costs far more than a read (the dispatcher is built
// again for every batch of fakes), so one fixture of each kind serves many inputs: its guest
// state after its set-up (the image's words, the stack, the scratch heap, the guest heap's
// blocks made so far and any range the reader names) and its registers are kept, and put
// back before every input; after each input the guest heap must hold the blocks it held
// after set-up and no other, and its top goes back to where set-up left it. Several kinds live side
// by side on the one guest space (a target's readers by selector), each putting the whole of its
// state back, the dispatcher with its fakes included, when its turn comes.
//
// A request larger than the guest heap holds is a refusal the reader has to answer (the
// console's allocator refuses too), not a finding. Every input meets the heap a replay of it
// alone meets, so it is refused what a fresh fixture refuses. A fixture is made again when
// its reset cannot be trusted: after a few thousand inputs, and when an input freed a block
// of the set-up. Every other failure the fixture reports
// (a guest block leaked or freed twice, a failed check of the target's own) ends the process
// with its text (fuzz/failure_text.h), which the fuzzer keeps as a finding.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/hook_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "fuzz/failure_text.h"
#include "runtime/dispatch_parking.h"
#include "runtime/memory.h"
#include "symbols/engine/core.h"

namespace qv::fuzz {

// Inputs one fixture serves at most.
constexpr uint32_t kInputsPerFixture = 2000;

// A guest range a served fixture puts back before every input.
struct GuestRange {
  uint32_t start;
  uint32_t size;
};

inline bool IsHeapRefusal(std::string_view message) {
  return message.find("guest heap is full") != std::string_view::npos;
}

// Ends the process at a fixture's failure, but for a refused heap while an input runs.
class AbortOnFailure : public ::testing::EmptyTestEventListener {
 public:
  bool tolerate_refusal = false;

 private:
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    if (tolerate_refusal && IsHeapRefusal(result.message())) return;
    WriteFailureText(result.file_name(), result.line_number(), result.message());
    std::abort();
  }
};

inline AbortOnFailure& FixtureFailures() {
  static AbortOnFailure* const listener = [] {
    auto* made = new AbortOnFailure;
    ::testing::UnitTest::GetInstance()->listeners().Append(made);
    return made;
  }();
  return *listener;
}

// A fixture set up once for many inputs. The derived reader gives Prepare() (its own
// one-time set-up, such as its fakes), Finish() (what it undoes before the take-down) and,
// where it writes guest memory beyond the fixture's, ExtraRanges().
// What every served fixture has, whatever its kind: the build of the dispatcher over its
// fakes, parked while another fixture runs.
class ServedBuild {
 public:
  // The served fixture whose state the guest space and the dispatcher hold.
  static inline ServedBuild* active = nullptr;

  // Makes room for another fixture: this one's build parked.
  static void ParkActive() {
    if (active == nullptr) return;
    dispatch::SwapBuild(active->parked_);
    active = nullptr;
  }

 protected:
  // This fixture's build put back in place of the active one's.
  void Unpark() {
    ParkActive();
    dispatch::SwapBuild(parked_);
    active = this;
  }

 private:
  dispatch::ParkedBuild parked_;
};

template <class Fixture>
class ServedFixture : public Fixture, public ServedBuild {
 public:
  template <class Derived>
  void Make(Derived& d) {
    FixtureFailures();
    ParkActive();
    this->SetUp();
    d.Prepare();
    // The image's range as the fixture commits it, its state words past it included.
    const dispatch::Image& image = testing::GameImage();
    const uint32_t image_start = image.descriptor.image_base & ~0xFFFFu;
    const uint32_t image_end =
        std::max((image.descriptor.image_base + image.descriptor.image_size + 0xFFFF) & ~0xFFFFu,
                 image.state_end);
    ranges_ = {{image_start, image_end - image_start},
               {testing::kStackBase, testing::kKpcr + 0x1000 - testing::kStackBase},
               {testing::kHeapStart, testing::kHeapEnd - testing::kHeapStart}};
    for (const GuestRange& r : d.ExtraRanges()) ranges_.push_back(r);
    heap_mark_ = this->HeapTop();
    ranges_.push_back({testing::kHookHeapStart, heap_mark_ - testing::kHookHeapStart});
    kept_.clear();
    for (const GuestRange& r : ranges_) {
      kept_.insert(kept_.end(), this->mem + r.start, this->mem + r.start + r.size);
    }
    blocks_ = this->LiveBlocks();
    scratch_mark_ = this->ScratchTop();
    ctx_ = this->ctx;
    active = this;
  }

  // Puts the state after set-up back, the dispatcher of this fixture's fakes too when
  // another fixture served last.
  void PutBack() {
    if (active != this) {
      Unpark();
      this->BecomeRunning();
    }
    size_t at = 0;
    for (const GuestRange& r : ranges_) {
      std::memcpy(this->mem + r.start, kept_.data() + at, r.size);
      at += r.size;
    }
    this->RewindScratch(scratch_mark_);
    this->ctx = ctx_;
    SlotsAsBlocks(true);
  }

  // After an input: fails for each block the input left; gives whether the fixture can serve
  // another input, its heap's top then back where set-up left it.
  bool CheckAfterInput() {
    SlotsAsBlocks(false);
    this->ExpectNoLeaksFrom(heap_mark_);
    if (this->LiveBlocks() != blocks_) return false;
    this->RewindHeap(heap_mark_);
    return true;
  }

  template <class Derived>
  void TakeDown(Derived& d) {
    d.Finish();
    this->TearDown();
    if (active == this) active = nullptr;
  }

  std::vector<GuestRange> ExtraRanges() { return {}; }
  void Prepare() {}
  void Finish() {}

 private:
  void TestBody() override {}

  // While an input runs, every pool slot is a guest block of its own (the engine's pool
  // hooks of that kind), so that a slot the input kept is a block it left, and a pool that
  // grew for the input's objects leaves none once they are gone.
  void SlotsAsBlocks(bool each) {
    const game::MemoryFunctions hooks = game::EngineMemory(this->env());
    if (each) {
      pool_take_ = hooks.pool_allocate();
      pool_give_ = hooks.pool_free();
      hooks.pool_allocate() = {sym::game::PoolHookTakeAllocated.address};
      hooks.pool_free() = {sym::game::PoolHookGiveBackAllocated.address};
    } else {
      hooks.pool_allocate() = pool_take_;
      hooks.pool_free() = pool_give_;
    }
  }

  std::vector<GuestRange> ranges_;
  std::vector<uint8_t> kept_;
  uint32_t heap_mark_ = 0;
  uint32_t blocks_ = 0;
  uint32_t scratch_mark_ = 0;
  X86Context ctx_{};
  GuestFn<u32(Guest<game::FixedPool>)> pool_take_{};
  GuestFn<u32(Guest<game::FixedPool>, u32)> pool_give_{};
};

// The served fixture of the run's kind, made on first use and again when its reset cannot be
// trusted; the body is one input on it.
template <class Run, class Body>
void ServeInput(Body body) {
  struct Serving {
    Run* run = nullptr;
    uint32_t inputs = 0;
  };
  static Serving serving;
  AbortOnFailure& failures = FixtureFailures();
  const auto take_down = [&] {
    failures.tolerate_refusal = false;
    serving.run->TakeDown(*serving.run);
    delete serving.run;
    serving = {};
  };
  if (serving.run == nullptr) {
    serving.run = new Run;
    serving.run->Make(*serving.run);
  }
  Run& run = *serving.run;
  run.PutBack();
  failures.tolerate_refusal = true;
  body(run);
  const bool again = run.CheckAfterInput();
  failures.tolerate_refusal = false;
  if (!again || ++serving.inputs == kInputsPerFixture) take_down();
}

}  // namespace qv::fuzz
