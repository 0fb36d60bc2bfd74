// The effects image, effect data and output-level entries. None takes the DirectSound lock
// or looks up a voice.

#include "audio/effects.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio/dsound_state.h"
#include "audio/mixer.h"
#include "base/log.h"
#include "boot/fs/transfers.h"
#include "boot/xbe.h"
#include "runtime/allocators.h"
#include "runtime/guest.h"
#include "runtime/guest_strings.h"

namespace qv::dsound {
namespace {

// Held in 64 bits because 2^32 itself does not fit in a u32.
constexpr u64 kGuestSpace = u64{1} << 32;
constexpr u32 kNameLimit = 4096;
constexpr u32 kFromSection = 1;
constexpr u32 kAlignment = 16;
constexpr u32 kDataWordsLogged = 8;
constexpr u32 kEffectDataLines = 400;
constexpr u32 kMeterFull = 0x7FFFFF;
// Refreshes lie on a grid of 33.333 ms, and a read up to 8 ms before a grid point already counts
// as that refresh.
constexpr s64 kRefreshNanoseconds = 33'333'000;
constexpr s64 kRefreshEarly = 8'000'000;
// Compared with a strict "greater than", so a period closes at exactly 5 s.
constexpr s64 kLevelsPeriod = 4'999'999'999;

struct OutputLevelsRecord : GuestRecord<64> {
  auto values() const { return Field<u32[16], 0>(); }
};

// Reads one word and checks no bounds: the caller must first make sure that offset + 4 lies within
// image.length. An empty host span selects guest memory, which does no harm for an empty file
// image, since its length of 0 lets no read through.
u32 Word(const u8* mem, const EffectsImage& image, u64 offset) {
  u32 word = 0;
  if (!image.host.empty()) {
    std::memcpy(&word, image.host.data() + offset, sizeof word);
  } else {
    // The cast loses nothing, because GuestImage cuts the length at the 4 GB end.
    word = Load<u32>(mem, static_cast<u32>(image.guest + offset));
  }
  return word;
}

// A segment of max(size, 64) bytes; 0 when its rounded size leaves the 32-bit range or the
// pool has no room.
u32 Segment(u8* mem, u32 size) {
  const u64 bytes = std::max(size, kMinSegmentBytes);
  // The sum is taken in 64 bits: 0xFFFFFFF0 + 15 still fits in 32 bits, while 0xFFFFFFF1 + 15
  // reaches 2^32 and gives 0.
  if (bytes + (kAlignment - 1) >= kGuestSpace) return 0;
  return memory::AllocateSystem(mem, static_cast<u32>(bytes), kAlignment);
}

// The values last given to the game, repeated between refreshes. It has a mutex of its own, apart
// from StateMutex.
struct OutputLevels {
  std::mutex mutex;
  f32 peak_left = 0;
  f32 peak_right = 0;
  f32 level_left = 0;
  f32 level_right = 0;
  s64 next = 0;
  u32 reads = 0;
  u32 refreshed = 0;
  s64 period_start = 0;
  bool first = true;
};

OutputLevels& Levels() {
  static auto* levels = new OutputLevels();
  return *levels;
}

std::atomic<s64 (*)()>& LevelsClock() {
  static std::atomic<s64 (*)()> clock{&SteadyNanoseconds};
  return clock;
}

// A meter that is not a number reads as 0, never as the integer-indefinite value.
u32 Meter(f32 value) {
  if (value > 1.0f) return kMeterFull;
  // Written as a negation so that NaN, which fails every comparison, ends here along with zero and
  // negative values.
  if (!(value > 0.0f)) return 0;
  // 0.25 gives 2,097,151: the product 2,097,151.75 is cut, not rounded.
  return static_cast<u32>(cpu::TruncateToInt<s32>(value * 8388607.0f));
}

u32 hle_XAudioDownloadEffectsImage(Env& g, u32 name_address, u32 /*location*/, u32 flags,
                                   u32 out_descriptor) {
  const std::string name = ReadGuestCString(g.mem, name_address, kNameLimit);
  u32 descriptor = 0;
  if ((flags & kFromSection) != 0) {
    EffectsImage image;
    if (const boot::Xbe* xbe = boot::CurrentXbe()) {
      for (const boot::XbeSection& s : xbe->sections) {
        // There is no break after a match, so the last section of that name wins. With no match
        // the image stays empty and still yields a descriptor, with 0 effects.
        if (s.name != name) continue;
        image = GuestImage(s.virtual_address, s.virtual_size);
      }
    }
    descriptor = ParseEffectsImage(g.mem, image, name.c_str());
  } else {
    std::vector<u8> bytes;
    if (!fs::ReadWholeFile(name, bytes)) bytes.clear();
    // HostImage only views the bytes, so the vector has to live until the parse is done.
    descriptor = ParseEffectsImage(g.mem, HostImage(bytes), name.c_str());
  }
  // The entry returns 0 even when no descriptor could be made; the game can see that only from the
  // 0 stored here.
  if (out_descriptor != 0) g.Store<u32>(out_descriptor, descriptor);
  return 0;
}

u32 hle_IDirectSound_DownloadEffectsImage(Env& g, u32 /*self*/, u32 image, u32 bytes,
                                          u32 /*location*/, u32 out_descriptor) {
  const u32 descriptor = ParseEffectsImage(g.mem, GuestImage(image, bytes), "from memory");
  if (out_descriptor != 0) g.Store<u32>(out_descriptor, descriptor);
  return 0;
}

u32 hle_IDirectSound_SetEffectData(Env& g, u32 /*self*/, u32 effect, u32 offset, u32 data,
                                   u32 bytes, u32 flags) {
  if (!StatsOn()) return 0;
  static std::atomic<u32> calls{0};
  // fetch_add gives each thread its own number, so concurrent calls cannot share the last line
  // allowed.
  if (calls.fetch_add(1) >= kEffectDataLines) return 0;
  std::string words;
  if (data != 0) {
    // A partial word at the end is left out: 6 bytes log one word.
    const u32 count = std::min(bytes / 4, kDataWordsLogged);
    for (u32 i = 0; i < count; ++i) {
      char word[12];
      std::snprintf(word, sizeof word, " %08X", g.Load<u32>(data + 4 * i));
      words += word;
    }
  }
  log::Write(log::Severity::kInfo,
             "dsound: effect data: effect %u offset %u, %u bytes, flags %u:%s", effect, offset,
             bytes, flags, words.c_str());
  return 0;
}

u32 hle_IDirectSound_GetEffectData(Env& g, u32 /*self*/, u32 /*effect*/, u32 /*offset*/,
                                   u32 out_data, u32 bytes) {
  ZeroGuest(g, out_data, bytes);
  return 0;
}

u32 hle_IDirectSound_GetOutputLevels(Env& g, u32 /*self*/, u32 out_levels, u32 reset_peaks) {
  if (out_levels == 0) return 0;
  OutputLevels& l = Levels();
  f32 pl = 0, pr = 0, ll = 0, lr = 0;
  bool first = false;
  {
    const std::lock_guard lock(l.mutex);
    const s64 now = LevelsClock().load()();
    if (l.first) l.period_start = now;
    first = l.first;
    l.first = false;
    ++l.reads;
    if (now >= l.next - kRefreshEarly) {
      // Stepping from the old grid point keeps the rate steady: with next at 1,033.333 ms, a read
      // at 1,026 ms refreshes and moves next to 1,066.666 ms. After a gap longer than one step the
      // grid starts again from now.
      l.next = (now - l.next <= kRefreshNanoseconds ? l.next : now) + kRefreshNanoseconds;
      ++l.refreshed;
      OutputMeters& m = Meters();
      // The exchange reads and clears in one step, so a peak the mixer raises in between is not
      // lost. A reset asked for between refreshes is ignored, or it would drop a peak the game was
      // never given.
      l.peak_left = reset_peaks != 0 ? m.peak_left.exchange(0.0f) : m.peak_left.load();
      l.peak_right = reset_peaks != 0 ? m.peak_right.exchange(0.0f) : m.peak_right.load();
      l.level_left = m.level_left.load();
      l.level_right = m.level_right.load();
    }
    if (now - l.period_start > kLevelsPeriod) {
      log::Write(log::Severity::kInfo,
                 "dsound: output levels read %u times in %.1f s, %u of them new", l.reads,
                 static_cast<f64>(now - l.period_start) / 1e9, l.refreshed);
      l.reads = 0;
      l.refreshed = 0;
      l.period_start = now;
    }
    // Copied out under the lock, so the conversion and the guest write below run without it.
    pl = l.peak_left;
    pr = l.peak_right;
    ll = l.level_left;
    lr = l.level_right;
  }
  // The mean is taken before the clamp: peaks of 1.5 and 0.25 give 0.875, not the 0.625 of clamped
  // values.
  const u32 peak_mean = Meter((pl + pr) * 0.5f);
  const u32 level_mean = Meter((ll + lr) * 0.5f);
  const u32 values[16] = {Meter(pl), Meter(pr), Meter(ll), Meter(lr), Meter(pl), peak_mean,
                          Meter(pr), Meter(pl), Meter(pr), 0,         Meter(ll), level_mean,
                          Meter(lr), Meter(ll), Meter(lr), 0};
  auto record = g[Guest<OutputLevelsRecord>{out_levels}].values();
  for (u32 i = 0; i < 16; ++i) record[i] = values[i];
  // Decided under the lock, so one reader alone logs the first read.
  if (first) {
    log::Write(log::Severity::kInfo, "dsound: output levels read (peak %.2f / %.2f)", pl, pr);
  }
  return 0;
}

}  // namespace

EffectsImage HostImage(std::span<const u8> bytes) {
  return {bytes, 0, bytes.size()};
}

EffectsImage GuestImage(u32 address, u64 length) {
  return {{}, address, std::min(length, kGuestSpace - address)};
}

u32 ParseEffectsImage(u8* mem, const EffectsImage& image, const char* label) {
  // Offsets in 64 bits: a is the sum of two image words.
  const u64 n = image.length;
  u64 a = 0;
  // Each word is read only if the image reaches its end: the one at 2052 needs 2056 bytes, the one
  // at 2060 needs 2064. A missing word counts as 0.
  if (n >= 2056) a = u64{Word(mem, image, 2052)} + (n >= 2064 ? Word(mem, image, 2060) : 0);
  // The sum moves everything behind it by 4 bytes a unit: words 2 and 1 give a base of 12, so the
  // count is at 2084, the size word at 2088 and the first record at 2092.
  const u64 base = 4 * a;
  u32 count = n >= 2076 + base ? Word(mem, image, 2072 + base) : 0;
  // The descriptor type has room for kMaxEffects records, and the segment loop relies on this cut.
  count = std::min(count, kMaxEffects);
  const u32 size_word = n >= 2080 + base ? Word(mem, image, 2076 + base) : 0;
  log::Write(log::Severity::kInfo, "dsound: effects image %s, %u effects", label, count);

  // Even without effects there is room for one record: 8 + 32 = 40 bytes.
  const u32 bytes = 8 + kEffectRecordBytes * std::max(count, 1u);
  const u32 descriptor = memory::AllocateSystem(mem, bytes, kAlignment);  // zero-filled
  if (descriptor == 0) return 0;
  auto d = Deref(mem, Guest<EffectsDescriptor>{descriptor});
  d.count() = count;
  d.size_word() = size_word;
  auto segments = d.segments();
  for (u32 i = 0; i < count; ++i) {
    const u64 g = 2080 + base + u64{kEffectRecordBytes} * i;
    for (u32 k = 0; k < kSegmentsPerEffect; ++k) {
      // The size is the second word of each 8-byte pair; a pair that runs past the end of the
      // image counts as size 0.
      const u32 size = n >= g + 8 * k + 8 ? Word(mem, image, g + 8 * k + 4) : 0;
      // Each segment takes two words: effect 1, segment 2 has slot 2 * (4 + 2) = 12, which is byte
      // 56 of the descriptor.
      const u32 slot = 2 * (kSegmentsPerEffect * i + k);
      segments[slot] = Segment(mem, size);
      // The size from the image is stored unchanged, even when the segment is larger or its
      // address is 0.
      segments[slot + 1] = size;
    }
  }
  return descriptor;
}

void SetLevelsClockForTest(s64 (*clock)()) {
  LevelsClock().store(clock);
  // The old peaks and levels can stay: with next at 0 the following read refreshes them, and first
  // makes it restart the period and log again.
  OutputLevels& l = Levels();
  const std::lock_guard lock(l.mutex);
  l.next = 0;
  l.reads = 0;
  l.refreshed = 0;
  l.first = true;
}

}  // namespace qv::dsound

namespace qv {
namespace {

#define QV_DSOUND_ROW(address, function) \
  QV_REPLACEMENT_ROW(address, Stdcall, dsound::function, Entry::kRuntime)

// The entries have internal linkage, so these rows have to stay in the same file as them.
const dispatch::RegisterRows kRows{
    QV_DSOUND_ROW(0x224200, hle_XAudioDownloadEffectsImage),
    QV_DSOUND_ROW(0x223DDC, hle_IDirectSound_DownloadEffectsImage),
    QV_DSOUND_ROW(0x223E2A, hle_IDirectSound_SetEffectData),
    QV_DSOUND_ROW(0x223E03, hle_IDirectSound_GetEffectData),
    QV_DSOUND_ROW(0x223EA8, hle_IDirectSound_GetOutputLevels),
};

#undef QV_DSOUND_ROW

}  // namespace
}  // namespace qv
