// The sound banks read from in-memory bank files into the sample memory, with the bounds a
// file from outside is held to, and the effects image handed to DirectSound.

#include "game/audio/sound_banks.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "game/audio/bank_entry.h"
#include "game/audio/image_data.h"
#include "game/audio/testing/voice_fixture.h"
#include "game/testing/sdk_file_fakes.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::sound_banks_test {
namespace {

using testing::SdkFileFakes;
using testing::StdFake;
using testing::VoiceFixture;

// The test's own copy, because the loader's constant is private to its source file.
constexpr u16 kPresent = 0x20;
// Sizes of the runtime entry arrays, which the tests use as the upper bound of each bank.
constexpr u32 kBankCounts[3] = {13, 37, 70};

// The values of one file entry. BankFile lays them out; bytes 16 to 19 and 26 to 27 of an entry
// have no member here.
struct FileEntry {
  u32 offset, length;
  u16 word8, base_frequency, min_frequency, max_frequency, word20, word22, flags;
};

// A bank file: the header, the entries, then the sample section (at the offset the header
// gives unless one is given).
std::vector<u8> BankFile(s32 count, const std::vector<FileEntry>& entries,
                         const std::vector<u8>& samples, std::optional<u32> sample_offset = {},
                         std::optional<u32> sample_bytes = {}) {
  // Three entries put the samples at 20 + 3 * 28 = 104.
  const u32 offset = 20 + 28 * static_cast<u32>(entries.size());
  std::vector<u8> file(offset + samples.size());
  // The count, offset and size are written as given, even when they disagree with the contents, so
  // a test can build a header that lies. 0xAAAA and 0xBBBB fill the two words the loader does not
  // read.
  const u32 header[5] = {0xAAAA, static_cast<u32>(count), 0xBBBB, sample_offset.value_or(offset),
                         sample_bytes.value_or(static_cast<u32>(samples.size()))};
  std::memcpy(file.data(), header, 20);
  for (size_t i = 0; i < entries.size(); ++i) {
    const FileEntry& e = entries[i];
    u8* at = file.data() + 20 + 28 * i;
    std::memcpy(at, &e.offset, 4);
    std::memcpy(at + 4, &e.length, 4);
    const u16 words[] = {e.word8, e.base_frequency, e.min_frequency, e.max_frequency};
    std::memcpy(at + 8, words, 8);
    // Filler in the bytes the loader does not copy. If it did, the 0x5A pattern SetUp puts in the
    // runtime entries would be lost.
    std::memset(at + 16, 0xEE, 4);
    std::memcpy(at + 20, &e.word20, 2);
    std::memcpy(at + 22, &e.word22, 2);
    std::memcpy(at + 24, &e.flags, 2);
    std::memset(at + 26, 0xEE, 2);
  }
  // The samples go right after the entries even when the header names another offset.
  if (!samples.empty()) std::memcpy(file.data() + offset, samples.data(), samples.size());
  return file;
}

// Consecutive values make a shifted or cut copy visible: Bytes(3, 0x40) is 0x40, 0x41, 0x42. They
// wrap after 0xFF.
std::vector<u8> Bytes(u32 count, u8 first) {
  std::vector<u8> bytes(count);
  for (u32 i = 0; i < count; ++i) bytes[i] = static_cast<u8>(first + i);
  return bytes;
}

// Gives each of the three banks an entry array filled with marker values, and calls the loader
// through its guest address over faked file calls.
class SoundBanks : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    sdk = std::make_unique<SdkFileFakes>(files);
    MakeTables(1, 0, 0);
    for (u32 bank = 0; bank < 3; ++bank) {
      CallCdecl<void>(sym::game::AllocSoundBankEntries.address, bank, kBankCounts[bank]);
      for (u32 i = 0; i < kBankCounts[bank]; ++i) {
        const BankEntry e = Entry(bank, i);
        // Markers that no test file uses, so a field the loader left alone can be told from one it
        // wrote.
        e.data() = 0xD0D0;
        e.length() = 0x1111;
        // Nonzero and without the present bit: 0x8000 afterwards means untouched, 0 means cleared.
        e.flags() = 0x8000;
        env().Store<u32>(e.Address() + 16, 0x5A5A5A5A);
        env().Store<u16>(e.Address() + 26, 0x5A5A);
      }
    }
  }
  // Taken down in the reverse order of SetUp, so the file fakes go while the fixture they were
  // built on still stands.
  void TearDown() override {
    sdk.reset();
    VoiceFixture::TearDown();
  }

  u32 Load(u32 bank, const std::string& path) {
    return CallCdecl(sym::game::LoadSoundBank.address, kReadRequest, bank, PlantText(path));
  }
  // The same lookup the loader makes: the bank's array pointer, then the index.
  BankEntry Entry(u32 bank, u32 i) {
    return env()[Guest<BankEntry>{env().Load<u32>(kSoundBankEntries + 4 * bank)}.At(i)];
  }
  // Bank 3 is a valid argument: it gives the address where bank 2 ends.
  u32 Base(u32 bank) { return env().Load<u32>(kBankSampleBase + 4 * bank); }
  // Returns a copy, so it can be compared with the same memory after a later load.
  std::vector<u8> Memory(u32 at, u32 count) { return std::vector<u8>(mem + at, mem + at + count); }

  std::unique_ptr<SdkFileFakes> sdk;
};

