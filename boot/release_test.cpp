/*
 * Builds XBE files in memory and checks what the header hash covers, which verdict a candidate
 * gets, what a search keeps and what is logged. The candidates start from TypicalXbe, whose title
 * id is 0x51560001, and differ from it in a few chosen fields, so each expectation can be traced
 * to those fields. The CheckRelease tests pass the bytes in directly; a disc image is written to
 * disk only where making it current is under test.
 */
#include "boot/release.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/testing/temp_folder.h"
#include "boot/testing/xbe_writer.h"
#include "boot/testing/xiso_writer.h"
#include "boot/xbe_format.h"
#include "runtime/crypto/sha1.h"

namespace qv::boot::release_test {
namespace {

using fixtures::BuildXbe;
using fixtures::PutU32;
using fixtures::TypicalXbe;

// The same text form CheckRelease compares and logs, so it serves both as an expected digest and
// in log lines.
std::string Sha1Text(const std::vector<uint8_t>& bytes) {
  return crypto::Sha1Hex(crypto::Sha1Of(bytes));
}

TEST(HashXbeHeaders, CoversCodeAndLayoutButNotTheCertificate) {
  fixtures::XbeLayout layout;
  const std::vector<uint8_t> original = BuildXbe(TypicalXbe(), &layout);
  const uint64_t hash = HashXbeHeaders(original);
  // 0 means unusable bytes, so without this check the equalities below could hold between two
  // failures.
  ASSERT_NE(hash, 0u);

  // Patches a fresh copy on each call, so the changes do not add up.
  auto changed = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = original;
    PutU32(bytes, offset, value);
    return HashXbeHeaders(bytes);
  };
  // Another certificate, image time or section name address: the same code and data.
  EXPECT_EQ(changed(layout.certificate + xbe::kCertTitleId, 0x12345678), hash);
  EXPECT_EQ(changed(xbe::kImageTime, 1), hash);
  EXPECT_EQ(changed(layout.section_headers + xbe::kSectionNameAddress, 0x10000), hash);
  // Fed header fields, section fields and section bytes.
  for (size_t field : {xbe::kImageSize, xbe::kEntryPoint, xbe::kKernelThunkAddress, xbe::kStackSize,
                       xbe::kHeapCommit, xbe::kTlsAddress})
    EXPECT_NE(changed(field, 0x7777), hash) << field;
  // 56 steps over one section header, so this changes the virtual size of the second section.
  EXPECT_NE(changed(layout.section_headers + 56 + xbe::kSectionVirtualSize, 0x9000), hash);
  // Changes only the contents of a section, with its header left as it was.
  EXPECT_NE(changed(layout.section_raw[3] + 8, 0xDEADBEEF), hash);

