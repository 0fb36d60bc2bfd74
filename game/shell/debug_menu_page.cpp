// The debug menu's pages, drawn once a frame through the engine's queued text: the entries
// page over the picture, and the text page of a text file on the background colour.

#include <algorithm>
#include <bit>
#include <string>

#include "engine/core/file_functions.h"
#include "game/common/draw_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/shell/debug_menu.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

// Lays out and draws the debug menu and loads the lines of its text page. DebugMenuFrame works out
// how many rows fit, moves the window of rows to contain the current entry, hands over to
// DebugMenuDrawEntries or DebugMenuDrawText by mode, and last lets held input repeat. Both drawing
// methods queue their text and flush it at the end. DebugMenuLoadText fills a table of line
// copies, which DebugMenuEmptyText frees. The layout and scroll positions live in guest memory,
// where the input handlers read the page size and move the first line.
constexpr u32 kMetricsBytes = 28;
constexpr u32 kColumnWidth = 0;
constexpr u32 kLineHeight = 4;
constexpr s32 kIndentColumns = 5;
constexpr s32 kTopLines = 2;
constexpr u32 kReservedRows = 6;
constexpr u32 kClearColourAndDepth = 3;
constexpr u32 kReadBytes = 78;
constexpr u32 kPrintFlag = 1;
constexpr u32 kHighlightFlag = 0;
// The longest text a 256-byte drawing buffer holds with its terminator.
constexpr u32 kBufferText = kDebugMenuBufferBytes - 1;

s32 Count(const Env& g) {
  return g.Load<s32>(kDebugMenuCount);
}
// Multiplies as unsigned so that an overflow wraps to the low 32 bits; signed overflow would be
// undefined.
s32 Mul(s32 a, s32 b) {
  return static_cast<s32>(static_cast<u32>(a) * static_cast<u32>(b));
}
// x / 2 rounded toward zero, as the compiler's signed halving does.
s32 Halve(s32 x) {
  // Adding the sign bit before the shift does the rounding: -7 becomes -6 and then -3, where a
  // bare shift would give -4.
  return static_cast<s32>(static_cast<u32>(x) + (static_cast<u32>(x) >> 31)) >> 1;
}
u32 Unsigned(Env& g, u32 dividend, u32 divisor) {
  return cpu::Divide<u32>(g.ctx, g.mem, u64{dividend}, divisor, sym::game::DebugMenuFrame.address)
      .quotient;
}

// Writes a text into a drawing buffer, cut to what the buffer holds.
void Put(const Env& g, u32 at, const std::string& text) {
  // Of a 300-character text 255 characters are kept, and the terminator takes the last byte.
  const u32 n = std::min<u32>(static_cast<u32>(text.size()), kBufferText);
  for (u32 i = 0; i < n; ++i) g.Store<u8>(at + i, static_cast<u8>(text[i]));
  g.Store<u8>(at + n, 0);
}
std::string Text(const Env& g, u32 at) {
  std::string s;
  for (; g.Load<u8>(at) != 0; ++at) s += static_cast<char>(g.Load<u8>(at));
  return s;
}

// The label in a field of the width: the field-width pattern makes the label's pattern
// from the width, which then formats the label.
std::string PadLabel(Env& g, u32 width, u32 label) {
  constexpr u32 kPatternBytes = 32;
  GuestFrame frame(g, 0, kPatternBytes);
  // The made pattern has to lie in guest memory, since DebugMenuFormat takes it by address.
  const u32 pattern = frame.Local(4 + kPatternBytes, kPatternBytes);
  const std::string made = DebugMenuFormat(g, kDebugMenuFieldPattern, {width});
  const u32 n = std::min<u32>(static_cast<u32>(made.size()), kPatternBytes - 1);
  for (u32 i = 0; i < n; ++i) g.Store<u8>(pattern + i, static_cast<u8>(made[i]));
  g.Store<u8>(pattern + n, 0);
  return DebugMenuFormat(g, pattern, {label});
}

void Print(Env& g, u32 font, u32 text, s32 x, s32 y, u32 flag) {
  g.Call(sym::game::DebugTextPrint, font, text, x, y, flag);
}