TEST_F(SoundBanks, LoadSoundBankCopiesTheSamplesAndBuildsTheEntries) {
  const FileEntry stereo{0, 8, 0x0808, 22050, 20000, 24000, 0x2020, 0x2222, kPresent | 1 | 4};
  // Its range lies inside the section, so only the missing present bit can keep it from loading.
  const FileEntry absent{4, 4, 1, 2, 3, 4, 5, 6, 2};
  const FileEntry effect{8, 24, 9, 11025, 0, 0, 7, 8, kPresent | 2};
  files.Put("d:\\bank0.bin", BankFile(3, {stereo, absent, effect}, Bytes(32, 0x40)));
  const u32 base = Base(0);
  EXPECT_EQ(Load(0, "d:\\bank0.bin"), 1u);

  EXPECT_EQ(Memory(base, 32), Bytes(32, 0x40));
  EXPECT_EQ(Base(1), base + 32);
  const BankEntry e0 = Entry(0, 0);
  EXPECT_EQ(e0.data(), base);
  EXPECT_EQ(e0.length(), 8u);
  EXPECT_EQ(e0.word8(), 0x0808);
  EXPECT_EQ(e0.base_frequency(), 22050);
  EXPECT_EQ(e0.min_frequency(), 20000);
  EXPECT_EQ(e0.max_frequency(), 24000);
  EXPECT_EQ(e0.word20(), 0x2020);
  EXPECT_EQ(e0.word22(), 0x2222);
  // The file's own flag bits are kept and the loaded bit is added to them.
  EXPECT_EQ(e0.flags(), kPresent | 1 | 4 | kEntryLoaded);
  EXPECT_EQ(env().Load<u32>(e0.Address() + 16), 0x5A5A5A5Au);  // not written
  EXPECT_EQ(env().Load<u16>(e0.Address() + 26), 0x5A5A);
  // Not present: flags 0, its other fields as they were.
  EXPECT_EQ(Entry(0, 1).flags(), 0);
  EXPECT_EQ(Entry(0, 1).data(), 0xD0D0u);
  EXPECT_EQ(Entry(0, 1).length(), 0x1111u);
  // The entry's offset of 8 added to the bank's start.
  EXPECT_EQ(Entry(0, 2).data(), base + 8);
  EXPECT_EQ(Entry(0, 2).flags(), kPresent | 2 | kEntryLoaded);
  // Past the file's count: untouched.
  EXPECT_EQ(Entry(0, 3).flags(), 0x8000);

  ASSERT_EQ(sdk->opens().size(), 1u);
  // The Win32 value for generic read; the disposition of 3 below opens existing files only, so a
  // missing bank is not created.
  EXPECT_EQ(sdk->opens()[0].access, 0x80000000u);
  EXPECT_EQ(sdk->opens()[0].share, 0u);
  EXPECT_EQ(sdk->opens()[0].disposition, 3u);
  EXPECT_EQ(sdk->opens()[0].flags, 0x80u);
  ASSERT_EQ(sdk->reads().size(), 1u);
  EXPECT_FALSE(sdk->reads()[0].queued);
  // A single read covers the file from header to last sample.
  EXPECT_EQ(sdk->reads()[0].length, files.Bytes("d:\\bank0.bin").size());
  EXPECT_EQ(sdk->OpenHandles(), 0u);
}

