/*
 * Gives each test zeroed guest memory, a fresh CPU context and a dispatch table, and calls
 * functions while checking their calling convention. SetUp commits the memory, loads or clears the
 * image's range and then builds the table. Installing a fake adds a row to a list, from which
 * Rebuild makes the whole table again. A checked call runs PushCall, the function and Check: the
 * first poisons registers, the last reads them back against the declared shape.
 */
#include "runtime/testing/guest_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/memory.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::testing {
namespace {

// The convention's enum value indexes the names, so their order must follow the enum.
std::string Describe(const CallShape& shape) {
  static const char* const kConventions[] = {"cdecl",    "stdcall",  "thiscall",
                                             "fastcall", "register", "register, popped"};
  return std::string(kConventions[static_cast<int>(shape.convention)]) + " with " +
         std::to_string(shape.stack_words) + " stack words";
}

// The registers a callee keeps, with the poison each is given.
constexpr struct {
  Reg reg;
  // Differs for each register, so a value restored into the wrong register is caught too.
  uint32_t poison;
  const char* name;
} kCalleeSaved[] = {{Reg::kEbx, 0xB0B0B0B0, "ebx"},
                    {Reg::kEsi, 0x51515151, "esi"},
                    {Reg::kEdi, 0xD1D1D1D1, "edi"},
                    {Reg::kEbp, 0xBEBEBEBE, "ebp"}};

}  // namespace

GuestFixture::GuestFixture()
    : GuestFixture(synthetic::Image(), synthetic::kFakeStart, synthetic::kCodeEnd) {}

GuestFixture::GuestFixture(const dispatch::Image& image, uint32_t fakes_start, uint32_t fakes_end)
    : image_(image), fakes_start_(fakes_start), fakes_end_(fakes_end) {}

X86Context NewContext(uint32_t stack_top, uint32_t kpcr) {
  X86Context ctx{};
  // Rounds down to 16 bytes and leaves 16 more free above: 0x1234 gives 0x1220 - 16 = 0x1210.
  ctx.esp = (stack_top & ~15u) - 16;
  ctx.fs_base = kpcr;
  ctx.fpu_control = 0x27F;
  ctx.mxcsr = 0x1F80;
  return ctx;
}

void GuestFixture::SetUp() {
  ASSERT_TRUE(memory::Reserve());
  mem = memory::Base();
  ASSERT_TRUE(memory::Commit(kStackBase, kStackTop - kStackBase + 0x1000));
  ASSERT_TRUE(memory::Commit(kHeapStart, kHeapEnd - kHeapStart));
  // Clears whatever an earlier test in the same process may have written.
  std::memset(mem + kStackBase, 0, kStackTop - kStackBase + 0x1000);
  std::memset(mem + kHeapStart, 0, kHeapEnd - kHeapStart);
  // Compared by address, not by content: only the object that synthetic::Image() returns is loaded
  // this way.
  if (&image_ == &synthetic::Image()) {
    synthetic::LoadImage(mem, true);
  } else {
    // The image's range rounded out to 64 KB and the translated code's words past it, as
    // the boot commits them.
    const uint32_t start = image_.descriptor.image_base & ~0xFFFFu;
    const uint32_t end =
        std::max((image_.descriptor.image_base + image_.descriptor.image_size + 0xFFFF) & ~0xFFFFu,
                 image_.state_end);
    ASSERT_TRUE(memory::Commit(start, end - start));
    std::memset(mem + start, 0, end - start);
  }
  ctx = NewContext(kStackTop, kKpcr);
  next_fake_ = fakes_start_;
  Rebuild();
}

// Makes the table from the registered rows, less those at taken-over addresses, followed by the
// fakes. While batches_ is above 0 it does nothing: new fakes are listed but cannot be reached
// until a later Rebuild.
void GuestFixture::Rebuild() {
  if (batches_ > 0) return;
  std::vector<dispatch::Row> rows;
  for (const dispatch::Row& row : dispatch::RegisteredRows()) {
    if (std::find(taken_over_.begin(), taken_over_.end(), row.address) == taken_over_.end()) {
      rows.push_back(row);
    }
  }
  rows.insert(rows.end(), fakes_.begin(), fakes_.end());
  ASSERT_TRUE(dispatch::BuildFrom(image_, rows));
}

// Hands out the heap in rising order. The mask needs a power of two as alignment: with 16, a next
// address of 0x1005 gives 0x1010.
uint32_t GuestFixture::Allocate(uint32_t size, uint32_t alignment) {
  const uint32_t at = (heap_next_ + alignment - 1) & ~(alignment - 1);
  // Added in 64 bits, so a huge size cannot wrap round and pass.
  EXPECT_LE(uint64_t{at} + size, kHeapEnd) << "the test heap is full";
  heap_next_ = at + size;
  return at;
}

uint32_t GuestFixture::PlantBytes(const void* bytes, uint32_t size) {
  const uint32_t at = Allocate(size);
  std::memcpy(mem + at, bytes, size);
  return at;
}

uint32_t GuestFixture::PlantString(std::string_view text) {
  const uint32_t at = Allocate(static_cast<uint32_t>(text.size()) + 1);
  std::memcpy(mem + at, text.data(), text.size());
  // A string_view need not end in a zero, so the terminator is written separately into the extra
  // byte.
  mem[at + text.size()] = 0;
  return at;
}

