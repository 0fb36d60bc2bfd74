// Fuzz target: the sample reader as the mixer drives it, over a buffer voice the game set up
// through its methods with arbitrary format, play region, loop region, position and
// frequency. The sound data lies in committed guest memory right below a page that is not
// committed, so a read past the buffer's end faults. One short block is mixed; every
// output sample must be a number.
//
// Input: u8 switches (bit 0 looping, bit 1 set the position, bit 2 set the frequency,
// bit 3 set the format last), the wave format (u16 tag, u16 channels, u32 rate, u16 block
// alignment, u16 bits), u32 play start and length, loop start and length, position and
// frequency, then the buffer's bytes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/dsound_state.h"
#include "audio/mixer.h"
#include "audio/voices.h"
#include "runtime/allocators.h"
#include "runtime/cpu.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"
#include "runtime/x86_context.h"

namespace {

using namespace qv;

constexpr uint32_t kStackBase = 0x00D00000;
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kArguments = 0x00E00000;  // one page: descriptor, format, out words
constexpr uint32_t kDataStart = 0x01000000;
constexpr uint32_t kDataEnd = 0x01010000;  // the page above is not committed
constexpr size_t kHeaderBytes = 1 + 12 + 24;
constexpr uint32_t kMixFrames = 256;

constexpr uint32_t kSetBufferData = 0x2269BF;
constexpr uint32_t kPlay = 0x223FEE;
constexpr uint32_t kSetPlayRegion = 0x225DF5;
constexpr uint32_t kSetLoopRegion = 0x2240B2;
constexpr uint32_t kGetCurrentPosition = 0x2240EE;
constexpr uint32_t kSetCurrentPosition = 0x22410E;
constexpr uint32_t kSetFormat = 0x225B86;
constexpr uint32_t kSetFrequency = 0x225BA2;
constexpr uint32_t kRelease = 0x222601;

uint8_t* mem = nullptr;

void SetUpOnce() {
  if (mem != nullptr) return;
  if (!memory::Reserve()) std::abort();
  mem = memory::Base();
  memory::InitRegions();
  // The target mixes its block itself: no mixing threads, so no host output either, whose
  // sound library keeps state for the process that the leak check would count against
  // the first input to start it.
  dsound::SetMixingThreadsForTest(false);
  if (!memory::Commit(kStackBase, kStackTop - kStackBase) ||
      !memory::Commit(kArguments, memory::kPageSize) ||
      !memory::Commit(kDataStart, kDataEnd - kDataStart)) {
    std::abort();
  }
}

template <class T>
T Take(const uint8_t*& data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  data += sizeof value;
  return value;
}

// Calls the buffer method registered at the address as the game calls it.
uint32_t CallMethod(uint32_t address, const std::vector<uint32_t>& words) {
  static const std::vector<dispatch::Row> rows(dispatch::RegisteredRows().begin(),
                                               dispatch::RegisteredRows().end());
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const dispatch::Row& r) {
    return r.address == address && r.kind == dispatch::RowKind::kReplacement;
  });
  if (row == rows.end()) std::abort();
  X86Context ctx{};
  ctx.esp = kStackTop - 16;
  ctx.fpu_control = 0x27F;
  ctx.mxcsr = 0x1F80;
  for (size_t i = words.size(); i-- > 0;) cpu::Push(ctx, mem, words[i]);
  cpu::Push(ctx, mem, 0);
  row->function(ctx, mem);
  return ctx.eax;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  SetUpOnce();
  const uint8_t* at = data;
  const uint8_t switches = Take<uint8_t>(at);
  const uint32_t format = kArguments + 0x100;
  std::memset(mem + format, 0, 20);
  Store<uint16_t>(mem, format, Take<uint16_t>(at));
  Store<uint16_t>(mem, format + 2, Take<uint16_t>(at));
  Store<uint32_t>(mem, format + 4, Take<uint32_t>(at));
  Store<uint16_t>(mem, format + 12, Take<uint16_t>(at));
  Store<uint16_t>(mem, format + 14, Take<uint16_t>(at));
  const uint32_t play_start = Take<uint32_t>(at);
  const uint32_t play_length = Take<uint32_t>(at);
  const uint32_t loop_start = Take<uint32_t>(at);
  const uint32_t loop_length = Take<uint32_t>(at);
  const uint32_t position = Take<uint32_t>(at);
  const uint32_t frequency = Take<uint32_t>(at);
  const uint32_t bytes =
      static_cast<uint32_t>(std::min<size_t>(size - kHeaderBytes, kDataEnd - kDataStart));
  const uint32_t sound = kDataEnd - bytes;
  std::memcpy(mem + sound, at, bytes);

  // A buffer with the format at creation, as the game makes one.
  const uint32_t descriptor = kArguments;
  const uint32_t out = kArguments + 0x80;
  const uint32_t words[] = {24, 0, 0, (switches & 8) != 0 ? 0 : format, 0, 0};
  for (uint32_t i = 0; i < 6; ++i) Store<uint32_t>(mem, descriptor + 4 * i, words[i]);
  dsound::CreateBufferVoice(mem, descriptor, out);
  const uint32_t buffer = Load<uint32_t>(mem, out);
  if (buffer == 0) std::abort();

  CallMethod(kSetBufferData, {buffer, sound, bytes});
  CallMethod(kSetPlayRegion, {buffer, play_start, play_length});
  CallMethod(kSetLoopRegion, {buffer, loop_start, loop_length});
  if ((switches & 8) != 0) CallMethod(kSetFormat, {buffer, format});
  if ((switches & 2) != 0) CallMethod(kSetCurrentPosition, {buffer, position});
  if ((switches & 4) != 0) CallMethod(kSetFrequency, {buffer, frequency});
  CallMethod(kPlay, {buffer, 0, 0, (switches & 1) != 0 ? 1u : 0u});

  std::vector<float> stereo(2 * kMixFrames), surround(4 * kMixFrames);
  dsound::Mix(stereo.data(), surround.data(), kMixFrames);
  for (float x : stereo) {
    if (!std::isfinite(x)) std::abort();
  }
  for (float x : surround) {
    if (!std::isfinite(x)) std::abort();
  }
  CallMethod(kGetCurrentPosition, {buffer, out, out + 4});
  CallMethod(kRelease, {buffer});
  return 0;
}
