/*
 * Decides whether a candidate default.xbe is the expected release. CheckRelease takes the SHA-1 of
 * the whole file and its title id first, and falls back on HashXbeHeaders only when the digest
 * differs, the title fits and a header hash is expected. The verdict then steers where the bytes
 * and the disc image go: into the result and the current image, into the record of the first other
 * release, or nowhere.
 */
#include "boot/release.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "base/game/game_info.h"
#include "base/log.h"
#include "boot/xbe_format.h"
#include "runtime/crypto/sha1.h"

#ifndef QV_RELEASE_SHA1
#define QV_RELEASE_SHA1 ""
#endif

namespace qv::boot {
namespace {

constexpr char kXbeName[] = "default.xbe";
// These constants and the order of the Feed calls fix the hash value; a change to either makes
// every expected header_hash stop matching.
constexpr uint64_t kFnvOffsetBasis = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;
constexpr uint32_t kMaxHashedSections = 256;

struct Fnv1a {
  uint64_t hash = kFnvOffsetBasis;
  void Feed(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      // Xor before multiply is what makes this FNV-1a; the reverse order is FNV-1 and gives other
      // values.
      hash ^= bytes[i];
      hash *= kFnvPrime;
    }
  }
  void Feed32(uint32_t value) {
    // Low byte first whatever the host's byte order: 0x12345678 is fed as 78 56 34 12.
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Feed(bytes, 4);
  }
};

// The certificate's offset in the file when the certificate address lies above the base.
bool CertificateOffset(std::span<const uint8_t> bytes, uint64_t& offset) {
  if (!xbe::HasMagic(bytes)) return false;
  uint32_t base = xbe::ReadU32(bytes, xbe::kBaseAddress);
  uint32_t certificate = xbe::ReadU32(bytes, xbe::kCertificateAddress);
  // Addresses are those of the loaded image, so the base is taken off: base 0x10000 and
  // certificate 0x10178 give offset 0x178. The offset may still lie past the end of the file.
  if (certificate <= base) return false;
  offset = uint64_t{certificate} - base;
  return true;
}

uint32_t TitleId(std::span<const uint8_t> bytes) {
  uint64_t at;
  // Testing the offset against the size first keeps the subtraction from wrapping. A file without
  // 12 bytes left there has title id 0.
  if (!CertificateOffset(bytes, at) || at > bytes.size() || bytes.size() - at < 12) return 0;
  return xbe::ReadU32(bytes, at + xbe::kCertTitleId);
}

std::string Details(std::span<const uint8_t> bytes) {
  uint64_t at;
  if (!CertificateOffset(bytes, at)) return {};
  // The longest text, with ten digits for version and disc and eight for the others, is 88
  // characters plus the terminator.
  char text[96];
  std::snprintf(text, sizeof(text), "version %u, region %X, disc %u, built %08X, certified %08X",
                xbe::ReadU32(bytes, at + xbe::kCertVersion),
                xbe::ReadU32(bytes, at + xbe::kCertRegion),
                xbe::ReadU32(bytes, at + xbe::kCertDisc), xbe::ReadU32(bytes, xbe::kImageTime),
                xbe::ReadU32(bytes, at + xbe::kCertTime));
  return text;
}

std::filesystem::path CandidateFolder(const std::filesystem::path& candidate) {
  std::error_code ec;
  // The error_code form does not throw, so a path that is missing or unreadable counts as a file
  // and gives its parent: "/games/a.iso" gives "/games".
  if (std::filesystem::is_directory(candidate, ec)) return candidate;
  return candidate.parent_path();
}

}  // namespace

ReleaseIdentity BuildRelease(uint64_t header_hash) {
  ReleaseIdentity identity;
  identity.sha1 = QV_RELEASE_SHA1;
  identity.header_hash = header_hash;
  identity.title_id = GetGameInfo().title_id;
  return identity;
}