TEST_F(SoundBanks, BanksFollowOneAnother) {
  files.Put("b0", BankFile(1, {{0, 16, 0, 1, 0, 0, 0, 0, kPresent}}, Bytes(16, 0)));
  files.Put("b1", BankFile(1, {{0, 64, 0, 1, 0, 0, 0, 0, kPresent}}, Bytes(64, 0x10)));
  files.Put("b1 small", BankFile(1, {{0, 8, 0, 1, 0, 0, 0, 0, kPresent}}, Bytes(8, 0x80)));
  files.Put("empty", BankFile(0, {}, {}));
  const u32 base = Base(0);
  Load(0, "b0");
  Load(1, "b1");
  Load(2, "empty");
  // Bank 0 holds 16 bytes and bank 1 holds 64, so the starts are 0, 16 and 80 from the base.
  EXPECT_EQ(Base(1), base + 16);
  EXPECT_EQ(Base(2), base + 80);
  EXPECT_EQ(Base(3), base + 80);  // an empty section ends where it starts
  EXPECT_EQ(Entry(1, 0).data(), base + 16);
  // Bank 1 again, smaller: bank 2 starts lower.
  Load(1, "b1 small");
  // 16 + 8 = 24. Only the stored start moves; bank 2 itself is not loaded again.
  EXPECT_EQ(Base(2), base + 24);
  EXPECT_EQ(Memory(base + 16, 8), Bytes(8, 0x80));
}

TEST_F(SoundBanks, TheEntryCountIsBoundedByTheArrayAndTheFile) {
  // Seven more entries than bank 0's array of 13 can take.
  std::vector<FileEntry> twenty(20, FileEntry{0, 4, 0, 1, 0, 0, 0, 0, kPresent});
  files.Put("twenty", BankFile(20, twenty, Bytes(4, 1)));
  // The first byte past bank 0's last entry; the 64 bytes from here must survive the load.
  const u32 after = Entry(0, 12).Address() + BankEntry::kSize;
  const std::vector<u8> beyond = Memory(after, 64);
  Load(0, "twenty");
  EXPECT_EQ(Entry(0, 12).flags(), kPresent | kEntryLoaded);
  EXPECT_EQ(Memory(after, 64), beyond);

  // A count past the entries the file holds: only those there are read.
  files.Put("short count", BankFile(1000, {{0, 4, 0, 1, 0, 0, 0, 0, kPresent}}, {}, 0, 0));
  // The file is 48 bytes, so (48 - 20) / 28 = 1 entry is read in spite of the count of 1000.
  Load(1, "short count");
  EXPECT_EQ(Entry(1, 0).flags(), 0);  // past its empty section
  EXPECT_EQ(Entry(1, 1).flags(), 0x8000);
  // A negative count reads none.
  files.Put("negative", BankFile(-1, {{0, 4, 0, 1, 0, 0, 0, 0, kPresent}}, Bytes(4, 1)));
  Load(2, "negative");
  EXPECT_EQ(Entry(2, 0).flags(), 0x8000);
}

// The first entry ends exactly at the section's 16 bytes and loads. The second ends at 17. The
// third would wrap to 0x10 in 32 bits and seem to fit.
TEST_F(SoundBanks, AnEntryOutsideItsSectionIsNotLoaded) {
  files.Put("b", BankFile(3,
                          {{0, 16, 0, 1, 0, 0, 0, 0, kPresent},
                           {8, 9, 0, 1, 0, 0, 0, 0, kPresent},
                           {0xFFFFFFF0, 0x20, 0, 1, 0, 0, 0, 0, kPresent}},
                          Bytes(16, 0)));
  Load(0, "b");
  EXPECT_EQ(Entry(0, 0).flags(), kPresent | kEntryLoaded);
  EXPECT_EQ(Entry(0, 1).flags(), 0);
  EXPECT_EQ(Entry(0, 2).flags(), 0);  // no wrap brings it back inside
}

