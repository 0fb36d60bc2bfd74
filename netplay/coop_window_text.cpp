/*
 * Walks a message once, gathers the characters between spaces and line feeds into words and hands
 * each to LayoutWord, with the pen carrying the position onwards. Measuring and drawing take the
 * same path, so both give the same height.
 */
#include "netplay/coop_window_text.h"

#include <vector>

namespace qv::netplay {
namespace {

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

}  // namespace

void LayoutWord(const CoopFonts& fonts, const TextBox& box, std::u16string_view word,
                TextPen& pen) {
  struct Run {
    std::u16string_view text;
    const CoopFace* face;
    int width;
  };
  std::vector<Run> runs;
  int32_t width = 0;
  // Cuts the word where digits and other characters meet: "v1.2" gives v, 1, the dot and 2.
  // Everything is measured before drawing, as the wrap needs the full width.
  for (size_t start = 0; start < word.size();) {
    const bool digits = IsDigit(word[start]);
    size_t end = start;
    while (end < word.size() && IsDigit(word[end]) == digits) ++end;
    const CoopFace* face = digits ? &fonts.digits : &fonts.body;
    const std::u16string_view text = word.substr(start, end - start);
    runs.push_back({text, face, face->Width(text)});
    width += runs.back().width;
    start = end;
  }
  // The space after the word may pass the edge. A too wide word at x 0 stays, since a new line
  // gives no more room.
  if (pen.x > 0 && pen.x + width > box.max_width) {
    pen.x = 0;
    pen.y += pen.line_height;
  }
  if (box.draw && box.picture != nullptr) {
    int32_t x = box.left + pen.x;
    const int32_t baseline = box.top + pen.y + fonts.body.ascent;
    const platform::Rect all{0, 0, box.picture->width, box.picture->height};
    for (const Run& run : runs) {
      DrawRun(*box.picture, *run.face, run.text, x, baseline, box.colour, all);
      x += run.width;
    }
  }
  pen.x += width + pen.space_width;
}

int32_t DrawWrappedText(const CoopFonts& fonts, CoopPicture* picture, std::u16string_view text,
                        int32_t left, int32_t top, int32_t max_width, bool draw, Rgb colour) {
  const TextBox box{picture, draw, left, top, max_width, colour};
  TextPen pen;
  pen.line_height = fonts.body.ascent + fonts.body.descent + fonts.body.line_gap + 2;
  pen.space_width = fonts.body.Width(u" ");
  std::u16string word;
  for (char16_t c : text) {
    if (c == u'\n' || c == u' ') {
      if (!word.empty()) LayoutWord(fonts, box, word, pen);
      word.clear();
      if (c == u'\n') {
        pen.x = 0;
        pen.y += pen.line_height;
      }
    } else if (c != u'\r') {
      word.push_back(c);
    }
  }
  if (!word.empty()) LayoutWord(fonts, box, word, pen);
  // The pen is at the last line's top; even an empty text is one line high.
  return pen.y + pen.line_height;
}

}  // namespace qv::netplay
