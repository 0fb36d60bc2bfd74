#pragma once
// A guest thread for tests: the process's 4 GB space with a committed stack, a KPCR, a
// scratch heap for planted guest data and an image (the synthetic one unless a derived
// fixture names another, with the range its fakes take), a fresh register context, the
// dispatcher built over the image's rows and the fakes a test installs, and calls that
// check esp, the x87 stack top and eax against the calling shape.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest.h"

namespace qv::testing {

constexpr uint32_t kStackBase = 0x00D00000;
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kKpcr = 0x00D10000;  // 1024 bytes above the stack
constexpr uint32_t kHeapStart = 0x00E00000;
constexpr uint32_t kHeapEnd = 0x00F00000;
constexpr uint32_t kPoison = 0xDEADBEEF;
constexpr uint32_t kTestReturn = dispatch::ReturnSentinel;

// A fresh context as a thread start makes it.
X86Context NewContext(uint32_t stack_top, uint32_t kpcr);

struct CallResult {
  uint32_t eax;
  uint32_t edx;
  double st0;  // popped when the shape returns on the x87 stack
};

class GuestFixture : public ::testing::Test {
 protected:
  GuestFixture();
  // Another image, committed over its range, and the range [fakes_start, fakes_end) in
  // which InstallFake places fakes 16 bytes apart.
  GuestFixture(const dispatch::Image& image, uint32_t fakes_start, uint32_t fakes_end);

  void SetUp() override;

  Env env() { return Env{ctx, mem}; }

  // Guest data in the scratch heap; each returns its guest address.
  uint32_t Allocate(uint32_t size, uint32_t alignment = 16);
  template <GuestScalar T>
  Guest<T> Plant(T value) {
    const uint32_t at = Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
    Store(mem, at, value);
    return {at};
  }
  uint32_t PlantBytes(const void* bytes, uint32_t size);
  uint32_t PlantString(std::string_view text);  // zero-terminated
  uint32_t PlantWords(std::initializer_list<uint32_t> words);
  // Where the scratch heap's next datum goes; rewound, the data past it are made again.
  uint32_t ScratchTop() const { return heap_next_; }
  void RewindScratch(uint32_t top) { heap_next_ = top; }
  // A zero-filled record.
  template <GuestRecordType T>
  Guest<T> PlantRecord() {
    return {Allocate(T::kSize)};
  }
  // Installs a fake at the next free synthetic address and rebuilds the dispatcher.
  uint32_t InstallFake(HostFunction fake);
  // A fake that stands in for whatever the address runs (a replacement row), or that takes
  // the address over from every registered row and earlier fake there, which the dispatcher
  // is rebuilt without (a landed replacement row included). Neither knows what the address
  // runs, so neither holds the fake to its shape: the image fixture's InstallFakeAt and
  // InstallFakeOver hold an adapter to its row's. These serve a fake of no shape of its own
  // (a trap, a pass-through to what it covers).
  void InstallUncheckedFakeAt(uint32_t address, HostFunction fake);
  void InstallUncheckedFakeOver(uint32_t address, HostFunction fake);

  // Fakes installed while a batch lives are built into the dispatcher once, when it ends.
  class FakeBatch {
   public:
    explicit FakeBatch(GuestFixture& fixture) : fixture_(fixture) { ++fixture_.batches_; }
    FakeBatch(const FakeBatch&) = delete;
    FakeBatch& operator=(const FakeBatch&) = delete;
    ~FakeBatch() {
      if (--fixture_.batches_ == 0) fixture_.Rebuild();
    }

   private:
    GuestFixture& fixture_;
  };

  // Calls like guest code: the stack words pushed (first lowest), a sentinel return
  // address, eax poisoned unless it is an argument; afterwards esp, the x87 top and eax
  // are checked against the shape. Register arguments are set in ctx beforehand.
  CallResult CallChecked(HostFunction function, const CallShape& shape,
                         const std::vector<uint32_t>& stack_words);
  // The same through the dispatcher, at a guest address.
  CallResult CallCheckedAt(uint32_t address, const CallShape& shape,
                           const std::vector<uint32_t>& stack_words);
  // The same for an adapter, which knows its shape.
  template <class Adapter>
  requires requires { Adapter::kShape; }
  CallResult CallChecked(const Adapter&, const std::vector<uint32_t>& stack_words) {
    return CallChecked(&Adapter::Call, Adapter::kShape, stack_words);
  }

  void Rebuild();

  X86Context ctx{};
  uint8_t* mem = nullptr;
  // When set, calls also poison ebx, esi, edi and ebp (those that carry no argument) and
  // expect them unchanged.
  bool check_callee_saved = false;

 private:
  CallResult Check(const CallShape& shape, uint32_t esp_at_call, uint32_t top_before);
  uint32_t PushCall(const CallShape& shape, const std::vector<uint32_t>& stack_words);

  const dispatch::Image& image_;
  const uint32_t fakes_start_;
  const uint32_t fakes_end_;
  uint32_t heap_next_ = kHeapStart;
  uint32_t next_fake_ = 0;
  int batches_ = 0;
  std::vector<dispatch::Row> fakes_;
  std::vector<uint32_t> taken_over_;
};

}  // namespace qv::testing
