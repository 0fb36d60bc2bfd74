/*
 * Keeps a table of numbered texture slots and a log of what happened to them. TexSlotsInit must
 * run first: it fills in names and flags from the registry and stores the texture folder's path.
 * Textures then arrive on demand through TexSlotGetOrLoad, singly or by group, and leave through
 * TexSlotRelease, which also logs the release. DrawTexSlotLog prints the log and scrolls it with
 * time, while TexSlotsShutdown releases what is still loaded and then the path.
 */
#include "game/options/texture_slots.h"

#include <algorithm>
#include <string>

#include "game/common/frame_clock.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/options/image_data.h"
#include "game/options/text.h"
#include "game/shell/shell.h"
#include "runtime/guest_strings.h"
#include "runtime/kernel/guest_format.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/common.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kGroupWithExtras = 31;
// The slots group 31 covers besides its registry entries, in their order.
constexpr s32 kGroupExtraSlots[] = {8, 3, 4};
constexpr u32 kLoadingProgress = 70;
constexpr u32 kLogScrollAfter = 44;
constexpr u32 kLabelSize = 15;
constexpr u32 kLabelCount = 3;
// The labels and a zero byte for a kind without one, rounded to words.
constexpr u32 kLabelBytes = 48;
constexpr u32 kLineBytes = 256;
constexpr u32 kFormatWords = 4;
constexpr u32 kFrameObjectWord = 4;

struct LogColour {
  u8 red, green, blue;
};
// Indexed by kind - 1, so the order is loaded, load failed, released.
constexpr LogColour kKindColours[kLabelCount] = {{255, 255, 128}, {255, 128, 128}, {0, 255, 128}};
constexpr u8 kOpaque = 255;

Guest<TextureRegistryEntry> RegistryEntry(u32 i) {
  return {kTexSlotRegistry + i * TextureRegistryEntry::kSize};
}
Guest<TexSlotLogEntry> LogEntry(u32 i) {
  return {kTexSlotLog + i * TexSlotLogEntry::kSize};
}
// The id of -1 is what DrawTexSlotLog skips by.
void ClearLogEntry(Env& g, u32 i) {
  const TexSlotLogEntry e = g[LogEntry(i)];
  e.slot_id() = -1;
  e.kind() = kSlotLogEmpty;
}

// Every registry entry of the group with a slot, in table order.
template <class F>
void ForEachGroupSlot(Env& g, u8 group, F each) {
  for (u32 i = 0; i < kTexSlotRegistrySize; ++i) {
    const TextureRegistryEntry e = g[RegistryEntry(i)];
    // Id 0 means an empty entry here, so this loop never hands slot 0 to the callback.
    if (e.slot_id() != 0 && e.group() == group) each(static_cast<s32>(u32{e.slot_id()}));
  }
  if (group != kGroupWithExtras) return;
  // A slot that the registry also lists under group 31 is visited twice. Once loaded or released
  // by the first visit, it is left alone by the second.
  for (const s32 id : kGroupExtraSlots) each(id);
}

}  // namespace

Guest<TexSlot> TexSlotOf(s32 id) {
  return {kTexSlots + static_cast<u32>(id) * TexSlot::kSize};
}

void TexSlotsInit(Env& g) {
  for (u32 i = 0; i < kTexSlotLogSize; ++i) ClearLogEntry(g, i);
  // Textures are forgotten here, not released, so this belongs before the first load.
  for (u32 id = 0; id < kTexSlotCount; ++id) g[TexSlotOf(static_cast<s32>(id))].texture() = 0;
  for (u32 i = 0; i < kTexSlotRegistrySize; ++i) {
    const TextureRegistryEntry e = g[RegistryEntry(i)];
    const TexSlot slot = g[TexSlotOf(static_cast<s32>(u32{e.slot_id()}))];
    slot.name() = 0;
    // The slot keeps an address inside the registry, not a copy, so the registry has to stay in
    // place while the names are in use.
    slot.name() = e.name().Address();
    slot.flags() = u32{e.flags()};
  }
  const u32 base = g.Call(sym::game::PathJoinBase, CurrentShell(g).address);
  GuestStrcat(g, base, kTextureFolderName);
  // The path is kept for as long as the slots are in use; TexSlotsShutdown releases it.
  g[kTextureFolder] = g.Call(sym::game::NormalizePath, base);
}

