#pragma once
// The co-op waiting window's typefaces: the font files the program carries for it, and the
// four faces made from them once per process, with a stand-in where a file does not register.

#include <array>
#include <string>
#include <string_view>

#include <stb_truetype.h>

namespace qv::netplay {

struct EmbeddedFont {
  const unsigned char* data = nullptr;
  int size = 0;
};

// Liberation Serif Regular: what stands for "Georgia", each face's fallback.
EmbeddedFont LiberationSerifRegular();
// EB Garamond Regular cut down to its percent sign and lining digits: the digits' file.
EmbeddedFont EbGaramondDigits();

// The window's three files in order: the title's ("Cinzel Decorative"), the body's ("IM FELL
// English") and the digits' ("EB Garamond"). Neither of the first two is packaged for the
// host, so they are carried empty and do not register.
std::array<EmbeddedFont, 3> CoopWindowFonts();
// Test hook: the files the faces are made from, in place of the carried ones; set before
// the first window.
void SetCoopWindowFontsForTest(const std::array<EmbeddedFont, 3>& files);

// One face at one character height (the em size, as a negative height asks of Windows):
// its metrics rounded to pixels, descent counted downwards.
struct CoopFace {
  stbtt_fontinfo info{};
  float scale = 0;
  int size = 0;
  int ascent = 0;
  int descent = 0;
  int line_gap = 0;
  std::string family;  // the family asked for: "Georgia" when the file did not register
  // The advance of the text, each character at its own width, without kerning.
  int Width(std::u16string_view text) const;
};

struct CoopFonts {
  CoopFace title, body, digits, button;
};

// Made on the first call, then the same for the process.
const CoopFonts& CoopWindowFaces();

// Calls f with each code point of UTF-16 text (a lone surrogate as U+FFFD).
template <typename F>
void ForEachCodePoint(std::u16string_view text, F&& f) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    f(c);
  }
}

}  // namespace qv::netplay