  // No usable XBE.
  std::vector<uint8_t> short_file(original.begin(), original.begin() + 383);
  EXPECT_EQ(HashXbeHeaders(short_file), 0u);
  // Overwrites the magic at the start of the file.
  EXPECT_EQ(changed(0, 0x48454259), 0u);
  // One more than the largest section count that is hashed.
  EXPECT_EQ(changed(xbe::kSectionCount, 257), 0u);
  // Puts the section headers below the image's base address.
  EXPECT_EQ(changed(xbe::kSectionHeadersAddress, 0xFFFF), 0u);
  // Makes the first section's raw data run past the end of the file.
  EXPECT_EQ(changed(layout.section_headers + xbe::kSectionRawSize, 0x100000), 0u);
}

struct Candidates {
  std::vector<uint8_t> ours = BuildXbe(TypicalXbe());
  std::vector<uint8_t> other_release = [] {
    fixtures::XbeSpec spec = TypicalXbe();
    // Flips one bit of section data: the title id stays, while the digest and the header hash both
    // change.
    spec.sections[0].data[5] ^= 1;
    return BuildXbe(spec);
  }();
  std::vector<uint8_t> other_certificate = [] {
    fixtures::XbeSpec spec = TypicalXbe();
    // Region and time lie in the certificate, so the digest changes but the header hash does not.
    spec.region = 4;
    spec.certificate_time = 0x40000000;
    return BuildXbe(spec);
  }();
  std::vector<uint8_t> other_game = [] {
    fixtures::XbeSpec spec = TypicalXbe();
    spec.title_id = 0x41430005;
    return BuildXbe(spec);
  }();
};

TEST(CheckRelease, Verdicts) {
  Candidates c;
  fixtures::TempFolder temp;
  const std::filesystem::path folder = temp.Path();
  // No header hash is set here, so only an equal digest is accepted. The identity below takes any
  // title and reaches acceptance through the header hash.
  ReleaseIdentity by_sha1{Sha1Text(c.ours), 0, 0x51560001};
  ReleaseIdentity by_hash{"0000000000000000000000000000000000000000", HashXbeHeaders(c.ours), 0};
  struct Case {
    const char* name;
    ReleaseIdentity expected;
    const std::vector<uint8_t>* bytes;
    bool accepted;
    bool other_release;
    bool other_game;
  };
  // The expected title id decides how a refused file is filed: other_game counts as another game
  // against 0x51560001, but as another release when the expected id is 0. In the last case the
  // certificate variant, accepted by header hash two rows earlier, is refused because hash 0 turns
  // that test off.
  const Case cases[] = {
      {"same digest", by_sha1, &c.ours, true, false, false},
      {"other release", by_sha1, &c.other_release, false, true, false},
      {"other game", by_sha1, &c.other_game, false, false, true},
      {"any title accepted as the same game",
       {by_sha1.sha1, 0, 0},
       &c.other_game,
       false,
       true,
       false},
      {"same headers, other certificate", by_hash, &c.other_certificate, true, false, false},
      {"header hash of another release", by_hash, &c.other_release, false, true, false},
      {"header hash off", {by_sha1.sha1, 0, 0}, &c.other_certificate, false, true, false},
  };
  for (const Case& k : cases) {
    // A new search for each case, since a search keeps its first finds and would carry them into
    // the next.
    ReleaseSearch search;
    search.expected = k.expected;
    EXPECT_EQ(CheckRelease(search, folder, *k.bytes, nullptr), k.accepted) << k.name;
    EXPECT_EQ(search.result.xbe.empty(), !k.accepted) << k.name;
    if (k.accepted) {
      EXPECT_EQ(search.result.folder, folder) << k.name;
    }
    EXPECT_EQ(search.other_release.empty(), !k.other_release) << k.name;
    EXPECT_EQ(search.other_release_files.xbe.empty(), !k.other_release) << k.name;
    EXPECT_EQ(search.other_game.empty(), !k.other_game) << k.name;
  }
}

TEST(CheckRelease, KeepsTheFirstOfEachKindAndMakesAnAcceptedImageCurrent) {
  Candidates c;
  fixtures::TempFolder temp;
  ReleaseSearch search;
  search.expected = {Sha1Text(c.ours), 0, 0x51560001};
  // No file of this name is written, so the path is not a directory and the recorded folder is its
  // parent.
  EXPECT_FALSE(CheckRelease(search, temp / "first.iso", c.other_release, nullptr));
  EXPECT_FALSE(CheckRelease(search, temp / "second.iso", c.other_release, nullptr));
  EXPECT_FALSE(CheckRelease(search, temp / "game1", c.other_game, nullptr));
  EXPECT_FALSE(CheckRelease(search, temp / "game2", c.other_game, nullptr));
  EXPECT_EQ(search.other_release, temp / "first.iso");
  EXPECT_EQ(search.other_release_files.folder, temp.Path()) << "a file's folder holds it";
  EXPECT_EQ(search.other_game, temp / "game1");

  xiso::fixtures::IsoBuilder builder;
  builder.File("default.xbe", c.ours);
  builder.Write(temp / "ours.iso");
  auto image = std::make_unique<xiso::Image>();
  std::string error;
  ASSERT_TRUE(image->Open(temp / "ours.iso", error)) << error;
  // Kept because ownership moves into CheckRelease and on to the current image; the address shows
  // it is the same object.
  xiso::Image* raw = image.get();
  // The finds recorded above do not stand in the way of a later candidate being accepted.
  EXPECT_TRUE(CheckRelease(search, temp / "ours.iso", c.ours, std::move(image)));
  EXPECT_EQ(xiso::Current(), raw);
  EXPECT_EQ(search.result.folder, temp.Path());
  EXPECT_EQ(search.result.xbe, c.ours);
  // The current image outlives the test, so it is cleared here, before the temporary folder goes.
  xiso::SetCurrent(nullptr);
}

TEST(CheckRelease, LogsTheIdentityAndTheCertificate) {
  Candidates c;
  fixtures::XbeSpec spec = TypicalXbe();
  spec.version = 3;
  spec.region = 7;
  spec.disc = 1;
  fixtures::XbeLayout layout;
  std::vector<uint8_t> bytes = BuildXbe(spec, &layout);
  // Cut where the region field starts: the title id and certificate time lie before the cut and
  // are still read, while version, region and disc come out as 0.
  std::vector<uint8_t> truncated(bytes.begin(),
                                 bytes.begin() + layout.certificate + xbe::kCertRegion);
  ReleaseSearch search;
  // The digest is that of another file, so the full file is accepted by its header hash. Title id
  // 0 makes the two refused files other releases, even the one without a readable title.
  search.expected = {Sha1Text(c.ours), HashXbeHeaders(bytes), 0};

  ::testing::internal::CaptureStderr();
  CheckRelease(search, "/games/q", bytes, nullptr);
  CheckRelease(search, "/games/t", truncated, nullptr);
  CheckRelease(search, "/games/n", {1, 2, 3}, nullptr);
  std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_NE(log.find("Game: default.xbe in /games/q: the same code and data as this build's, "
                     "another certificate"),
            std::string::npos)
      << log;
  // The newline right after the digest shows that an accepted file gets no suffix.
  EXPECT_NE(
      log.find("Game: default.xbe in /games/q, title 51560001, sha1 " + Sha1Text(bytes) + "\n"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("Game: version 3, region 7, disc 1, built 3C1A2B00, certified 3C1A2C00\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Game: default.xbe in /games/t, title 51560001, sha1 " + Sha1Text(truncated) +
                     ", another release\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Game: version 0, region 0, disc 0, built 3C1A2B00, certified 3C1A2C00\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Game: default.xbe in /games/n, title 00000000, sha1 " + Sha1Text({1, 2, 3}) +
                     ", another release\n"),
            std::string::npos)
      << log;
  // Three bytes hold no certificate address, so the details are empty and the line ends after its
  // heading.
  EXPECT_NE(log.find("] Game: \n"), std::string::npos) << log;
}

}  // namespace
}  // namespace qv::boot::release_test
