/*
 * Turns controller state into per-port held and pressed words that the rest of the game reads, in
 * one of three modes: live, recording or playback. PadManagerPoll refreshes those words, and the
 * button getters return what the last poll left. Recording appends timed presses to a doubly
 * linked list in guest memory, and playback walks the same list by position. The list is saved as
 * one chunk of a stream and loaded back from it. The list's count and first entry change together,
 * and playback and saving refuse an empty list.
 */
#include "game/options/input_source.h"

#include "engine/worlds/memory_functions.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/options/controller_ports.h"
#include "game/records/pad_slot.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/game/common.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kPorts = PadSlot::kPorts;
// InputEntryAt still accepts index 10000 itself and answers 0 from 10001 on.
constexpr u32 kLastIndex = 10000;
constexpr u32 kStreamFile = 2;
constexpr u32 kStreamRead = 1;
constexpr u32 kStreamWrite = 2;
constexpr u32 kWordBytes = 4;
constexpr u32 kPairBytes = 8;
constexpr u32 kPlayerLayout = 1;  // byte +169 of the saved game: its settings' second

PadManager Source(const Env& g, Guest<PadManager> self) {
  return g[self];
}

PadEntry Entry(const Env& g, u32 entry) {
  return g[Guest<PadEntry>{entry}];
}

bool NonEmpty(const PadManager& p) {
  return p.count() != 0 && p.first() != 0;
}

u32 WorldClock(const Env& g) {
  return g[CurrentWorldRoot(g)].time();
}

// The first connected port's non-zero word of `words` for any port; the port's own word for
// a fixed one.
template <class Words>
u32 Choose(Env& g, const PadManager& p, Words words) {
  // Play puts each recorded word at port 0, whichever port it was recorded from, so playback
  // ignores the chosen port and the connection state.
  if (p.mode() == PadManager::kPlayback) return words[0];
  const s8 port = p.port();
  if (port == PadManager::kAnyPort) {
    for (u32 i = 0; i < kPorts; ++i) {
      if (PadConnected(g, static_cast<u8>(i)) != 0 && words[i] != 0) return words[i];
    }
    return 0;
  }
  // Sign extension turns a negative port other than kAnyPort into a huge unsigned number, which
  // the range test then rejects with 0.
  const u32 fixed = static_cast<u32>(s32{port});
  return fixed < kPorts ? u32{words[fixed]} : 0;
}

void CopyPorts(Env& g, const PadManager& p) {
  for (u32 port = 0; port < kPorts; ++port) {
    p.held()[port] = PadHeld(g, static_cast<u8>(port));
    p.pressed()[port] = PadPressed(g, static_cast<u8>(port));
  }
}

// Records the first connected port only: the loop returns after it even when nothing was pressed.
// Just the pressed word is kept, with the time since the previous recorded press; with last_time
// 1000 and a press at 1250 the entry gets 250. Polls without a press leave last_time alone, so the
// gap keeps growing until the next one.
void Record(Env& g, Guest<PadManager> self) {
  const PadManager p = Source(g, self);
  for (u32 port = 0; port < kPorts; ++port) {
    if (PadConnected(g, static_cast<u8>(port)) == 0) continue;
    // BACK is never recorded.
    const u32 word = PadPressed(g, static_cast<u8>(port)) & ~kPadBack;
    if (word != 0) {
      const u32 now = WorldClock(g);
      // InputAppend takes a guest address, so the pair is built in a guest frame; it copies both
      // words, and the frame can go afterwards.
      GuestFrame frame(g, self.address, kPairBytes);
      const u32 pair = frame.Local(4 + kPairBytes, kPairBytes);
      g.Store<u32>(pair, word);
      g.Store<u32>(pair + 4, now - p.last_time());
      InputAppend(g, self, pair);
      p.last_time() = now;
    }
    return;
  }
}

// Delivers at most one entry per poll. The words are cleared first, so a recorded press lasts a
// single poll, and the held words stay 0 throughout playback.
void Play(Env& g, Guest<PadManager> self) {
  const PadManager p = Source(g, self);
  // The first entry is therefore timed against a world clock of 0, the later ones against the poll
  // that delivered the entry before.
  if (p.position() == 0) p.last_time() = 0;
  for (u32 port = 0; port < kPorts; ++port) {
    p.held()[port] = 0;
    p.pressed()[port] = 0;
  }
  if (p.position() >= p.count()) InputStopPlayback(g, self);
  if (p.hold() != 0) return;
  const u32 entry = InputEntryAt(g, self, p.position());
  if (entry == 0) return;
  const u32 now = WorldClock(g);
  const PadEntry e = Entry(g, entry);
  // An entry is due once at least its time has passed, so a late poll still delivers it. With
  // times 100 and 50, polls at 90 and 110 give nothing and then the first entry; the second is due
  // from 160, counted from 110.
  if (now - p.last_time() < e.time()) return;
  p.pressed()[0] |= u32{e.word()};
  p.position() += 1;
  p.last_time() = now;
  if (p.position() >= p.count()) InputStopPlayback(g, self);
}