// Goes straight to the texture release instead of through TexSlotRelease, so nothing is added to
// the log. Names and flags stay in the slots.
void TexSlotsShutdown(Env& g) {
  for (u32 id = 0; id < kTexSlotCount; ++id) {
    const TexSlot slot = g[TexSlotOf(static_cast<s32>(id))];
    if (slot.texture() == 0) continue;
    g.Call(sym::game::TextureRelease, u32{slot.texture()});
    slot.texture() = 0;
  }
  g.Call(sym::game::ReleaseIfSet, u32{g[kTextureFolder]});
  // A later load or shutdown finds no released path.
  g[kTextureFolder] = 0;
}

u32 TexSlotGet(Env& g, s32 id) {
  return g[TexSlotOf(id)].texture();
}

u32 TexSlotIsLoaded(Env& g, s32 id) {
  return TexSlotGet(g, id) != 0 ? 1 : 0;
}

// The result is read back from the slot after the load. A load that leaves the slot empty gives 0,
// and the next call tries again.
u32 TexSlotGetOrLoad(Env& g, s32 id) {
  if (TexSlotGet(g, id) == 0) g.Call(sym::game::TexSlotLoad, id);
  return TexSlotGet(g, id);
}

u32 TexSlotRelease(Env& g, s32 id) {
  const TexSlot slot = g[TexSlotOf(id)];
  if (slot.texture() == 0) return 1;
  const u32 result = g.Call(sym::game::TextureRelease, u32{slot.texture()});
  // Zeroed so that a later release finds an empty slot and TexSlotGetOrLoad loads the texture
  // anew.
  slot.texture() = 0;
  TexSlotLogAdd(g, id, kSlotReleased);
  return result;
}

// The single results are dropped.
u32 TexGroupRelease(Env& g, u8 group) {
  ForEachGroupSlot(g, group, [&](s32 id) { TexSlotRelease(g, id); });
  return 1;
}

u32 TexGroup1Release(Env& g) {
  return TexGroupRelease(g, 1);
}

u32 TexGroupLoad(Env& g, u8 group, u32 show_progress) {
  // Other groups load without progress whatever the caller passes.
  const bool progress = group == kGroupWithExtras && show_progress != 0;
  ForEachGroupSlot(g, group, [&](s32 id) {
    TexSlotGetOrLoad(g, id);
    // Called after every slot, even one that was loaded already, and with the same value each
    // time.
    if (progress) g.Call(sym::game::UpdatePlayerPanel, kLoadingProgress);
  });
  return 1;
}

// Drops the oldest entry and empties the last place. Copying upwards from entry 1 reads each entry
// before it is overwritten; the other direction would spread the last one over the whole log.
void TexSlotLogShift(Env& g) {
  for (u32 i = 1; i < kTexSlotLogSize; ++i) {
    const TexSlotLogEntry from = g[LogEntry(i)];
    const TexSlotLogEntry to = g[LogEntry(i - 1)];
    to.slot_id() = s32{from.slot_id()};
    to.kind() = u8{from.kind()};
  }
  ClearLogEntry(g, kTexSlotLogSize - 1);
}

// The shift frees the last place, so the newest entry is always at index 159 and a full log loses
// its oldest.
void TexSlotLogAdd(Env& g, s32 id, u8 kind) {
  TexSlotLogShift(g);
  const TexSlotLogEntry e = g[LogEntry(kTexSlotLogSize - 1)];
  e.slot_id() = id;
  e.kind() = kind;
}