uint64_t HashXbeHeaders(std::span<const uint8_t> bytes) {
  if (!xbe::HasMagic(bytes)) return 0;
  const uint32_t base = xbe::ReadU32(bytes, xbe::kBaseAddress);
  const uint32_t section_count = xbe::ReadU32(bytes, xbe::kSectionCount);
  const uint32_t section_headers = xbe::ReadU32(bytes, xbe::kSectionHeadersAddress);
  // Refusing headers below the base keeps the offset subtraction in the loop from wrapping; 256
  // sections still pass, 257 do not.
  if (section_count > kMaxHashedSections || section_headers < base) return 0;

  Fnv1a fnv;
  // The image time and the certificate stay out, so a copy that differs only there hashes the
  // same.
  for (size_t field : {xbe::kBaseAddress, xbe::kImageSize, xbe::kEntryPoint,
                       xbe::kKernelThunkAddress, xbe::kHeadersSize, xbe::kInitFlags,
                       xbe::kTlsAddress, xbe::kStackSize, xbe::kHeapReserve, xbe::kHeapCommit})
    fnv.Feed32(xbe::ReadU32(bytes, field));

  for (uint32_t i = 0; i < section_count; ++i) {
    uint64_t at = uint64_t{section_headers} - base + uint64_t{xbe::kSectionHeaderSize} * i;
    uint32_t flags = xbe::ReadU32(bytes, at + xbe::kSectionFlags);
    uint32_t virtual_address = xbe::ReadU32(bytes, at + xbe::kSectionVirtualAddress);
    uint32_t virtual_size = xbe::ReadU32(bytes, at + xbe::kSectionVirtualSize);
    uint32_t raw_address = xbe::ReadU32(bytes, at + xbe::kSectionRawAddress);
    uint32_t raw_size = xbe::ReadU32(bytes, at + xbe::kSectionRawSize);
    // Added in 64 bits: in 32 bits, address 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 and pass.
    if (uint64_t{raw_address} + raw_size > bytes.size()) return 0;
    // The raw address is not fed, so the same section stored elsewhere in the file keeps its hash.
    fnv.Feed32(flags);
    fnv.Feed32(virtual_address);
    fnv.Feed32(virtual_size);
    fnv.Feed32(raw_size);
    fnv.Feed(bytes.data() + raw_address, raw_size);
  }
  return fnv.hash;
}

bool CheckRelease(ReleaseSearch& search, const std::filesystem::path& candidate,
                  std::vector<uint8_t> bytes, std::unique_ptr<xiso::Image> image) {
  const std::string digest = crypto::Sha1Hex(crypto::Sha1Of(bytes));
  const uint32_t title_id = TitleId(bytes);
  const ReleaseIdentity& expected = search.expected;
  const bool same_game = title_id == expected.title_id || expected.title_id == 0;
  const std::string path = candidate.string();

  enum class Verdict { kAccepted, kOtherGame, kOtherRelease } verdict;
  const char* suffix = "";
  // An equal digest is accepted whatever the title id. The header hash is compared only when one
  // is set, because HashXbeHeaders returns 0 for unusable bytes and that would equal an unset
  // hash.
  if (digest == expected.sha1) {
    verdict = Verdict::kAccepted;
  } else if (!same_game) {
    verdict = Verdict::kOtherGame;
    suffix = ", another game";
  } else if (expected.header_hash != 0 && HashXbeHeaders(bytes) == expected.header_hash) {
    log::Write(log::Severity::kAlways,
               "Game: %s in %s: the same code and data as this build's, another certificate",
               kXbeName, path.c_str());
    verdict = Verdict::kAccepted;
  } else {
    verdict = Verdict::kOtherRelease;
    suffix = ", another release";
  }
  log::Write(log::Severity::kAlways, "Game: %s in %s, title %08X, sha1 %s%s", kXbeName,
             path.c_str(), title_id, digest.c_str(), suffix);
  log::Write(log::Severity::kAlways, "Game: %s", Details(bytes).c_str());

  // Moves the bytes away, so the digest, title id, header hash and details must all be taken
  // above.
  GameFiles files{CandidateFolder(candidate), std::move(bytes)};
  switch (verdict) {
    case Verdict::kAccepted:
      search.result = std::move(files);
      if (image) xiso::SetCurrent(std::move(image));
      return true;
    case Verdict::kOtherRelease:
      // The path doubles as the mark that a release is recorded, so path, files and image are set
      // together and belong to the same candidate.
      if (search.other_release.empty()) {
        search.other_release = candidate;
        search.other_release_files = std::move(files);
        search.other_release_image = std::move(image);
      }
      return false;
    case Verdict::kOtherGame:
      if (search.other_game.empty()) search.other_game = candidate;
      return false;
  }
  return false;
}

}  // namespace qv::boot

#undef QV_RELEASE_SHA1
