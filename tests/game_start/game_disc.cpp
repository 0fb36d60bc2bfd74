#include <cstring>
#include <string>
#include <vector>

#include "boot/testing/xbe_writer.h"
#include "boot/testing/xiso_writer.h"
#include "boot/xbe_format.h"
#include "game/common/image_data.h"
#include "game/testing/game_ledger.h"
#include "runtime/kernel_names.h"
#include "tests/game_start/game_disc_audio.h"
#include "tests/game_start/synthetic_game.h"

namespace qv::game_start {
namespace {

struct Range {
  uint32_t start, end;
};

// The bytes of the ledger's entries inside a section's range, as far as the last of them.
std::vector<uint8_t> LedgerBytes(Range range) {
  std::vector<uint8_t> bytes;
  for (const testing::LedgerEntry& e : testing::FullLedger()) {
    if (e.address < range.start || e.address + e.value.size() > range.end) continue;
    const size_t at = e.address - range.start;
    if (bytes.size() < at + e.value.size()) bytes.resize(at + e.value.size(), 0);
    std::memcpy(bytes.data() + at, e.value.data(), e.value.size());
  }
  if (bytes.empty()) bytes.resize(16, 0);
  return bytes;
}

}  // namespace

std::vector<uint8_t> GameXbe() {
  using boot::fixtures::XbeSectionSpec;
  constexpr uint32_t kWritable = boot::xbe::kSectionPreload | boot::xbe::kSectionWritable;
  boot::fixtures::XbeSpec spec;
  spec.base_address = kImageBase;
  spec.entry_point = kEntry;
  // The code section holds no x86 bytes the runtime runs: its tables and data are the
  // ledger's, and the thunk table lies at its end, as in the game's image.
  spec.sections.push_back({".text", kWritable | boot::xbe::kSectionExecutable, kCodeStart,
                           kCodeEnd - kCodeStart, LedgerBytes({kCodeStart, kThunkTable})});
  spec.sections.push_back(
      {".data", kWritable, kDataStart, kDataEnd - kDataStart, LedgerBytes({kDataStart, kDataEnd})});
  // The placeholder block as far as the ledger's own records: the image's words in slots
  // past the region's last 64 KB are the ledger's too.
  spec.sections.push_back({".placeholder", kWritable, kPlaceholderStart,
                           kImageEnd - kPlaceholderStart,
                           LedgerBytes({kPlaceholderStart, kImageEnd})});
  spec.libraries = {{"XAPILIB", 1, 0, 5849, 0}, {"D3D8", 1, 0, 5849, 0}, {"DSOUND", 1, 0, 5849, 0}};
  for (std::string_view name : kImportNames)
    spec.kernel_imports.push_back(exports::FindOrdinal(name));
  spec.thunk_section = 0;
  spec.thunk_offset = kThunkTable - kCodeStart;
  return boot::fixtures::BuildXbe(spec);
}

void WriteGameDisc(const std::filesystem::path& path) {
  xiso::fixtures::IsoBuilder disc;
  disc.File("default.xbe", GameXbe());
  WriteAudioFiles(disc);
  for (DiscFile& file : FrontEndDiscFiles()) disc.File(file.path, std::move(file.bytes));
  for (DiscFile& file : LevelDiscFiles()) disc.File(file.path, std::move(file.bytes));
  // The debug menu's text page, at the first name its set-up tries, under the base folder.
  const std::vector<uint8_t>& page = testing::FullLedgerAt(game::kDebugMenuTextFileA).value;
  const std::string text = "quillby synthetic disc\n";
  disc.File(reinterpret_cast<const char*>(page.data()),
            std::vector<uint8_t>(text.begin(), text.end()));
  disc.Write(path);
}

}  // namespace qv::game_start
