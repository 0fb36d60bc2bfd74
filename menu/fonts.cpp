#include "menu/fonts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "menu/embedded_fonts.h"
#include "menu/look.h"

namespace qv::menu {
namespace {

constexpr float kDefaultSize = 48.0f;
constexpr float kTitleSize = 64.0f;
constexpr float kTextSize = 32.0f;

const ImWchar kDefaultRanges[] = {0x0020, 0x024F, 0x0400, 0x052F, 0x2000, 0x206F,
                                  0x20AC, 0x20AC, 0x2122, 0x2122, 0};
const ImWchar kDigitsAndPercent[] = {0x0025, 0x0025, 0x0030, 0x0039, 0};

ImFontConfig Config() {
  ImFontConfig config;
  config.OversampleH = 2;
  config.FontDataOwnedByAtlas = false;
  return config;
}

ImFont* AddEmbedded(ImFontAtlas* atlas, EmbeddedFont font, float size, const ImWchar* ranges) {
  if (font.data == nullptr || font.size <= 0) return nullptr;
  ImFontConfig config = Config();
  // Not owned by the atlas, so never written or freed through this pointer.
  return atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(font.data), font.size, size,
                                     &config, ranges);
}

std::filesystem::path WindowsFontsFolder() {
  const char* windir = std::getenv("WINDIR");
  const std::string folder = windir != nullptr && windir[0] != '\0' ? windir : "C:\\Windows";
  return std::filesystem::path(folder) / "Fonts";
}

bool Readable(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return file.is_open();
}

ImFont* AddFile(ImFontAtlas* atlas, const std::filesystem::path& path, float size) {
  ImFontConfig config;
  config.OversampleH = 2;
  return atlas->AddFontFromFileTTF(path.string().c_str(), size, &config);
}

// The default font's source, copied before more fonts are added: the atlas keeps its
// configurations in a vector that grows.
struct Source {
  void* data = nullptr;
  int size = 0;
  const ImWchar* ranges = nullptr;
};

// Before the atlas is built a font knows no configuration of its own: its source is the
// atlas's configuration that made it.
Source SourceOf(const ImFontAtlas* atlas, const ImFont* font) {
  if (font == nullptr) return {};
  for (const ImFontConfig& config : atlas->ConfigData) {
    if (config.DstFont == font && !config.MergeMode && config.FontData != nullptr)
      return {config.FontData, config.FontDataSize, config.GlyphRanges};
  }
  return {};
}

// 1.86 merges into the font added last: called right after the target font.
void MergeDefault(ImFontAtlas* atlas, const Source& source, float size) {
  if (source.data == nullptr) return;
  ImFontConfig config = Config();
  config.MergeMode = true;
  atlas->AddFontFromMemoryTTF(source.data, source.size, size, &config, source.ranges);
}

}  // namespace

ImFont* AddDefaultFont(ImFontAtlas* atlas) {
  return AddEmbedded(atlas, LiberationSansRegular(), kDefaultSize, kDefaultRanges);
}

Fonts LoadFonts(ImFontAtlas* atlas, ImFont* default_font) {
  const Source source = SourceOf(atlas, default_font);
  Fonts fonts;
  if (LookOne()) {
    const std::filesystem::path folder = WindowsFontsFolder();
    const std::filesystem::path bold = folder / "comicbd.ttf";
    const std::filesystem::path regular = folder / "comic.ttf";
    if (Readable(bold)) {
      fonts.title = AddFile(atlas, bold, kTitleSize);
      fonts.heading = AddFile(atlas, bold, kTextSize);
      if (fonts.heading != nullptr) MergeDefault(atlas, source, kTextSize);
      fonts.body = AddFile(atlas, Readable(regular) ? regular : bold, kTextSize);
      if (fonts.body != nullptr) MergeDefault(atlas, source, kTextSize);
    }
  }
  // Uncial Antiqua (the title), Cinzel Decorative (the heading) and IM FELL English (the
  // body's letters) are not packaged for this build: their places fall back below.
  if (fonts.body == nullptr) {
    fonts.body = AddEmbedded(atlas, EbGaramondDigits(), kTextSize, kDigitsAndPercent);
    if (fonts.body != nullptr) MergeDefault(atlas, source, kTextSize);
  }
  if (fonts.heading == nullptr) fonts.heading = default_font;
  if (fonts.body == nullptr) fonts.body = default_font;
  if (fonts.title == nullptr) fonts.title = fonts.heading;
  return fonts;
}

}  // namespace qv::menu
