#pragma once
// Identifying a candidate default.xbe: is it the very release the translated
// code was made from (by SHA-1, or by a hash of its headers and sections), this
// game in another release, or another game.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "boot/xiso/image.h"

namespace qv::boot {

// The game's files as the start-up boots them. For a disc image the folder is
// the one holding the image, which becomes the current disc image.
struct GameFiles {
  std::filesystem::path folder;
  std::vector<uint8_t> xbe;
};

// What a candidate must be to be accepted.
struct ReleaseIdentity {
  std::string sha1;          // 40 lower-case hexadecimal characters
  uint64_t header_hash = 0;  // 0: no header-hash test
  uint32_t title_id = 0;     // 0: any title
};

// This build's release: the SHA-1 fixed at build time, the given header hash (a
// value of the translated image's descriptor) and the game descriptor's title id.
ReleaseIdentity BuildRelease(uint64_t header_hash);

// The state of one search for the game's files.
struct ReleaseSearch {
  ReleaseIdentity expected;
  GameFiles result;
  std::filesystem::path other_game;     // first candidate holding another game
  std::filesystem::path other_release;  // first candidate holding another release
  GameFiles other_release_files;
  std::unique_ptr<xiso::Image> other_release_image;  // null for a folder
};

// True when the candidate is accepted: the result is filled and its image (if
// any) made current. Otherwise the first other game and the first other release
// are recorded; an image not recorded is closed.
bool CheckRelease(ReleaseSearch& search, const std::filesystem::path& candidate,
                  std::vector<uint8_t> bytes, std::unique_ptr<xiso::Image> image);

// 64-bit FNV-1a over selected header fields and every section's bytes; 0 when
// the bytes are no usable XBE.
uint64_t HashXbeHeaders(std::span<const uint8_t> bytes);

}  // namespace qv::boot