std::string ValueText(Env& g, const DebugMenuEntry& e) {
  // As an unsigned number a negative kind also lies beyond kDebugMenuFloat, so it gets the action
  // text and its variable is not read.
  const u32 kind = static_cast<u32>(static_cast<s32>(e.kind()));
  if (kind > kDebugMenuFloat) return Text(g, kDebugMenuActionText);
  if (kind == kDebugMenuFloat) {
    // The pattern's float argument is passed as a double in two 32-bit words, low word first: 1.0f
    // becomes 0 and 0x3FF00000.
    const u64 bits = std::bit_cast<u64>(f64{g.Load<f32>(e.variable())});
    return DebugMenuFormat(g, kDebugMenuFloatPattern,
                           {static_cast<u32>(bits), static_cast<u32>(bits >> 32)});
  }
  const s32 v = g.Load<s32>(e.variable());
  if (kind != kDebugMenuInt) return Text(g, v != 0 ? kDebugMenuOnText : kDebugMenuOffText);
  if (e.names() == 0) return DebugMenuFormat(g, kDebugMenuIntPattern, {static_cast<u32>(v)});
  // The table of name addresses starts at the entry's minimum: with a minimum of 2, the value 5
  // reads word 3, at byte 12. The value must not be below the minimum. A null name prints as the
  // empty text.
  const u32 name = g.Load<u32>(e.names() + 4 * static_cast<u32>(v - e.minimum()));
  return DebugMenuFormat(g, kDebugMenuNamePattern, {name != 0 ? name : kDebugMenuEmptyText});
}

// Stores a copy of a text as the next line of the page; lines past the table's end are
// dropped.
void AddLine(Env& g, u32 text) {
  const u32 count = g.Load<u32>(kDebugMenuLineCount);
  if (count >= kDebugMenuLineCapacity) return;
  const u32 length = GuestStrlen(g, text);
  // The table owns this copy until DebugMenuEmptyText frees it, so the caller can reuse its buffer
  // at once, as DebugMenuLoadText does for each line.
  const u32 copy = DebugMenuAllocate(g, length + 1);
  if (copy == 0) {
    g.Call(sym::game::FatalMessageB, kDebugMenuCopyFailedText);
    return;
  }
  GuestMemcpy(g, copy, text, length + 1);
  g.Store<u32>(kDebugMenuLines + 4 * count, copy);
  g.Store<u32>(kDebugMenuLineCount, count + 1);
}

}  // namespace

u32 DebugMenuFrame(Env& g, u32 camera, u32 font) {
  g.Call(sym::game::CameraSetOverlayEnabled, camera, 1u);
  if (g.Load<s32>(kDebugMenuMode) == 0) return 0;
  if (font == 0) font = g.Load<u32>(kDebugMenuNormalFont);
  if (font == 0) return 0;
  GuestFrame frame(g, 0, kMetricsBytes);
  const u32 metrics = frame.Local(4 + kMetricsBytes, kMetricsBytes);
  g.Call(sym::game::DebugFontGetInfoChecked, font, metrics);
  const u32 line_height = g.Load<u32>(metrics + kLineHeight);
  const u32 height = static_cast<u32>(draw::RasterHeightOf(g, camera));
  // A height of 480 and a line height of 16 give 30 - 6 = 24 rows. When fewer than six lines fit,
  // the difference wraps and reads as negative in the signed test below, which ends the frame.
  const u32 rows = Unsigned(g, height, line_height) - kReservedRows;
  g.Store<u32>(kDebugMenuRows, rows);
  // The text page keeps this full number of rows; kDebugMenuRows is reduced below for the entries
  // page.
  g.Store<u32>(kDebugMenuPageRows, rows);
  u32 t = rows;
  if (const u32 block = g.Call(sym::game::OverlayImageGetRect); block != 0) {
    // Takes off the lines between the rectangle's second word and the full height: with 448 of 480
    // that is 32 / 16 = 2, so 24 rows become 22 and 20 are available.
    t = rows - Unsigned(g, height - g.Load<u32>(block + 4), line_height);
  }
  const s32 available = static_cast<s32>(t - 2);
  g.Store<s32>(kDebugMenuRows, available);
  if (available <= 0) return 0;
  // The last row is inclusive, so n is one less than the available rows: 20 rows run from first to
  // first + 19.
  const s32 n = static_cast<s32>(t - 3);
  s32 first = g.Load<s32>(kDebugMenuFirstRow);
  s32 last = std::min(first + n, Count(g));
  const s32 current = g.Load<s32>(kDebugMenuCurrentRow);
  // Slides the window just far enough: with n = 19, a current row of 25 turns rows 0 to 19 into 6
  // to 25, and a current row of 3 then gives 3 to 22.
  if (current > last) {
    last = current;
    first = current - n;
  } else if (current < first) {
    first = current;
    last = current + n;
  }
  // A window left short at the end of the list grows upwards by one row per frame: with n = 19,
  // rows 10 to 20 become 9 to 20.
  if (first > 0 && last - first + 1 < n) first -= 1;
  g.Store<s32>(kDebugMenuFirstRow, first);
  g.Store<s32>(kDebugMenuLastRow, last);
  if (g.Load<s32>(kDebugMenuMode) == 1) {
    DebugMenuDrawEntries(g, camera, font, metrics);
  } else if (g.Load<s32>(kDebugMenuMode) == 2) {
    DebugMenuDrawText(g, camera, font, metrics);
  }
  // Runs after the drawing, so a repeated step shows on the next frame. The early returns above
  // skip it, so nothing repeats from here while the menu is off.
  DebugMenuRepeat(g);
  return 1;
}

