/*
 * Two routines each turn their caller's input into one engine call: a pixel position for text
 * given in character cells, and an image search path built from a file's path. Both work on guest
 * memory and keep their scratch records in a guest frame. Neither keeps state between calls, so
 * every print reads the screen size and the font's metrics afresh. The rows at the end register
 * both routines under their guest symbols.
 */
#include "game/shell/aligned_text.h"

#include <string>

#include "engine/core/image_data.h"
#include "game/common/draw_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "runtime/kernel/guest_format.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace draw;

static_assert(kImageFolderPattern == PlaceholderSlot(3900));

constexpr u32 kMetricsBytes = 28;
constexpr s32 kMarginColumns = 5;
constexpr s32 kTopRows = 2;
constexpr s32 kBottomRows = 5;
constexpr u32 kWorkBytes = 1024;
constexpr u32 kFolderBytes = 16;

// x / 2 rounded toward zero, as the compiler's signed halving does.
s32 Halve(s32 x) {
  // Adding the sign bit before the shift rounds odd negatives up: -3 becomes -2 and then -1, where
  // a bare shift would give -2.
  return static_cast<s32>(static_cast<u32>(x) + (static_cast<u32>(x) >> 31)) >> 1;
}
// The unsigned detour makes an overflowing product wrap instead of being undefined; Add does the
// same for sums.
s32 Mul(s32 a, s32 b) {
  return static_cast<s32>(static_cast<u32>(a) * static_cast<u32>(b));
}
s32 Add(s32 a, s32 b) {
  return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b));
}

// The index of the last `c` in the text of `length` characters, or -1.
s32 LastOf(const Env& g, u32 text, u32 length, u8 c) {
  for (u32 i = length; i-- > 0;) {
    if (g.Load<u8>(text + i) == c) return static_cast<s32>(i);
  }
  return -1;
}

}  // namespace

u32 TextPrintAligned(Env& g, u32 font, u32 text, s32 column, s32 row, u32 flags) {
  const u32 camera = g.Load<u32>(kEngineGlobals);
  const s32 screen_w = RasterWidthOf(g, camera);
  const s32 screen_h = RasterHeightOf(g, camera);
  s32 cw = 0;
  s32 ch = 0;
  {
    GuestFrame frame(g, 0, kMetricsBytes);
    const u32 metrics = frame.Local(4 + kMetricsBytes, kMetricsBytes);
    g.Call(sym::game::DebugFontGetInfoChecked, font, metrics);
    cw = g.Load<s32>(metrics);
    ch = g.Load<s32>(metrics + 4);
  }
  const s32 len = static_cast<s32>(GuestStrlen(g, text));
  s32 x = Mul(column, cw);
  s32 y = Mul(row, ch);
  // Left wins when both side flags are set, as top does over bottom below.
  if ((flags & kAnchorLeft) != 0) {
    x = Add(x, Mul(kMarginColumns, cw));
  } else if ((flags & kAnchorRight) != 0) {
    // The text's own length counts with the margin: ten characters of width 8 on a 640 screen add
    // 640 - 8 * 15 = 520.
    x = Add(x, Add(screen_w, -Mul(cw, Add(len, kMarginColumns))));
  }
  // Vertical centring needs one of these exact values, so left and right together (3) leave y at
  // the plain row offset.
  if (flags == 0 || flags == kAnchorLeft || flags == kAnchorRight) {
    y = Add(y, Halve(Add(screen_h, -ch)));
  }
  if ((flags & kAnchorTop) != 0) {
    y = Add(y, Mul(kTopRows, ch));
  } else if ((flags & kAnchorBottom) != 0) {
    y = Add(y, Add(screen_h, -Mul(kBottomRows, ch)));
  }
  if (flags == 0 || flags == kAnchorTop || flags == kAnchorBottom) {
    x = Add(x, Halve(Add(screen_w, -Mul(len, cw))));
  }
  return g.Call(sym::game::DebugTextDraw, font, text, x, y);
}

u32 SetImagePathForFile(Env& g, u32 path) {
  const u8 separator = static_cast<u8>(g.Call(sym::game::GetPathSeparator));
  const u32 length = GuestStrlen(g, path);
  const s32 dot = LastOf(g, path, length, '.');
  const s32 slash = LastOf(g, path, length, separator);
  // The folder text, formatted with the separator; cut to its 16 bytes.
  std::string folder;
  GuestFrame frame(g, 0, 2 * kWorkBytes + kFolderBytes + 4);
  const u32 a =
      frame.Local(4 + 2 * kWorkBytes + kFolderBytes + 4, 2 * kWorkBytes + kFolderBytes + 4);
  const u32 b = a + kWorkBytes;
  const u32 folder_text = b + kWorkBytes;
  const u32 argument = folder_text + kFolderBytes;
  g.Store<u32>(argument, separator);
  kernel::FormatGuestText(g.mem, folder, kImageFolderPattern, argument, false);
  if (folder.size() >= kFolderBytes) folder.resize(kFolderBytes - 1);
  // Counts the characters kept from the path plus the separator and ';' written after them:
  // "lvl/area.dat" has its dot at 8 and keeps 10, "lvl/area/;". The size test needs this sum
  // before anything is written.
  const u32 first = dot >= 0 ? static_cast<u32>(dot) + 2 : length;
  const u32 folder_part = slash > 0 ? static_cast<u32>(slash) + 1 : 0;
  // A search text that would not fit its work text leaves the search path as it was.
  if (length >= kWorkBytes || first + folder_part + folder.size() >= kWorkBytes) return 1;
  GuestStrcpy(g, a, path);
  if (dot >= 0) {
    g.Store<u8>(a + static_cast<u32>(dot), separator);
    g.Store<u8>(a + static_cast<u32>(dot) + 1, ';');
    g.Store<u8>(a + static_cast<u32>(dot) + 2, 0);
  }
  GuestStrcpy(g, b, path);
  if (slash >= 0) {
    g.Store<u8>(b + static_cast<u32>(slash) + 1, 0);
    // A separator at index 0 adds no folder of its own, which is why folder_part counts it as 0
    // too.
    if (slash != 0) GuestStrcat(g, a, b);
  }
  for (u32 i = 0; i < folder.size(); ++i) g.Store<u8>(folder_text + i, static_cast<u8>(folder[i]));
  g.Store<u8>(folder_text + static_cast<u32>(folder.size()), 0);
  GuestStrcat(g, a, folder_text);
  g.Call(sym::game::ImageSetSearchPath, a);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TextPrintAligned),
    QV_SYMBOL_ROW(Cdecl, game::SetImagePathForFile),
};

}  // namespace
}  // namespace qv::game