TEST_F(SoundBanks, ASectionThatDoesNotFitLeavesTheBankSilent) {
  const app::testing::LogCapture log(1);
  // A good load first, so there are loaded flags, samples and a moved start for each bad file to
  // act on.
  files.Put("good", BankFile(1, {{0, 16, 0, 1, 0, 0, 0, 0, kPresent}}, Bytes(16, 0)));
  Load(1, "good");
  ASSERT_EQ(Entry(1, 0).flags(), kPresent | kEntryLoaded);
  const u32 base = Base(1);
  const std::vector<u8> samples = Memory(base, 16);

  struct Case {
    const char* name;
    std::vector<u8> file;
    const char* line;  // what the one warning says
  };
  // In turn: 48 + 400 runs past a file of 52 bytes; 0xFFFFFFFC + 4 would wrap to 0; 12 bytes are
  // less than the 20 of the header; and 4097 bytes of samples exceed the memory left. The four
  // cases use up the budget of four warnings, so a fifth would log nothing.
  const Case cases[] = {
      {"past the file", BankFile(1, {{0, 4, 0, 1, 0, 0, 0, 0, kPresent}}, Bytes(4, 9), {}, 400),
       "missing or short"},
      {"offset past the file",
       BankFile(1, {{0, 4, 0, 1, 0, 0, 0, 0, kPresent}}, Bytes(4, 9), 0xFFFFFFFC, 4),
       "missing or short"},
      {"header only", std::vector<u8>(12, 0), "missing or short"},
      {"past the sample memory",
       BankFile(1, {{0, 4, 0, 1, 0, 0, 0, 0, kPresent}}, Bytes(0x1001, 9)),
       "game audio: sound bank 1 (past the sample memory) holds 4097 bytes of samples, more "
       "than the sample memory has left, its sounds stay silent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files.Put(c.name, c.file);
    // The capture keeps the lines of earlier cases, so both counts are compared with their values
    // before the load. Together they show one warning, and the right one.
    const size_t lines = log.Count("game audio:");
    const size_t said = log.Count(c.line);
    Load(1, c.name);
    for (u32 i = 0; i < kBankCounts[1]; ++i) EXPECT_EQ(Entry(1, i).flags(), 0) << i;
    // Bank 2 now starts where bank 1 does, as if bank 1 held nothing.
    EXPECT_EQ(Base(2), base);
    // The good file's samples are still there: each check comes before the copy.
    EXPECT_EQ(Memory(base, 16), samples);
    EXPECT_EQ(log.Count(c.line), said + 1);
    EXPECT_EQ(log.Count("game audio:"), lines + 1);
    // Loads the bank again so that the next case also starts from a playing bank, and zero flags
    // can only be its own doing.
    Load(1, "good");
  }
}

TEST_F(SoundBanks, AMissingBankStaysSilentAndSaysSoFourTimes) {
  const app::testing::LogCapture log(1);
  files.Put("b0", BankFile(1, {{0, 16, 0, 1, 0, 0, 0, 0, kPresent}}, Bytes(16, 0)));
  Load(0, "b0");
  // Marked by hand to show that the whole array is cleared, not just entries a file once filled.
  Entry(1, 5).flags() = kEntryLoaded;
  sdk->RefuseOpen("b1");
  Load(1, "b1");
  EXPECT_EQ(Entry(1, 5).flags(), 0);
  EXPECT_EQ(Base(2), Base(1));
  EXPECT_TRUE(log.Has("game audio: sound bank 1 (b1) missing or short, its sounds stay silent"));
  // With the refused open of b1 this makes six failures, two more than the warnings allowed.
  for (u32 i = 0; i < 5; ++i) Load(2, "none");
  EXPECT_EQ(log.Count("missing or short"), 4u);
  // A refused read is a short file.
  files.Put("b2", BankFile(1, {{0, 16, 0, 1, 0, 0, 0, 0, kPresent}}, Bytes(16, 0)));
  sdk->RefuseReads(true);
  Load(2, "b2");
  // The failed loads of "none" had already zeroed this flag, so 0 here shows that the refused read
  // built no entry.
  EXPECT_EQ(Entry(2, 0).flags(), 0);
  // The handle is closed even though the read failed.
  EXPECT_EQ(sdk->OpenHandles(), 0u);
}

// Adds the effects image path and a fake download that records what it was handed.
class EffectsImage : public SoundBanks {
 protected:
  void SetUp() override {
    SoundBanks::SetUp();
    effects_image.reset();
    InstallFakeOver(sym::game::LoadEffectsImage.address, Cdecl<LoadEffectsImage>);
    // The loader takes no path argument and reads it from this fixed guest address.
    PlantTextAt(kEffectsImagePath, "d:\\media\\dsp.bin");
    download = std::make_unique<StdFake<u32(u32, u32, u32, u32, u32)>>(
        sym::game::SdkDownloadEffectsImage.address,
        [this](Env& g, u32 object, u32 image, u32 bytes, u32 location, u32 descriptor) {
          // Copied out during the call, because the location record lives in the loader's stack
          // frame and the image block is freed once the call returns.
          seen = {object,
                  bytes,
                  g.Load<u32>(location),
                  g.Load<u32>(location + 4),
                  u32{descriptor != 0},
                  u32{std::vector<u8>(mem + image, mem + image + bytes) == Bytes(bytes, 3)}};
          return 0u;
        });
  }
  std::unique_ptr<StdFake<u32(u32, u32, u32, u32, u32)>> download;
  std::vector<u32> seen;
};

TEST_F(EffectsImage, LoadEffectsImage) {
  files.Put("d:\\media\\dsp.bin", Bytes(100, 3));
  CallCdecl<void>(sym::game::LoadEffectsImage.address);
  // The DirectSound object, 100 bytes, reverb effect 8, no crosstalk effect, a nonzero descriptor
  // address and an image equal to the file.
  EXPECT_EQ(seen, (std::vector<u32>{env()[kDirectSound], 100, 8, 0xFFFFFFFF, 1, 1}));
  ASSERT_EQ(sdk->opens().size(), 1u);
  EXPECT_EQ(sdk->opens()[0].disposition, 3u);
  // Opened with attributes 0, where the banks use 0x80.
  EXPECT_EQ(sdk->opens()[0].flags, 0u);
  EXPECT_EQ(sdk->OpenHandles(), 0u);
}

TEST_F(EffectsImage, AMissingOrEmptyImageIsNotDownloadedAndSaysSo) {
  const app::testing::LogCapture log(1);
  // No file has been put at the path yet, so the open itself fails.
  CallCdecl<void>(sym::game::LoadEffectsImage.address);
  EXPECT_TRUE(download->calls().empty());
  EXPECT_EQ(sdk->opens().size(), 1u);
  EXPECT_EQ(
      log.Count(
          "game audio: effects image (d:\\media\\dsp.bin) missing, no effects are downloaded"),
      1u);
  files.Put("d:\\media\\dsp.bin", std::vector<u8>{});
  // The file now opens but has no bytes, which takes the other warning; the handle must still be
  // closed.
  CallCdecl<void>(sym::game::LoadEffectsImage.address);
  EXPECT_TRUE(download->calls().empty());
  EXPECT_EQ(sdk->OpenHandles(), 0u);
  EXPECT_EQ(log.Count("game audio: effects image (d:\\media\\dsp.bin) empty or unreadable, no "
                      "effects are downloaded"),
            1u);
  // One line for each of the two failures and nothing more.
  EXPECT_EQ(log.Count("game audio:"), 2u);
}

TEST_F(SoundBanks, ReadSoundDataSync) {
  files.Put("seg", Bytes(64, 0));
  const u32 file_word = Plant<u32>(0).address;
  // The function is passed the address of a word that holds the handle, not the handle itself.
  env().Store<u32>(file_word, CallCdecl(sym::game::OpenAudioFile.address, PlantText("seg")));
  const u32 buffer = Allocate(16);
  EXPECT_EQ(CallCdecl(sym::game::ReadSoundDataSync.address, 0u, file_word, 10u, 6u, buffer), 1u);
  // Six bytes from offset 10. The seventh is still 0, so nothing was written past the length.
  EXPECT_EQ(Memory(buffer, 7), (std::vector<u8>{10, 11, 12, 13, 14, 15, 0}));
  ASSERT_EQ(sdk->reads().size(), 1u);
  // The read is recorded as queued, unlike a bank's, although the function returns with the data
  // in place.
  EXPECT_TRUE(sdk->reads()[0].queued);
  EXPECT_EQ(sdk->reads()[0].length, 6u);
}

}  // namespace
}  // namespace qv::game::sound_banks_test