void DebugMenuDrawEntries(Env& g, u32, u32 font, u32 metrics) {
  const s32 cw = g.Load<s32>(metrics + kColumnWidth);
  const s32 lh = g.Load<s32>(metrics + kLineHeight);
  const s32 indent = Mul(kIndentColumns, cw);
  const u32 line_font = g.Load<u32>(kDebugMenuLineFont);
  const u32 fonts[] = {font, g.Load<u32>(kDebugMenuHighlightFont), g.Load<u32>(kDebugMenuDimFont)};
  const s32 first = g.Load<s32>(kDebugMenuFirstRow);
  const s32 last = g.Load<s32>(kDebugMenuLastRow);
  bool queued = false;
  s32 longest = 0;
  // One pass per font queues the rows of a font together. The three fonts must differ, since a row
  // whose font matched two passes would be printed twice. Each pass asks the callbacks again.
  for (const u32 pass_font : fonts) {
    u32 at = g.Load<u32>(kDebugMenuHead);
    s32 row = Count(g) - 1;
    // The head is the last row, so the walk goes back from there: with 30 entries and first = 10
    // it takes 19 steps. Drawing then follows the newer links down the page.
    while (at != 0 && row > first) {
      at = g[Guest<DebugMenuEntry>{at}].older();
      --row;
    }
    for (s32 line = 1; at != 0 && row <= last; ++line, ++row) {
      const DebugMenuEntry e = g[Guest<DebugMenuEntry>{at}];
      const bool is_current = at == g.Load<u32>(kDebugMenuCurrent);
      u32 row_font = fonts[2];
      u32 flag = kPrintFlag;
      if (DebugMenuCallback(g, at, 1) != 0) {
        row_font = is_current ? fonts[1] : font;
        flag = is_current ? kHighlightFlag : kPrintFlag;
      } else if (is_current) {
        // The selection leaves an entry that refuses it. This can happen in the middle of a pass,
        // which is why the current entry is loaded afresh for each row.
        DebugMenuNext(g);
      }
      if (row_font == pass_font) {
        const s32 y = Mul(line + kTopLines, lh);
        Put(g, kDebugMenuLabelBuffer, DebugMenuFormat(g, kDebugMenuLabelPattern, {e.label()}));
        if (GuestStrcmp(g, kDebugMenuLabelBuffer, kDebugMenuSeparatorText) != 0) {
          Put(g, kDebugMenuValueBuffer, ValueText(g, e));
          const u32 value_length = GuestStrlen(g, kDebugMenuValueBuffer);
          // The label gets what the value leaves of the widest line, so values end in the same
          // column: a widest line of 30 and a value of 5 characters give a label field of 25.
          const u32 width = g.Load<u32>(kDebugMenuWidest) - value_length;
          Put(g, kDebugMenuLineBuffer,
              PadLabel(g, width, kDebugMenuLabelBuffer) + Text(g, kDebugMenuValueBuffer));
          Print(g, row_font, kDebugMenuLineBuffer, indent, y, flag);
          queued = true;
          const s32 length = static_cast<s32>(GuestStrlen(g, kDebugMenuLineBuffer));
          if (length > longest) {
            longest = length;
            // The separator is two characters shorter than the longest line and starts one column
            // further in, so 30 characters give 28 dashes. It grows but does not shrink here, and
            // the limit leaves a zero byte at the buffer's end.
            const s32 dashes = std::clamp<s32>(length - 2, 0, kBufferText);
            if (dashes > g.Load<s32>(kDebugMenuDashCount)) {
              g.Store<s32>(kDebugMenuDashCount, dashes);
              GuestMemset(g, kDebugMenuDashBuffer, 0, kDebugMenuBufferBytes);
              GuestMemset(g, kDebugMenuDashBuffer, '-', static_cast<u32>(dashes));
            }
          }
        } else {
          Print(g, line_font, kDebugMenuDashBuffer, indent + cw, y, kPrintFlag);
          queued = true;
        }
      }
      at = e.newer();
    }
  }
  const s32 marker = static_cast<s32>(GuestStrlen(g, kDebugMenuMoreMarker));
  // Centres the marker on the longest line: with columns of 8, 30 characters and a marker of 4, x
  // is 40 + (240 - 32) / 2 = 144.
  const s32 x = indent + Halve(Mul(longest, cw) - Mul(marker, cw));
  if (first > 0) {
    Print(g, line_font, kDebugMenuMoreMarker, x, Mul(kTopLines, lh), kPrintFlag);
    queued = true;
  }
  if (Count(g) - 1 > last) {
    Print(g, line_font, kDebugMenuMoreMarker, x, Mul(g.Load<s32>(kDebugMenuRows) + 3, lh),
          kPrintFlag);
    queued = true;
  }
  if (queued) g.Call(sym::game::DebugTextFlush);
}

