/*
 * Keeps a linked list of menu entries in guest memory and changes the game variables they are
 * bound to. Adding an entry runs in a fixed order: refuse bad arguments, allocate and link, fill
 * the fields, then finish, which measures the text and takes a hotkey off the label. The list runs
 * from the newest entry at the head to the oldest, while the current entry, its row, the count and
 * the widest width sit in globals. Set-up makes the fonts and clears the word that separators use
 * as label and name table; closing frees the entries and fonts.
 */
#include "game/shell/debug_menu.h"

#include <algorithm>
#include <bit>

#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "runtime/kernel/guest_format.h"
#include "symbols/engine/fonts.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

static_assert(kDebugMenuLabelPattern == PlaceholderSlot(4080));
static_assert(kDebugMenuActionText == PlaceholderSlot(4107));
static_assert(kDebugMenuCopyFailedText == PlaceholderSlot(4110));

// Must equal the size of DebugMenuEntry, whose last field, newer, ends at byte 44.
constexpr u32 kEntryBytes = 44;
constexpr u32 kSwitchValueWidth = 3;
constexpr u32 kWidthPadding = 3;
constexpr f32 kDimBlend = 0.2f;
constexpr f32 kHalfBlend = 0.5f;
// F1 to F9 as key codes: 80 + the digit's character code.
constexpr s32 kFunctionKeyBase = 80;

// The record is a view on guest memory, not a copy: assigning to a field of a const entry writes
// to the game's memory.
DebugMenuEntry Entry(const Env& g, u32 at) {
  return g[Guest<DebugMenuEntry>{at}];
}
// Applies the precision set in the guest context. The float code passes each intermediate result
// through it, so rounding happens at every step and not just at the final store.
f64 P(Env& g, f64 v) {
  return cpu::ApplyPrecision(g.ctx, v);
}
// Splits a double into the two argument words the formatter reads, half 0 being the low one. For
// 1.0 the halves are 0 and 0x3FF00000.
u32 Words(f64 v, u32 half) {
  const u64 bits = std::bit_cast<u64>(v);
  return static_cast<u32>(half == 0 ? bits : bits >> 32);
}
u32 Length(const std::string& text) {
  return static_cast<u32>(text.size());
}
// A float argument is widened to a double, as C does for variadic calls, and so takes two words.
u32 FloatWidth(Env& g, f32 v) {
  const f64 d = v;
  return Length(DebugMenuFormat(g, kDebugMenuFloatPattern, {Words(d, 0), Words(d, 1)}));
}

// Gives the widest text the value can show, in characters. It reads kind, range and names, so
// those must be filled in first.
u32 ValueWidth(Env& g, const DebugMenuEntry& e) {
  switch (static_cast<s32>(e.kind())) {
    case kDebugMenuSwitch:
    case kDebugMenuMomentary:
      return kSwitchValueWidth;
    case kDebugMenuInt: {
      const s32 lo = e.minimum();
      const s32 hi = e.maximum();
      if (e.names() == 0) {
        // Both ends are measured because the minimum can be the longer text, as with -100 against
        // 5.
        return std::max(Length(DebugMenuFormat(g, kDebugMenuIntPattern, {static_cast<u32>(hi)})),
                        Length(DebugMenuFormat(g, kDebugMenuIntPattern, {static_cast<u32>(lo)})));
      }
      u32 widest = 0;
      for (s32 v = lo; v <= hi; ++v) {
        // The table is indexed from the minimum: for a range of 5 to 7 the name of 6 is the word
        // at offset 4. A zero word stands for the empty text, which is how a separator gets
        // through here.
        const u32 name = g.Load<u32>(e.names() + 4 * static_cast<u32>(v - lo));
        const u32 text = name != 0 ? name : kDebugMenuEmptyText;
        widest = std::max(widest, Length(DebugMenuFormat(g, kDebugMenuNamePattern, {text})));
        // Leaving before the increment keeps `v` from overflowing when the maximum is the largest
        // s32.
        if (v == hi) break;
      }
      return widest;
    }
    case kDebugMenuFloat:
      return std::max(FloatWidth(g, e.float_maximum()), FloatWidth(g, e.float_minimum()));
    case kDebugMenuAction:
      return GuestStrlen(g, kDebugMenuActionText);
    default:
      return 0;
  }
}