// The base folder's path with `name` after it, in the shell's path buffer.
u32 DemoPath(Env& g, u32 name) {
  const u32 path = g.Call(sym::game::PathJoinBase, CurrentShell(g).address);
  GuestStrcat(g, path, name);
  return path;
}

// A little-endian word of the stream into `at`; false when the stream ran short.
bool ReadWord(Env& g, u32 stream, u32 at) {
  // Cleared first, so that a short read leaves nothing of the word read before it.
  g.Store<u32>(at, 0);
  if (g.Call(sym::game::StreamRead, stream, at, kWordBytes) != kWordBytes) return false;
  g.Call(sym::game::MemFromLittleEndian32, at, kWordBytes);
  return true;
}

void WriteWord(Env& g, u32 stream, u32 at, u32 value) {
  g.Store<u32>(at, value);
  g.Call(sym::game::StreamWrite, stream, at, kWordBytes);
}

}  // namespace

void PadManagerPoll(Env& g, Guest<PadManager> self) {
  // The stick gives directions only while the level number is 0. The switch is set ahead of
  // ReadPads so that it is in place for this poll's read.
  g.Call(sym::game::SetStickNavigation, g.Load<u32>(kCurrentLevelNumber) == 0 ? 1u : 0u);
  ReadPads(g);
  const PadManager p = Source(g, self);
  switch (p.mode()) {
    case PadManager::kLive:
      CopyPorts(g, p);
      break;
    case PadManager::kRecord:
      CopyPorts(g, p);
      Record(g, self);
      break;
    case PadManager::kPlayback:
      Play(g, self);
      break;
    default:
      break;
  }
}

u32 PadManagerButtons(Env& g, Guest<PadManager> self) {
  const PadManager p = Source(g, self);
  return Choose(g, p, p.pressed());
}

u32 PadManagerHeldButtons(Env& g, Guest<PadManager> self) {
  const PadManager p = Source(g, self);
  return Choose(g, p, p.held());
}

// Gives the word of the last poll for exactly this port, without regard to the mode, the chosen
// port or the connection; a port out of range gives 0.
u32 InputHeldOf(Env& g, Guest<PadManager> self, u32 port) {
  return port < kPorts ? u32{Source(g, self).held()[port]} : 0;
}

u32 InputPressedOf(Env& g, Guest<PadManager> self, u32 port) {
  return port < kPorts ? u32{Source(g, self).pressed()[port]} : 0;
}

u32 InputPortConnected(Env& g, Guest<PadManager> /*self*/, u32 port) {
  return PadConnected(g, static_cast<u8>(port));
}

u32 InputConnected(Env& g, Guest<PadManager> self) {
  const s8 port = Source(g, self).port();
  if (port != PadManager::kAnyPort) return PadConnected(g, static_cast<u8>(port));
  for (u32 i = 0; i < kPorts; ++i) {
    if (PadConnected(g, static_cast<u8>(i)) != 0) return 1;
  }
  return 0;
}

// Asks the pads themselves and not the manager's words, so a real press shows here even while a
// recording is being played.
u32 InputAnyPressed(Env& g, Guest<PadManager> /*self*/) {
  for (u32 i = 0; i < kPorts; ++i) {
    if (PadPressed(g, static_cast<u8>(i)) != 0) return 1;
  }
  return 0;
}

// Refused with an empty list or during recording. Called during playback, it starts again from the
// first entry. Layout 0 applies while playing, until InputStopPlayback puts the player's own back.
u32 InputStartPlayback(Env& g, Guest<PadManager> self) {
  const PadManager p = Source(g, self);
  if (!NonEmpty(p) || p.mode() == PadManager::kRecord) return 0;
  p.mode() = PadManager::kPlayback;
  p.hold() = 0;
  p.position() = 0;
  g.Call(sym::game::SetControllerLayout, u8{0});
  return 1;
}

// Does nothing unless playback is running, so a stray call leaves the layout alone. It must come
// before the list is cleared, because with an empty list it returns 0 and changes neither mode nor
// layout.
u32 InputStopPlayback(Env& g, Guest<PadManager> self) {
  const PadManager p = Source(g, self);
  if (!NonEmpty(p) || p.mode() != PadManager::kPlayback) return 0;
  p.mode() = PadManager::kLive;
  p.hold() = 0;
  p.position() = 0;
  const u8 layout = g[CurrentShell(g)].state().settings()[kPlayerLayout];
  g.Call(sym::game::SetControllerLayout, layout);
  return 1;
}

