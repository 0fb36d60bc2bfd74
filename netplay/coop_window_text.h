#pragma once
// The co-op window's message text: words wrapped to a width, numbers in the digits face on
// the body's baseline.

#include <cstdint>
#include <string_view>

#include "netplay/coop_picture.h"
#include "netplay/coop_window_fonts.h"

namespace qv::netplay {

// Where the words of one text go; picture null or draw false: measured only.
struct TextBox {
  CoopPicture* picture = nullptr;
  bool draw = false;
  int32_t left = 0, top = 0, max_width = 0;
  Rgb colour = 0;
};

// The place of the next word, relative to the box.
struct TextPen {
  int32_t x = 0, y = 0;
  int32_t line_height = 0;
  int32_t space_width = 0;
};

// Lays the text out (a line feed starts a line, a carriage return is skipped, spaces end
// words) and gives its height: the last line's bottom.
int32_t DrawWrappedText(const CoopFonts& fonts, CoopPicture* picture, std::u16string_view text,
                        int32_t left, int32_t top, int32_t max_width, bool draw, Rgb colour);
// One word: wrapped when it does not fit after another on the line, then followed by one
// space width.
void LayoutWord(const CoopFonts& fonts, const TextBox& box, std::u16string_view word, TextPen& pen);

}  // namespace qv::netplay
