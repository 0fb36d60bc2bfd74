/*
 * Loads each file in one pass: the whole file goes into a temporary heap block, is checked, used,
 * and the block freed. A bank's samples are copied to the start address stored for that bank, and
 * the address just past them becomes the next bank's start, so banks are loaded in ascending
 * order. The runtime entries then point into sample memory, not into the file. A bank that fails a
 * check has its entries' flags zeroed and hands its own start on to the next bank.
 */
#include "game/audio/sound_banks.h"

#include <algorithm>
#include <cstdarg>
#include <string>

#include "base/log.h"
#include "base/log_limit.h"
#include "game/audio/bank_entry.h"
#include "game/audio/disc_reads.h"
#include "game/audio/image_data.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "runtime/guest_strings.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The warnings of bank and effects files that are missing, short, empty or too large.
log::LineBudget g_file_lines(4);

constexpr u32 kNormalAttributes = 0x80;
constexpr u32 kInvalidHandle = 0xFFFFFFFF;
constexpr u32 kPathLimit = 260;
// Set in a file entry's flags when the entry is to be loaded; without it the runtime entry's flags
// become 0.
constexpr u16 kEntryPresent = 0x20;
constexpr u32 kReverbEffect = 8;
constexpr u32 kNoEffect = 0xFFFFFFFF;

// The bank file's header and its entries after it.
struct BankHeader : GuestRecord<20> {
  auto count() const { return Field<s32, 4>(); }
  // Counted from the start of the file, not from the end of the header.
  auto sample_offset() const { return Field<u32, 12>(); }
  auto sample_bytes() const { return Field<u32, 16>(); }
};

// The effects image's location record {reverb effect, crosstalk effect}, the descriptor
// pointer the download writes and the byte count of the read.
struct EffectsLocals : GuestRecord<16> {
  auto reverb_effect() const { return Field<u32, 0>(); }
  auto crosstalk_effect() const { return Field<u32, 4>(); }
  auto descriptor() const { return Field<u32, 8>(); }
  auto bytes_read() const { return Field<u32, 12>(); }
};

u32 Open(Env& g, u32 path, u32 attributes) {
  return g.Call(sym::game::SdkCreateFile, path, kGenericRead, 0, 0, kOpenExisting, attributes, 0);
}

// The index is not checked here: callers keep it below the bank's count in kSoundBankCounts.
BankEntry RuntimeEntry(Env& g, u32 bank, u32 index) {
  return g[Guest<BankEntry>{g.Load<u32>(kSoundBankEntries + 4 * bank)}.At(index)];
}

// No entry of the bank plays, and the next bank starts where this one would have.
void LeaveBankSilent(Env& g, u32 bank) {
  const u32 count = g.Load<u32>(kSoundBankCounts + 4 * bank);
  for (u32 i = 0; i < count; ++i) RuntimeEntry(g, bank, i).flags() = 0;
  // Without this the next bank would keep the start left by an earlier load of this one.
  g.Store<u32>(kBankSampleBase + 4 * (bank + 1), g.Load<u32>(kBankSampleBase + 4 * bank));
}

void Warn(const char* format, ...) QV_PRINTF_FORMAT(1, 2);
void Warn(const char* format, ...) {
  // Bank and effects warnings draw on the same budget; once it is spent they are dropped.
  if (!g_file_lines.Take()) return;
  va_list args;
  va_start(args, format);
  log::WriteV(log::Severity::kWarn, format, args);
  va_end(args);
}

std::string PathText(Env& g, u32 path) {
  return ReadGuestCString(g.mem, path, kPathLimit);
}

void ReportMissing(Env& g, u32 bank, u32 path) {
  Warn("game audio: sound bank %u (%s) missing or short, its sounds stay silent", bank,
       PathText(g, path).c_str());
}

// The file's bytes read whole into a block of the heap (0 when none could be had), with
// the count read.
struct WholeFile {
  u32 block = 0;
  u32 bytes = 0;
};

// The read reports its count through a guest address, so the caller lends count_word. The caller
// also closes the file and frees the block, which can be nonzero even when bytes is 0.
WholeFile ReadWhole(Env& g, u32 file, u32 count_word) {
  const u32 size = g.Call(sym::game::SdkGetFileSize, file, 0);
  WholeFile whole{g.Call(sym::game::CrtMalloc, size), 0};
  g.Store<u32>(count_word, 0);
  if (whole.block != 0 &&
      g.Call(sym::game::SdkReadFile, file, whole.block, size, count_word, 0) != 0)
    whole.bytes = std::min(g.Load<u32>(count_word), size);
  return whole;
}

