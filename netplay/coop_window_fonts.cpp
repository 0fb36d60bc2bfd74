/*
 * Picks the window's font files, registers them with stb_truetype and turns them into faces whose
 * metrics are already whole pixels. The faces come from a static initialiser, so files set through
 * the test hook count only if they are set before the first call of CoopWindowFaces.
 */
#include "netplay/coop_window_fonts.h"

#include <cmath>
#include <mutex>
#include <optional>

namespace qv::netplay {
namespace {

std::optional<std::array<EmbeddedFont, 3>> g_test_files;

bool Register(const EmbeddedFont& file, stbtt_fontinfo* info) {
  // An empty file is turned away first, because the offset lookup reads the data's header; for
  // data that is no font it gives -1.
  if (file.data == nullptr || file.size <= 0) return false;
  const int offset = stbtt_GetFontOffsetForIndex(file.data, 0);
  return offset >= 0 && stbtt_InitFont(info, file.data, offset) != 0;
}

CoopFace MakeFace(const stbtt_fontinfo& info, int size, const char* family) {
  CoopFace face;
  face.info = info;
  face.size = size;
  face.family = family;
  face.scale = stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(size));
  int ascent = 0, descent = 0, line_gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &line_gap);
  face.ascent = static_cast<int>(std::lround(ascent * face.scale));
  // stb_truetype gives the descent below the baseline as a negative number, so the sign is turned.
  face.descent = static_cast<int>(std::lround(-descent * face.scale));
  face.line_gap = static_cast<int>(std::lround(line_gap * face.scale));
  return face;
}

}  // namespace

std::array<EmbeddedFont, 3> CoopWindowFonts() {
  if (g_test_files) return *g_test_files;
  return {EmbeddedFont{}, EmbeddedFont{}, EbGaramondDigits()};
}

void SetCoopWindowFontsForTest(const std::array<EmbeddedFont, 3>& files) {
  g_test_files = files;
}

int CoopFace::Width(std::u16string_view text) const {
  int width = 0;
  ForEachCodePoint(text, [&](char32_t c) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info, static_cast<int>(c), &advance, &bearing);
    // Each advance is rounded before it is added, so a text is exactly as wide as its parts added
    // up.
    width += static_cast<int>(std::lround(advance * scale));
  });
  return width;
}

const CoopFonts& CoopWindowFaces() {
  static const CoopFonts* fonts = [] {
    const std::array<EmbeddedFont, 3> files = CoopWindowFonts();
    stbtt_fontinfo georgia{}, title{}, body{}, digits{};
    // The stand-in is carried by the build, so it always registers.
    Register(LiberationSerifRegular(), &georgia);
    const bool has_title = Register(files[0], &title);
    const bool has_body = Register(files[1], &body);
    const bool has_digits = Register(files[2], &digits);
    auto* made = new CoopFonts();
    made->title =
        has_title ? MakeFace(title, 26, "Cinzel Decorative") : MakeFace(georgia, 26, "Georgia");
    made->body =
        has_body ? MakeFace(body, 19, "IM FELL English") : MakeFace(georgia, 19, "Georgia");
    // Both files are needed: without the body's, digits use the same 19 pixel fallback as the
    // words around them.
    made->digits = has_body && has_digits ? MakeFace(digits, 20, "EB Garamond")
                                          : MakeFace(georgia, 19, "Georgia");
    made->button = made->body;
    return made;
  }();
  return *fonts;
}

}  // namespace qv::netplay
