/*
 * Saves a texture as a PNG under its texture pack name and lays converted texels out as pack
 * picture rows. A dump passes three gates in order: the caller's set of hashes, a look for the
 * file on disk, and the decode to RGBA8. Pixels that pass are handed over to the image writer's
 * queue. Refused formats share one budget of log lines.
 */
#include "gpu/core/texture_dump.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/paths.h"
#include "gpu/up/image_writer.h"
#include "gpu/up/picture.h"
#include "gpu/up/texture_pack.h"

namespace qv::gpu {
namespace {

log::LineBudget refused_lines(4);

}  // namespace

bool DumpTextureTo(const std::filesystem::path& folder, uint32_t format, const SurfaceDesc& desc,
                   uint64_t hash, std::span<const uint8_t> texels,
                   std::unordered_set<uint64_t>& dumped) {
  // Empty texels leave the set untouched, so the same hash can still be dumped later. Otherwise
  // the hash is marked before the checks below, so a refused format is tried once per set.
  if (texels.empty() || !dumped.insert(hash).second) return false;
  const std::filesystem::path path = folder / PackFileName(desc.width, desc.height, hash);
  std::error_code error;
  if (std::filesystem::exists(path, error)) return false;
  std::vector<uint8_t> pixels;
  if (DecodeToRgba8(format, desc.width, desc.height, texels, pixels)) {
    QueueImageWrite(path, desc.width, desc.height, std::move(pixels));
    return true;
  }
  if (refused_lines.Take()) {
    log::Write(log::Severity::kInfo, "texture pack: %s is in a format a PNG does not take",
               path.string().c_str());
  }
  return false;
}

bool DumpTexture(uint32_t format, const SurfaceDesc& desc, uint64_t hash,
                 std::span<const uint8_t> texels, std::unordered_set<uint64_t>& dumped) {
  return DumpTextureTo(app::TexturesFolder() / "dump", format, desc, hash, texels, dumped);
}

std::vector<uint8_t> PackPictureRows(uint32_t format, uint32_t width, uint32_t height,
                                     const std::vector<uint8_t>& converted, uint32_t pitch) {
  const uint32_t picture_pitch = std::max(PackRowPitch(format, width), 1u);
  const uint32_t rows = std::max(PackRowCount(format, height), 1u);
  std::vector<uint8_t> picture(size_t{picture_pitch} * rows, 0);
  // With a picture pitch of 64 and a source pitch of 256, 64 bytes of each row are taken.
  const size_t copied = std::min(picture_pitch, pitch);
  for (uint32_t y = 0; y < rows && pitch != 0; ++y) {
    // A partly present row is dropped whole: 700 bytes at pitch 256 give rows 0 and 1, as row 2
    // would need 768.
    if ((size_t{y} + 1) * pitch > converted.size()) break;
    std::memcpy(picture.data() + size_t{y} * picture_pitch, converted.data() + size_t{y} * pitch,
                copied);
  }
  return picture;
}

void ResetTextureDumpLinesForTest() {
  refused_lines.ResetForTest();
}

}  // namespace qv::gpu