void DrawTexSlotLog(Env& g) {
  // Set to 0 for the lines and to 1 at the end, so an early return in between would leave it at 0.
  g.Call(sym::game::SetSharedInt, 0);
  GuestFrame frame(g, 0, kLabelBytes + kLineBytes + 4 * kFormatWords);
  // Each offset is the leading word plus the sizes of all blocks so far: 52 for the labels, 308
  // for the line and 324 for the arguments. Changing one size moves the blocks after it.
  const u32 labels = frame.Local(kFrameObjectWord + kLabelBytes, kLabelBytes);
  const u32 line = frame.Local(kFrameObjectWord + kLabelBytes + kLineBytes, kLineBytes);
  const u32 args =
      frame.Local(kFrameObjectWord + kLabelBytes + kLineBytes + 4 * kFormatWords, 4 * kFormatWords);
  GuestMemcpy(g, labels, kTexLogLabels, kLabelSize * kLabelCount);
  const u32 no_label = labels + kLabelSize * kLabelCount;
  // The labels fill 45 of the 48 bytes, and the byte after them becomes the empty label.
  g.Store<u8>(no_label, 0);

  g[kTexLogTimer] += ScreenFrameTime(g);
  // Scrolls once the sum passes 44, not at 44 itself. At most one entry goes per draw, and the
  // time beyond the limit is dropped.
  if (g[kTexLogTimer] > kLogScrollAfter) {
    TexSlotLogShift(g);
    g[kTexLogTimer] = 0;
  }
  for (u32 i = 0; i < kTexSlotLogSize; ++i) {
    const TexSlotLogEntry e = g[LogEntry(i)];
    const s32 id = e.slot_id();
    if (id == -1) continue;
    const u32 kind = e.kind();
    // Only kinds 1 to 3 have a colour and a label: another kind prints white, unlabelled.
    const bool known = kind >= kSlotLoaded && kind <= kSlotReleased;
    if (known) {
      // Kind 2 takes the second colour and the label 15 bytes in.
      const LogColour c = kKindColours[kind - 1];
      SetDrawColour(g, c.red, c.green, c.blue, kOpaque);
    }
    // The format's arguments in order: id, address of the name, address of the label and position
    // in the log. The position counts empty entries too.
    const u32 words[kFormatWords] = {static_cast<u32>(id), u32{g[TexSlotOf(id)].name()},
                                     known ? labels + kLabelSize * (kind - 1) : no_label, i};
    for (u32 w = 0; w < kFormatWords; ++w) g.Store<u32>(args + 4 * w, words[w]);
    std::string text;
    kernel::FormatGuestText(g.mem, text, kTexLogFormat, args, false);
    // The line buffer bounds what is printed.
    text.resize(std::min<size_t>(text.size(), kLineBytes - 1));
    // At most 255 characters arrive here, which leaves the last byte for the terminator.
    WriteGuestCString(g, line, text);
    g.Call(sym::game::PrintLine, line);
    // Back to white after each line, or an entry of unknown kind would take the colour of the one
    // before.
    SetDrawColour(g, kOpaque, kOpaque, kOpaque, kOpaque);
  }
  g.Call(sym::game::SetSharedInt, 1);
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TexSlotsInit),
    QV_SYMBOL_ROW(Cdecl, game::TexSlotsShutdown),
    QV_SYMBOL_ROW(Cdecl, game::TexSlotGet),
    QV_SYMBOL_ROW(Cdecl, game::TexSlotIsLoaded),
    QV_SYMBOL_ROW(Cdecl, game::TexSlotGetOrLoad),
    QV_SYMBOL_ROW(Cdecl, game::TexSlotRelease),
    QV_SYMBOL_ROW(Cdecl, game::TexGroupRelease),
    QV_SYMBOL_ROW(Cdecl, game::TexGroup1Release),
    QV_SYMBOL_ROW(Cdecl, game::TexGroupLoad),
    QV_SYMBOL_ROW(Cdecl, game::TexSlotLogShift),
    QV_SYMBOL_ROW(Cdecl, game::TexSlotLogAdd),
    QV_SYMBOL_ROW(Cdecl, game::DrawTexSlotLog),
};
// clang-format on

}  // namespace
}  // namespace qv::game