// Builds the bank's runtime entries from a file whose bytes were read; false when the file
// is too short for what its header says.
bool BuildBank(Env& g, u32 bank, u32 path, const WholeFile& file) {
  // Also catches a failed allocation or read, since both leave bytes at 0.
  if (file.bytes < BankHeader::kSize) return false;
  const BankHeader h = g[Guest<BankHeader>{file.block}];
  const u32 offset = h.sample_offset();
  const u32 bytes = h.sample_bytes();
  // Summed in 64 bits: an offset of 0xFFFFFFFC with 4 bytes would wrap to 0 in 32 bits and pass.
  if (u64{offset} + bytes > file.bytes) return false;
  const u32 base = g.Load<u32>(kBankSampleBase + 4 * bank);
  const u64 memory_end = u64{g[kSampleMemory]} + g[kSampleMemorySize];
  if (u64{base} + bytes > memory_end) {
    LeaveBankSilent(g, bank);
    Warn(
        "game audio: sound bank %u (%s) holds %u bytes of samples, more than the sample memory "
        "has left, its sounds stay silent",
        bank, PathText(g, path).c_str(), bytes);
    // True although the bank is silent, because its warning is already logged; false would make
    // LoadSoundBank log a second one.
    return true;
  }
  GuestMemmove(g, base, file.block + offset, bytes);
  g.Store<u32>(kBankSampleBase + 4 * (bank + 1), base + bytes);

  // Cannot go below zero, as the header was checked above. The samples count towards the size too,
  // so this keeps reads inside the block rather than giving the true number of entries.
  const u64 in_file = (file.bytes - BankHeader::kSize) / BankEntry::kSize;
  // The smallest of the header's count (negative taken as 0), what the file can hold and the size
  // of the runtime array. Runtime entries past it are left as they were.
  const u64 count = std::min<u64>({static_cast<u64>(std::max<s32>(h.count(), 0)), in_file,
                                   g.Load<u32>(kSoundBankCounts + 4 * bank)});
  const Guest<BankEntry> entries{file.block + BankHeader::kSize};
  for (u32 i = 0; i < count; ++i) {
    const BankEntry from = g[entries.At(i)];
    const BankEntry to = RuntimeEntry(g, bank, i);
    // Offset and length are relative to the sample section. With 16 bytes of samples, offset 8 and
    // length 9 end at 17 and are rejected.
    const bool inside = u64{from.data()} + from.length() <= bytes;
    if ((from.flags() & kEntryPresent) == 0 || !inside) {
      to.flags() = 0;
      continue;
    }
    // The file's offset becomes an address in sample memory.
    to.data() = from.data() + base;
    to.length() = from.length();
    to.base_frequency() = from.base_frequency();
    to.word8() = from.word8();
    to.min_frequency() = from.min_frequency();
    to.max_frequency() = from.max_frequency();
    to.word20() = from.word20();
    to.word22() = from.word22();
    to.flags() = static_cast<u16>(from.flags() | kEntryLoaded);
  }
  return true;
}

}  // namespace

// Returns 1 on every path, so a failure shows only in the zeroed flags and the log.
u32 LoadSoundBank(Env& g, u32, u32 bank, u32 path) {
  GuestFrame frame(g, 0, 4);
  const u32 count_word = frame.Local(8, 4);
  const u32 file = Open(g, path, kNormalAttributes);
  if (file == kInvalidHandle) {
    LeaveBankSilent(g, bank);
    ReportMissing(g, bank, path);
    return 1;
  }
  const WholeFile whole = ReadWhole(g, file, count_word);
  g.Call(sym::game::SdkCloseHandle, file);
  // BuildBank returns false only before it has written anything, so sample memory is unchanged
  // here.
  if (!BuildBank(g, bank, path, whole)) {
    LeaveBankSilent(g, bank);
    ReportMissing(g, bank, path);
  }
  if (whole.block != 0) g.Call(sym::game::CrtFree, whole.block);
  return 1;
}

void LoadEffectsImage(Env& g) {
  GuestFrame frame(g, 0, EffectsLocals::kSize);
  const EffectsLocals l =
      g[Guest<EffectsLocals>{frame.Local(EffectsLocals::kSize + 4, EffectsLocals::kSize)}];
  const u32 file = Open(g, kEffectsImagePath, 0);
  if (file == kInvalidHandle) {
    Warn("game audio: effects image (%s) missing, no effects are downloaded",
         PathText(g, kEffectsImagePath).c_str());
    return;
  }
  const WholeFile whole = ReadWhole(g, file, l.bytes_read().Address());
  // Zero covers an empty file, a failed allocation and a failed read alike.
  if (whole.bytes != 0) {
    l.reverb_effect() = kReverbEffect;
    l.crosstalk_effect() = kNoEffect;
    g.Call(sym::game::SdkDownloadEffectsImage, g[kDirectSound], whole.block, whole.bytes,
           l.Address(), l.descriptor().Address());
  } else {
    Warn("game audio: effects image (%s) empty or unreadable, no effects are downloaded",
         PathText(g, kEffectsImagePath).c_str());
  }
  if (whole.block != 0) g.Call(sym::game::CrtFree, whole.block);
  g.Call(sym::game::SdkCloseHandle, file);
}

// ReadSync takes an end position, not a length: offset 10 and length 6 read from 10 up to 16.
u32 ReadSoundDataSync(Env& g, u32, u32 file, u32 offset, u32 length, u32 buffer) {
  ReadSync(g, file, offset, offset + length, buffer);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::LoadSoundBank),
    QV_SYMBOL_ROW(Cdecl, game::LoadEffectsImage),
    QV_SYMBOL_ROW(Cdecl, game::ReadSoundDataSync),
};

}  // namespace
}  // namespace qv::game