u32 DebugMenuDrawText(Env& g, u32 camera, u32 font, u32 metrics) {
  g.Call(sym::game::CameraClear, camera, kDebugMenuBackground, kClearColourAndDepth);
  // Has to come before the first line is read, because scrolling forward may have stored a line
  // beyond the last page.
  DebugMenuClampText(g);
  const s32 cw = g.Load<s32>(metrics + kColumnWidth);
  const s32 lh = g.Load<s32>(metrics + kLineHeight);
  const s32 first = g.Load<s32>(kDebugMenuFirstLine);
  const s32 count = g.Load<s32>(kDebugMenuLineCount);
  for (s32 i = 0; i < g.Load<s32>(kDebugMenuPageRows) && first + i < count; ++i) {
    Print(g, font, g.Load<u32>(kDebugMenuLines + 4 * static_cast<u32>(first + i)),
          Mul(kIndentColumns, cw), Mul(i + kTopLines, lh), kPrintFlag);
  }
  g.Call(sym::game::DebugTextFlush);
  // Switches off the overlay that DebugMenuFrame switched on at the start of the frame.
  return g.Call(sym::game::CameraSetOverlayEnabled, camera, 0u);
}

void DebugMenuClampText(Env& g) {
  const s32 count = g.Load<s32>(kDebugMenuLineCount);
  const s32 rows = g.Load<s32>(kDebugMenuPageRows);
  // With 100 lines and 24 rows, a first line of 90 goes back to 76; with 10 lines the result is 0,
  // not -14.
  if (count - g.Load<s32>(kDebugMenuFirstLine) < rows) {
    g.Store<s32>(kDebugMenuFirstLine, std::max(count - rows, 0));
  }
}

u32 DebugMenuLoadText(Env& g) {
  // The old count lies just past the last line, so DebugMenuClampText later moves the view to the
  // last page, unless the new text is longer by at least a page.
  g.Store<u32>(kDebugMenuFirstLine, g.Load<u32>(kDebugMenuLineCount));
  // Added before a file is tried, so that the early returns leave this line on the page.
  // DebugMenuEmptyText removes it once a file has opened.
  AddLine(g, kDebugMenuNoFileText);
  const u32 files = g.Call(sym::game::FileFunctionsGet);
  if (files == 0) return 0;
  const FileFunctions f = g[Guest<FileFunctions>{files}];
  if (g.Load<u32>(files + 4) == 0) return 0;
  u32 file = 0;
  u32 name = 0;
  for (const u32 wanted : {kDebugMenuTextFileA, kDebugMenuTextFileB}) {
    // The name is released on both paths: at once when the open fails, or after the close. The
    // first file that opens is used.
    name = g.Call(sym::game::NormalizePath, wanted);
    file = g.Call(f.open(), name, kFontOpenMode);
    if (file != 0) break;
    g.Call(sym::game::ReleaseIfSet, name);
  }
  if (file == 0) return 0;
  DebugMenuEmptyText(g);
  {
    GuestFrame frame(g, 0, kReadBytes + 2);
    const u32 line = frame.Local(4 + kReadBytes + 2, kReadBytes + 2);
    while (g.Call(f.read_line(), line, kReadBytes, file) != 0) {
      for (u32 at = line; g.Load<u8>(at) != 0; ++at) {
        const u8 c = g.Load<u8>(at);
        // Replacing a byte instead of removing it keeps the later characters in their columns; a
        // tab (9) or a line feed (10) becomes one space.
        if (c < 32 || c >= 128) g.Store<u8>(at, ' ');
      }
      AddLine(g, line);
    }
  }
  g.Call(f.close(), file);
  g.Call(sym::game::ReleaseIfSet, name);
  return g.Load<u32>(kDebugMenuLineCount) != 0 ? 1 : 0;
}

void DebugMenuEmptyText(Env& g) {
  // The test comes before the decrement, so a count of 0 ends the loop without touching a slot,
  // although the index is unsigned.
  for (u32 i = g.Load<u32>(kDebugMenuLineCount); i-- > 0;) {
    const u32 slot = kDebugMenuLines + 4 * i;
    DebugMenuFree(g, g.Load<u32>(slot));
    g.Store<u32>(slot, 0);
  }
  g.Store<u32>(kDebugMenuLineCount, 0);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuFrame),    QV_SYMBOL_ROW(Cdecl, game::DebugMenuDrawEntries),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuDrawText), QV_SYMBOL_ROW(Cdecl, game::DebugMenuClampText),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuLoadText), QV_SYMBOL_ROW(Cdecl, game::DebugMenuEmptyText),
};

}  // namespace
}  // namespace qv::game