// Fills an entry linked by the allocation; the range and table are the caller's.
void Fill(const DebugMenuEntry& e, s32 kind, u32 label, u32 variable, u32 callback) {
  e.kind() = kind;
  e.label() = label;
  e.variable() = variable;
  e.minimum() = 0;
  e.maximum() = 1;
  e.step() = 1;
  e.names() = 0;
  e.hotkey() = 0;
  e.callback() = callback;
}

// The arguments are checked before the allocation, because DebugMenuNewEntry links the entry at
// once and a later refusal would leave an unfilled one in the list.
u32 AddToggle(Env& g, s32 kind, u32 label, u32 variable, u32 callback) {
  if (label == 0 || variable == 0) return 0;
  const u32 at = DebugMenuNewEntry(g);
  if (at == 0) return 0;
  Fill(Entry(g, at), kind, label, variable, callback);
  DebugMenuFinishEntry(g, at);
  return 1;
}

// The order of the tests matters: the names are walked only once the range is known not to be
// reversed. Names are optional, and 0 means plain numbers.
bool IntRangeRefused(Env& g, u32 variable, s32 minimum, s32 maximum, u32 names) {
  return variable == 0 || maximum < minimum ||
         (names != 0 && DebugMenuCheckNames(g, names, minimum, maximum) == 0);
}

bool FloatRangeRefused(f32 minimum, f32 maximum) {
  // Written as a negated comparison so that a NaN at either end is refused too; `minimum >
  // maximum` would let it through.
  return !(minimum <= maximum);
}

// A separator: an integer entry whose name table starts with an empty word.
bool IsSeparator(const Env& g, const DebugMenuEntry& e) {
  return static_cast<s32>(e.kind()) == kDebugMenuInt && e.names() != 0 &&
         g.Load<u32>(e.names()) == 0;
}

// One navigation step towards the newer (next) or older (previous) end.
u32 Step(Env& g, bool newer) {
  for (;;) {
    const u32 current = g.Load<u32>(kDebugMenuCurrent);
    if (current == 0) return 0;
    const DebugMenuEntry c = Entry(g, current);
    const u32 to = newer ? c.newer() : c.older();
    if (to == 0) return 0;
    g.Store<u32>(kDebugMenuCurrent, to);
    g.Store<s32>(kDebugMenuCurrentRow, g.Load<s32>(kDebugMenuCurrentRow) + (newer ? 1 : -1));
    if (to == g.Load<u32>(kDebugMenuStepStart)) return 0;
    const DebugMenuEntry e = Entry(g, to);
    // Reason 1 asks the entry whether it can be selected; a 0 answer skips it. Separators are
    // skipped without being asked.
    if (!IsSeparator(g, e) && DebugMenuCallback(g, to, 1) != 0) return 1;
  }
}

// Compares in double and narrows only a value within the bounds. A NaN fails both tests and is
// passed on.
f32 Clamp(f64 v, f32 lo, f32 hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return static_cast<f32>(v);
}

void FreeFont(Env& g, u32 word) {
  if (g.Load<u32>(word) != 0) DebugMenuFree(g, g.Load<u32>(word));
  g.Store<u32>(word, 0);
}

}  // namespace

s32 DebugMenuCallback(Env& g, u32 entry, s32 reason) {
  const u32 callback = Entry(g, entry).callback();
  // An entry without a callback counts as agreeing, so it can be selected and adjusted.
  if (callback == 0) return 1;
  return g.Call(GuestFn<s32(s32)>{callback}, reason);
}

// Lays the words out one after another in a temporary guest frame, as a variadic call would, and
// formats from there. The words must match the pattern in number and size; a double needs two.
std::string DebugMenuFormat(Env& g, u32 pattern, std::initializer_list<u32> words) {
  const u32 bytes = 4 * static_cast<u32>(words.size());
  GuestFrame frame(g, 0, bytes);
  const u32 args = frame.Local(4 + bytes, bytes);
  u32 at = args;
  for (const u32 w : words) {
    g.Store<u32>(at, w);
    at += 4;
  }
  std::string text;
  kernel::FormatGuestText(g.mem, text, pattern, args, false);
  return text;
}

u32 DebugMenuAllocate(Env& g, u32 bytes) {
  return g.Call(EngineMemory(g).allocate(), bytes);
}