uint32_t GuestFixture::PlantWords(std::initializer_list<uint32_t> words) {
  const uint32_t at = Allocate(static_cast<uint32_t>(words.size() * 4));
  uint32_t p = at;
  for (uint32_t word : words) {
    Store(mem, p, word);
    p += 4;
  }
  return at;
}

uint32_t GuestFixture::InstallFake(HostFunction fake) {
  const uint32_t address = next_fake_;
  // Each fake gets 16 bytes of address space, taken upwards from fakes_start_.
  next_fake_ += 16;
  EXPECT_LT(address, fakes_end_) << "no room for more fakes";
  fakes_.emplace_back(address, fake, "fake");
  Rebuild();
  return address;
}

// Leaves a registered row at the address in the table and overrides it with a replacement row.
void GuestFixture::InstallUncheckedFakeAt(uint32_t address, HostFunction fake) {
  fakes_.emplace_back(address, fake, "fake", dispatch::RowKind::kReplacement);
  Rebuild();
}

// Takes the address over entirely: earlier fakes there are dropped and Rebuild skips its
// registered rows, so the fake goes in as an ordinary row.
void GuestFixture::InstallUncheckedFakeOver(uint32_t address, HostFunction fake) {
  std::erase_if(fakes_, [address](const dispatch::Row& row) { return row.address == address; });
  taken_over_.push_back(address);
  fakes_.emplace_back(address, fake, "fake");
  Rebuild();
}

uint32_t GuestFixture::PushCall(const CallShape& shape, const std::vector<uint32_t>& stack_words) {
  // Pushed last to first, so that the first word lies next to the return address.
  for (size_t i = stack_words.size(); i-- > 0;) cpu::Push(ctx, mem, stack_words[i]);
  cpu::Push(ctx, mem, kTestReturn);
  // Lets Check see whether the function stored a result. Bit 0 of register_args stands for eax,
  // which is left alone when it carries an argument.
  if ((shape.register_args & 1) == 0) ctx.eax = kPoison;
  if (check_callee_saved) {
    for (const auto& saved : kCalleeSaved) {
      // Bit n marks register n as an argument; poison would overwrite the value the test put
      // there.
      if ((shape.register_args >> static_cast<int>(saved.reg) & 1) == 0) {
        Gpr(ctx, saved.reg) = saved.poison;
      }
    }
  }
  EXPECT_EQ(stack_words.size(), shape.stack_words) << Describe(shape);
  return ctx.esp;
}

// Calls the host function directly, without the dispatch table.
CallResult GuestFixture::CallChecked(HostFunction function, const CallShape& shape,
                                     const std::vector<uint32_t>& stack_words) {
  const uint32_t top_before = ctx.fpu_top;
  const uint32_t esp_at_call = PushCall(shape, stack_words);
  function(ctx, mem);
  return Check(shape, esp_at_call, top_before);
}

// Goes through the dispatch table, so it reaches whichever row now serves the address, a fake
// included.
CallResult GuestFixture::CallCheckedAt(uint32_t address, const CallShape& shape,
                                       const std::vector<uint32_t>& stack_words) {
  const uint32_t top_before = ctx.fpu_top;
  const uint32_t esp_at_call = PushCall(shape, stack_words);
  dispatch::CallIndirect(ctx, mem, address);
  return Check(shape, esp_at_call, top_before);
}

// Must get the esp that PushCall returned and the x87 top read before the call, since both are
// compared with the state after it.
CallResult GuestFixture::Check(const CallShape& shape, uint32_t esp_at_call, uint32_t top_before) {
  CallResult result{ctx.eax, ctx.edx, 0.0};
  EXPECT_EQ(ctx.esp, esp_at_call + shape.PopBytes()) << "esp after a " << Describe(shape);
  if (check_callee_saved) {
    for (const auto& saved : kCalleeSaved) {
      if ((shape.register_args >> static_cast<int>(saved.reg) & 1) == 0) {
        EXPECT_EQ(Gpr(ctx, saved.reg), saved.poison)
            << saved.name << " after a " << Describe(shape);
      }
    }
  }
  const uint32_t pushed = shape.result == ResultKind::kSt0 ? 1 : 0;
  // The x87 top counts down on a push and wraps at 8: from 0, one pushed result gives 7.
  EXPECT_EQ(ctx.fpu_top, (top_before - pushed) & 7) << "x87 top after a " << Describe(shape);
  // Popped only after the check, which brings the top back to where it was before the call.
  if (shape.result == ResultKind::kSt0) result.st0 = cpu::FpuPop(ctx);
  // Functions with a guest entry are exempt: with no result, their eax may hold anything.
  if (shape.result == ResultKind::kNone && shape.entry != Entry::kGuest) {
    EXPECT_EQ(ctx.eax, 0u) << "a void export stores 0 in eax";
  } else if (shape.result == ResultKind::kEax || shape.result == ResultKind::kEdxEax) {
    EXPECT_NE(ctx.eax, kPoison) << "no result stored in eax";
  }
  return result;
}

}  // namespace qv::testing
