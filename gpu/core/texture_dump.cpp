#include "gpu/core/texture_dump.h"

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

void DumpTextureTo(const std::filesystem::path& folder, uint32_t format, const SurfaceDesc& desc,
                   uint64_t hash, std::span<const uint8_t> texels,
                   std::unordered_set<uint64_t>& dumped) {
  if (texels.empty() || !dumped.insert(hash).second) return;
  const std::filesystem::path path = folder / PackFileName(desc.width, desc.height, hash);
  std::error_code error;
  if (std::filesystem::exists(path, error)) return;
  std::vector<uint8_t> pixels;
  if (DecodeToRgba8(format, desc.width, desc.height, texels, pixels)) {
    QueueImageWrite(path, desc.width, desc.height, std::move(pixels));
  } else if (refused_lines.Take()) {
    log::Write(log::Severity::kInfo, "texture pack: %s is in a format a PNG does not take",
               path.string().c_str());
  }
}

void DumpTexture(uint32_t format, const SurfaceDesc& desc, uint64_t hash,
                 std::span<const uint8_t> texels, std::unordered_set<uint64_t>& dumped) {
  DumpTextureTo(app::TexturesFolder() / "dump", format, desc, hash, texels, dumped);
}

void ResetTextureDumpLinesForTest() {
  refused_lines.ResetForTest();
}

}  // namespace qv::gpu