// Copies the pair into a newly allocated entry at the list's end, found by walking from the first,
// so the cost grows with the list. A zero pair or a failed allocation returns 0 with the list
// untouched.
u32 InputAppend(Env& g, Guest<PadManager> self, u32 pair) {
  if (pair == 0) return 0;
  const u32 entry = g.Call(EngineMemory(g).allocate(), PadEntry::kSize);
  if (entry == 0) return 0;
  const PadManager p = Source(g, self);
  const PadEntry e = Entry(g, entry);
  e.word() = g.Load<u32>(pair);
  e.time() = g.Load<u32>(pair + 4);
  e.next() = 0;
  u32 last = p.first();
  if (last == 0) {
    e.previous() = 0;
    p.first() = entry;
  } else {
    while (Entry(g, last).next() != 0) last = Entry(g, last).next();
    e.previous() = last;
    Entry(g, last).next() = entry;
  }
  p.count() += 1;
  return 1;
}

// Walks from the first entry; 0 means that the index lies past the end or above the limit.
u32 InputEntryAt(Env& g, Guest<PadManager> self, u32 index) {
  if (index > kLastIndex) return 0;
  u32 entry = Source(g, self).first();
  for (u32 i = 0; i < index && entry != 0; ++i) entry = Entry(g, entry).next();
  return entry;
}

u32 InputRemoveAt(Env& g, Guest<PadManager> self, u32 index) {
  const u32 entry = InputEntryAt(g, self, index);
  if (entry == 0) return 0;
  const PadManager p = Source(g, self);
  const PadEntry e = Entry(g, entry);
  // Both links are read before the entry is freed. Removing index 0 has no previous entry, so the
  // list's first word moves to the next one instead.
  const u32 previous = e.previous();
  const u32 next = e.next();
  if (previous != 0) {
    Entry(g, previous).next() = next;
  } else {
    p.first() = next;
  }
  if (next != 0) Entry(g, next).previous() = previous;
  g.Call(EngineMemory(g).free(), entry);
  p.count() -= 1;
  return 1;
}

u32 InputClearList(Env& g, Guest<PadManager> self) {
  const PadManager p = Source(g, self);
  if (!NonEmpty(p)) return 0;
  for (u32 entry = p.first(); entry != 0;) {
    // The link has to be read before its entry is freed.
    const u32 next = Entry(g, entry).next();
    g.Call(EngineMemory(g).free(), entry);
    entry = next;
  }
  p.count() = 0;
  p.first() = 0;
  return 1;
}

// Unlike InputClearList, it always returns 1 and zeroes both words even if just one was set, such
// as a count of 3 without a first entry.
u32 InputReset(Env& g, Guest<PadManager> self) {
  const PadManager p = Source(g, self);
  if (NonEmpty(p)) InputClearList(g, self);
  p.count() = 0;
  p.first() = 0;
  return 1;
}

u32 InputLoadDemo(Env& g, Guest<PadManager> self, u32 name) {
  if (name == 0) return 0;
  const u32 path = g.Call(sym::game::NormalizePath, DemoPath(g, name));
  const u32 stream = g.Call(sym::game::StreamOpen, kStreamFile, kStreamRead, path);
  if (stream == 0) {
    g.Call(sym::game::ReleaseIfSet, path);  // the normalised copy is ours either way
    return 0;
  }
  // The old list goes only once the file is open, so a missing demo leaves it intact.
  InputClearList(g, self);
  g.Call(sym::game::ReleaseIfSet, path);
  return InputReadDemo(g, self, stream);
}

u32 InputSaveDemo(Env& g, Guest<PadManager> self, u32 name) {
  const PadManager p = Source(g, self);
  if (p.mode() != PadManager::kRecord || name == 0) return 0;
  const u32 stream = g.Call(sym::game::StreamOpen, kStreamFile, kStreamWrite, DemoPath(g, name));
  // A failed open leaves the recording running, so the save can be tried again; once the list is
  // handed to the writer, recording ends.
  if (stream == 0) return 0;
  InputWriteDemo(g, self, stream);
  p.mode() = PadManager::kLive;
  p.hold() = 0;
  return 1;
}