void DebugMenuFree(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

u32 DebugMenuSetUp(Env& g, u32 make_normal_font, u32 foreground, u32 background) {
  // Each colour is given by address, and address 0 keeps the colour already stored.
  if (foreground != 0) g.Store<u32>(kDebugMenuForeground, g.Load<u32>(foreground));
  if (background != 0) g.Store<u32>(kDebugMenuBackground, g.Load<u32>(background));
  if (make_normal_font != 0) {
    const u32 font =
        g.Call(sym::game::DebugFontCreateRaster, kDebugMenuForeground, kDebugMenuBackground);
    g.Store<u32>(kDebugMenuNormalFont, font);
    if (font == 0) return 0;
  }
  {
    GuestFrame frame(g, 0, 8);
    // The two blended colours share one 8-byte block, with `half` in its second word. They are
    // needed only while the fonts are made.
    const u32 dim = frame.Local(12, 8);
    const u32 half = dim + 4;
    g.Call(sym::game::ColourBlend, kDebugMenuForeground, kDebugMenuBackground, kDimBlend, dim);
    g.Call(sym::game::ColourBlend, kDebugMenuForeground, kDebugMenuBackground, kHalfBlend, half);
    const struct {
      u32 word, text, back;
    } fonts[] = {{kDebugMenuDimFont, dim, kDebugMenuBackground},
                 {kDebugMenuHighlightFont, kDebugMenuForeground, half},
                 {kDebugMenuLineFont, half, kDebugMenuBackground}};
    for (const auto& f : fonts) {
      const u32 font = g.Call(sym::game::DebugFontCreateRaster, f.text, f.back);
      g.Store<u32>(f.word, font);
      if (font == 0) {
        // The words are cleared with the rasters freed, so that a later close does not
        // destroy them again.
        if (make_normal_font != 0) FreeFont(g, kDebugMenuNormalFont);
        for (const u32 word : {kDebugMenuDimFont, kDebugMenuHighlightFont}) FreeFont(g, word);
        return 0;
      }
    }
  }
  // Stored directly and not through DebugMenuSetMode, which would go to the text page while there
  // are no entries.
  g.Store<s32>(kDebugMenuMode, 1);
  DebugMenuEmptyText(g);
  g.Store<u32>(kDebugMenuReady, 1);
  DebugMenuLoadText(g);
  // A zero word here serves both as an empty string and as a name table that starts with 0, the
  // mark IsSeparator looks for.
  g.Store<u32>(kDebugMenuEmptyText, 0);
  return 1;
}

u32 DebugMenuClose(Env& g) {
  DebugMenuEmptyText(g);
  while (const u32 head = g.Load<u32>(kDebugMenuHead)) {
    // Unlinking has to come before the free, because it reads the entry's own links. It also moves
    // the head on, which is what ends the loop.
    DebugMenuUnlink(g, head);
    DebugMenuFree(g, head);
  }
  for (const u32 word :
       {kDebugMenuDimFont, kDebugMenuHighlightFont, kDebugMenuLineFont, kDebugMenuNormalFont}) {
    if (g.Load<u32>(word) != 0) g.Call(sym::game::DebugFontDestroyRaster, g.Load<u32>(word));
    g.Store<u32>(word, 0);
  }
  g.Store<u32>(kDebugMenuReady, 0);
  return 1;
}

// Refuses modes outside 0 to 2 and does nothing if the mode is already set. Asking for the entries
// page while the list is empty falls through to the text page.
u32 DebugMenuSetMode(Env& g, s32 mode) {
  if (mode < 0 || mode > 2) return 0;
  if (mode == g.Load<s32>(kDebugMenuMode)) return 1;
  if (mode == 1 && g.Load<s32>(kDebugMenuCount) > 0) {
    g.Store<s32>(kDebugMenuMode, 1);
  } else if (mode == 0) {
    g.Store<s32>(kDebugMenuMode, 0);
  } else {
    // The mode is set to 0 first so that the toggle saves 0, and leaving the text page later hides
    // the menu.
    g.Store<s32>(kDebugMenuMode, 0);
    DebugMenuToggleTextPage(g);
  }
  return 1;
}

// Goes 0, 1, 2 and back to 0. With no entries, mode 1 becomes the text page, so the cycle is 0, 2,
// 0.
u32 DebugMenuCycleMode(Env& g) {
  return DebugMenuSetMode(g, (g.Load<s32>(kDebugMenuMode) + 1) % 3);
}

// Entering the text page remembers the present mode, and the next call returns to it.
u32 DebugMenuToggleTextPage(Env& g) {
  const s32 mode = g.Load<s32>(kDebugMenuMode);
  if (mode == 2) {
    g.Store<s32>(kDebugMenuMode, g.Load<s32>(kDebugMenuSavedMode));
  } else {
    g.Store<s32>(kDebugMenuSavedMode, mode);
    g.Store<s32>(kDebugMenuMode, 2);
  }
  return 1;
}

u32 DebugMenuAddSwitch(Env& g, u32 label, u32 variable, u32 callback) {
  return AddToggle(g, kDebugMenuSwitch, label, variable, callback);
}

u32 DebugMenuAddMomentary(Env& g, u32 label, u32 variable, u32 callback) {
  return AddToggle(g, kDebugMenuMomentary, label, variable, callback);
}

u32 DebugMenuAddInt(Env& g, u32 label, u32 variable, u32 callback, s32 minimum, s32 maximum,
                    s32 step, u32 names) {
  if (label == 0 || IntRangeRefused(g, variable, minimum, maximum, names)) return 0;
  const u32 at = DebugMenuNewEntry(g);
  if (at == 0) return 0;
  const DebugMenuEntry e = Entry(g, at);
  Fill(e, kDebugMenuInt, label, variable, callback);
  // The range replaces Fill's defaults and must be in place before DebugMenuFinishEntry measures
  // the values.
  e.minimum() = minimum;
  e.maximum() = maximum;
  e.step() = step;
  e.names() = names;
  DebugMenuFinishEntry(g, at);
  return 1;
}

u32 DebugMenuAddFloat(Env& g, u32 label, u32 variable, u32 callback, f32 minimum, f32 maximum,
                      f32 step) {
  if (label == 0 || variable == 0 || FloatRangeRefused(minimum, maximum)) return 0;
  const u32 at = DebugMenuNewEntry(g);
  if (at == 0) return 0;
  const DebugMenuEntry e = Entry(g, at);
  Fill(e, kDebugMenuFloat, label, variable, callback);
  // These fields share their bytes with the integer range, so they have to be written after Fill,
  // which would otherwise overwrite them with 0, 1 and 1.
  e.float_minimum() = minimum;
  e.float_maximum() = maximum;
  e.float_step() = step;
  DebugMenuFinishEntry(g, at);
  return 1;
}

u32 DebugMenuAddAction(Env& g, u32 label, u32 callback) {
  if (label == 0) return 0;
  const u32 at = DebugMenuNewEntry(g);
  if (at == 0) return 0;
  const DebugMenuEntry e = Entry(g, at);
  // An action has no variable; adjusting it only runs its callback.
  Fill(e, kDebugMenuAction, label, 0, callback);
  e.maximum() = 0;
  e.step() = 0;
  DebugMenuFinishEntry(g, at);
  return 1;
}

u32 DebugMenuAddSeparator(Env& g) {
  const u32 at = DebugMenuNewEntry(g);
  if (at != 0) {
    const DebugMenuEntry e = Entry(g, at);
    // Built by hand because DebugMenuAddInt would refuse it: there is no variable, and the name
    // table starts with a zero word. The range 0 to 0 makes the width loop read that one word
    // only.
    Fill(e, kDebugMenuInt, kDebugMenuEmptyText, 0, 0);
    e.maximum() = 0;
    e.step() = 0;
    e.names() = kDebugMenuEmptyText;
    DebugMenuFinishEntry(g, at);
  }
  return 1;
}

u32 DebugMenuRemove(Env& g, u32 key) {
  const u32 at = DebugMenuFind(g, key);
  if (at == 0) return 0;
  DebugMenuUnlink(g, at);
  DebugMenuFree(g, at);
  return 1;
}

u32 DebugMenuSelect(Env& g, u32 key) {
  const u32 at = DebugMenuFind(g, key);
  // Stored before the test, so a key that matches nothing leaves no entry current.
  g.Store<u32>(kDebugMenuCurrent, at);
  return at != 0 ? 1 : 0;
}

u32 DebugMenuSetIntRange(Env& g, u32 variable, s32 minimum, s32 maximum, s32 step, u32 names) {
  if (IntRangeRefused(g, variable, minimum, maximum, names)) return 0;
  const u32 at = DebugMenuFind(g, variable);
  if (at == 0) return 0;
  const DebugMenuEntry e = Entry(g, at);
  e.minimum() = minimum;
  e.maximum() = maximum;
  e.step() = step;
  e.names() = names;
  const s32 v = g.Load<s32>(variable);
  // Pulls the variable into the new range, so 12 becomes 10 for 0 to 10. std::clamp needs ordered
  // bounds, which the refusal above ensures. The entry's callback is not told.
  g.Store<s32>(variable, std::clamp(v, minimum, maximum));
  // Run again because the new range or names can be wider than the old ones.
  DebugMenuFinishEntry(g, at);
  return 1;
}

u32 DebugMenuSetFloatRange(Env& g, u32 variable, f32 minimum, f32 maximum, f32 step) {
  if (variable == 0 || minimum > maximum) return 0;
  const u32 at = DebugMenuFind(g, variable);
  if (at == 0) return 0;
  const DebugMenuEntry e = Entry(g, at);
  e.float_minimum() = minimum;
  e.float_maximum() = maximum;
  e.float_step() = step;
  g.Store<f32>(variable, Clamp(g.Load<f32>(variable), minimum, maximum));
  DebugMenuFinishEntry(g, at);
  return 1;
}

// Links the new entry at the head before its other fields are set, so the caller must fill it
// before anything walks the list. The first entry of an empty list becomes the current one, at row
// 0. Returns 0 with the list untouched if the allocation fails.
u32 DebugMenuNewEntry(Env& g) {
  const u32 at = DebugMenuAllocate(g, kEntryBytes);
  if (at == 0) return 0;
  const u32 head = g.Load<u32>(kDebugMenuHead);
  const DebugMenuEntry e = Entry(g, at);
  e.older() = head;
  e.newer() = 0;
  if (head != 0) {
    Entry(g, head).newer() = at;
  } else {
    g.Store<u32>(kDebugMenuCurrent, at);
    g.Store<s32>(kDebugMenuCurrentRow, 0);
  }
  g.Store<u32>(kDebugMenuHead, at);
  g.Store<s32>(kDebugMenuCount, g.Load<s32>(kDebugMenuCount) + 1);
  return at;
}

// The key is compared with both the variable and the callback of each entry. The search starts at
// the newest, so of several matches the one added last wins.
u32 DebugMenuFind(Env& g, u32 key) {
  for (u32 at = g.Load<u32>(kDebugMenuHead); at != 0; at = Entry(g, at).older()) {
    const DebugMenuEntry e = Entry(g, at);
    if (e.variable() == key || e.callback() == key) return at;
  }
  return 0;
}

// Takes the entry out of the list but does not free it; that is the caller's part.
void DebugMenuUnlink(Env& g, u32 entry) {
  const DebugMenuEntry e = Entry(g, entry);
  const u32 older = e.older();
  const u32 newer = e.newer();
  if (older != 0) Entry(g, older).newer() = newer;
  if (newer != 0) Entry(g, newer).older() = older;
  if (g.Load<u32>(kDebugMenuHead) == entry) g.Store<u32>(kDebugMenuHead, older);
  g.Store<s32>(kDebugMenuCount, g.Load<s32>(kDebugMenuCount) - 1);
  // If the current entry goes, the selection falls back to the oldest one left, which is row 0, or
  // to 0 when the list is now empty.
  if (g.Load<u32>(kDebugMenuCurrent) == entry) {
    u32 oldest = g.Load<u32>(kDebugMenuHead);
    while (oldest != 0 && Entry(g, oldest).older() != 0) oldest = Entry(g, oldest).older();
    g.Store<u32>(kDebugMenuCurrent, oldest);
    g.Store<s32>(kDebugMenuCurrentRow, 0);
  }
}

// Every value of the range needs a name: 0 to 2 reads three words, and a zero among them refuses
// the table. The break keeps `v` from overflowing at the largest s32.
u32 DebugMenuCheckNames(Env& g, u32 names, s32 minimum, s32 maximum) {
  for (s32 v = minimum; v <= maximum; ++v) {
    if (g.Load<u32>(names + 4 * static_cast<u32>(v - minimum)) == 0) return 0;
    if (v == maximum) break;
  }
  return 1;
}

// Takes a hotkey mark off the end of the label and widens the page if needed. "ZoomF3" gives the
// key 80 + 51 = 131 and the label "Zoom"; "Speed_g" gives 103 and "Speed".
void DebugMenuFinishEntry(Env& g, u32 entry) {
  const DebugMenuEntry e = Entry(g, entry);
  const u32 value_width = ValueWidth(g, e);
  const u32 label = e.label();
  u32 length = GuestStrlen(g, label);
  if (length >= 2) {
    const u8 mark = g.Load<u8>(label + length - 2);
    const u8 last = g.Load<u8>(label + length - 1);
    const bool function_key = mark == 'F' && last >= '1' && last <= '9';
    if (function_key || (mark == '_' && last >= 32)) {
      e.hotkey() = function_key ? kFunctionKeyBase + last : last;
      length -= 2;
      // The label is cut in the caller's own memory, so it must be writable. A later call finds
      // the mark gone and keeps the hotkey already stored.
      g.Store<u8>(label + length, 0);
    }
  }
  const s32 width = static_cast<s32>(value_width + length + kWidthPadding);
  // The shared width only grows here. A switch labelled "Zoom" asks for 3 + 4 + 3 = 10.
  if (width > g.Load<s32>(kDebugMenuWidest)) g.Store<s32>(kDebugMenuWidest, width);
}

u32 DebugMenuNext(Env& g) {
  return Step(g, true);
}

u32 DebugMenuPrevious(Env& g) {
  return Step(g, false);
}

u32 DebugMenuAdjust(Env& g, s32 direction) {
  const u32 current = g.Load<u32>(kDebugMenuCurrent);
  if (current == 0) return 0;
  const DebugMenuEntry e = Entry(g, current);
  const s32 kind = e.kind();
  // The unsigned cast refuses negative kinds along with those past the last one.
  if (static_cast<u32>(kind) > kDebugMenuAction) return 0;
  if (kind <= kDebugMenuInt) {
    // Unsigned arithmetic wraps on overflow, where signed arithmetic would be undefined.
    const u32 delta = static_cast<u32>(static_cast<s32>(e.step())) * static_cast<u32>(direction);
    s32 v = static_cast<s32>(g.Load<u32>(e.variable()) + delta);
    // Passing an end jumps to the other end without carrying the excess: 8 + 4 in a range of 0 to
    // 10 gives 0. For a switch this makes 1 + 1 give 0 and 0 - 1 give 1, so either direction
    // toggles it.
    if (v > e.maximum()) {
      v = e.minimum();
    } else if (v < e.minimum()) {
      v = e.maximum();
    }
    g.Store<s32>(e.variable(), v);
  } else if (kind == kDebugMenuFloat) {
    const f64 v = P(g, g.Load<f32>(e.variable()) + P(g, f64{e.float_step()} * direction));
    // Floats stop at the ends and do not wrap.
    g.Store<f32>(e.variable(), Clamp(v, e.float_minimum(), e.float_maximum()));
  }
  // Reason 0 reports a change and comes after the store, so the callback sees the new value. An
  // action gets here with nothing stored.
  return DebugMenuCallback(g, current, 0) != 0 ? 1 : 0;
}

u32 DebugMenuAdjustByRange(Env& g, f32 fraction) {
  const u32 current = g.Load<u32>(kDebugMenuCurrent);
  if (current == 0) return 0;
  const DebugMenuEntry e = Entry(g, current);
  if (static_cast<s32>(e.kind()) != kDebugMenuFloat) return 0;
  const f64 range = P(g, f64{e.float_maximum()} - e.float_minimum());
  const f64 v = P(g, g.Load<f32>(e.variable()) + P(g, fraction * range));
  g.Store<f32>(e.variable(), Clamp(v, e.float_minimum(), e.float_maximum()));
  return static_cast<u32>(DebugMenuCallback(g, current, 0));
}

namespace {

// Binds the menu functions to their symbols as cdecl, where the caller removes the arguments. The
// callback, format, allocate and free helpers have no row, as they are called directly from C++.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuSetUp),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuClose),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuSetMode),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuCycleMode),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuToggleTextPage),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuAddSwitch),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuAddMomentary),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuAddInt),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuAddFloat),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuAddAction),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuAddSeparator),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuRemove),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuSelect),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuSetIntRange),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuSetFloatRange),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuNewEntry),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuFind),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuUnlink),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuCheckNames),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuFinishEntry),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuNext),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuPrevious),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuAdjust),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuAdjustByRange),
};

}  // namespace
}  // namespace qv::game