// Takes over the stream and closes it on every path. Pairs are added to whatever the list holds,
// which is why InputLoadDemo clears it first. The result is 1 once a chunk with a non-zero size is
// found, even if reading stops early.
u32 InputReadDemo(Env& g, Guest<PadManager> self, u32 stream) {
  GuestFrame frame(g, self.address, kWordBytes + kPairBytes);
  const u32 size_word = frame.Local(4 + kWordBytes, kWordBytes);
  const u32 pair = frame.Local(4 + kWordBytes + kPairBytes, kPairBytes);
  g.Store<u32>(size_word, 0);
  const bool found =
      g.Call(sym::game::StreamFindChunk, stream, kDemoChunkType, size_word, 0u) != 0 &&
      g.Load<u32>(size_word) != 0;
  if (found) {
    // The file is outside input: its count is trusted only as far as its chunk goes.
    const u32 size = g.Load<u32>(size_word);
    // The chunk is a count word and then pairs: a size of 28 has room for (28 - 4) / 8 = 3, so a
    // stored count of 5 still reads 3. Sizes below 4 are caught first, as the unsigned subtraction
    // would wrap.
    const u32 room = size < kWordBytes ? 0 : (size - kWordBytes) / kPairBytes;
    u32 pairs = 0;
    if (room != 0 && ReadWord(g, stream, pair)) pairs = g.Load<u32>(pair);
    for (u32 i = 0; i < pairs && i < room; ++i) {
      if (!ReadWord(g, stream, pair) || !ReadWord(g, stream, pair + 4)) break;
      if (InputAppend(g, self, pair) == 0) break;
    }
  }
  g.Call(sym::game::StreamClose, stream, 0u);
  return found ? 1 : 0;
}

// Closes any non-zero stream it is given, also when the list is empty or the header fails.
u32 InputWriteDemo(Env& g, Guest<PadManager> self, u32 stream) {
  if (stream == 0) return 0;
  const PadManager p = Source(g, self);
  u32 result = 0;
  if (NonEmpty(p)) {
    const u32 count = p.count();
    // The header carries the size ahead of the data: 3 entries give 4 + 8 * 3 = 28 bytes, the same
    // sum InputReadDemo undoes.
    if (g.Call(sym::game::StreamWriteChunkHeader, stream, kDemoChunkType,
               kWordBytes + kPairBytes * count, kDemoChunkVersion, kDemoChunkBuild) != 0) {
      result = 1;
      GuestFrame frame(g, self.address, kWordBytes);
      const u32 word = frame.Local(4 + kWordBytes, kWordBytes);
      WriteWord(g, stream, word, count);
      u32 entry = p.first();
      for (u32 i = 0; i < count && entry != 0; ++i) {
        const PadEntry e = Entry(g, entry);
        WriteWord(g, stream, word, e.word());
        WriteWord(g, stream, word, e.time());
        entry = e.next();
      }
    }
  }
  g.Call(sym::game::StreamClose, stream, 0u);
  return result;
}

// Frees the entries but not the object itself, which InputSourceDelete does when asked.
void InputSourceDestroy(Env& g, Guest<PadManager> self) {
  const PadManager p = Source(g, self);
  p.vtable() = kPadManagerVtable;
  if (NonEmpty(p)) InputClearList(g, self);
}

u32 InputSourceDelete(Env& g, Guest<PadManager> self, u32 flags) {
  InputSourceDestroy(g, self);
  // Bit 0 of flags asks for the object's memory to be released too; the address returned is then
  // just a number and must not be read through.
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

namespace {

// Ties each method above to its symbol with the this-call convention; a method added for callers
// by symbol needs its row here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::PadManagerPoll),
    QV_SYMBOL_ROW(Thiscall, game::PadManagerButtons),
    QV_SYMBOL_ROW(Thiscall, game::PadManagerHeldButtons),
    QV_SYMBOL_ROW(Thiscall, game::InputHeldOf),
    QV_SYMBOL_ROW(Thiscall, game::InputPressedOf),
    QV_SYMBOL_ROW(Thiscall, game::InputPortConnected),
    QV_SYMBOL_ROW(Thiscall, game::InputConnected),
    QV_SYMBOL_ROW(Thiscall, game::InputAnyPressed),
    QV_SYMBOL_ROW(Thiscall, game::InputStartPlayback),
    QV_SYMBOL_ROW(Thiscall, game::InputStopPlayback),
    QV_SYMBOL_ROW(Thiscall, game::InputAppend),
    QV_SYMBOL_ROW(Thiscall, game::InputEntryAt),
    QV_SYMBOL_ROW(Thiscall, game::InputRemoveAt),
    QV_SYMBOL_ROW(Thiscall, game::InputClearList),
    QV_SYMBOL_ROW(Thiscall, game::InputReset),
    QV_SYMBOL_ROW(Thiscall, game::InputLoadDemo),
    QV_SYMBOL_ROW(Thiscall, game::InputSaveDemo),
    QV_SYMBOL_ROW(Thiscall, game::InputReadDemo),
    QV_SYMBOL_ROW(Thiscall, game::InputWriteDemo),
    QV_SYMBOL_ROW(Thiscall, game::InputSourceDestroy),
    QV_SYMBOL_ROW(Thiscall, game::InputSourceDelete),
};

}  // namespace
}  // namespace qv::game
