/*
 * Saves a texture effect table as a stream chunk and rebuilds the table from one. The chunk header
 * carries the payload size, so writing first builds a list of records from the entries and sums
 * their sizes, then writes the records beside the live entries and frees them. The entries must
 * not change in between: records point at the entries' own names, and frame names are fetched
 * again from the live lists. Reading clears the table, appends entries one by one under a byte
 * budget, and stops at the first record that fails, keeping those before it.
 */
#include "game/shell/texture_effect_stream.h"

#include <optional>

#include "engine/pictures/textures.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/shell/anim_textures.h"
#include "game/shell/mirror_textures.h"
#include "game/shell/proc_textures.h"
#include "game/shell/texture_effects.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/levels.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kChunkVersion = 0x33002;
constexpr u32 kChunkBuild = 0xFFFF;
constexpr u32 kMatrixChunk = 13;
// The matrix as the stream holds it, with its chunk headers: 12 + 12 + 52 bytes. In memory it
// takes the 64 of kMatrixBytes.
constexpr u32 kMatrixChunkBytes = 76;
constexpr u32 kRecordSize = TextureEffectRecord::kSize;
constexpr u32 kEntrySize = TextureEffect::kSize;
constexpr u32 kRecordHeader = 12;
// An animation with more frames than this leaves the record's name slots zero. Its names are still
// written, because WriteFrames walks the live list and not these slots.
constexpr u32 kFrameNamesCollected = 31;
constexpr u32 kMirrorWordsAt = 8;
constexpr u32 kMirrorWordBytes = 20;
constexpr u32 kMatrixBytes = 64;
constexpr u32 kTextureName = 16;
constexpr u8 kFilterMipmapped = 4;

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}
void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

TextureEffect Entry(Env& g, u32 at) {
  return g[Guest<TextureEffect>{at}];
}
TextureEffectRecord Record(Env& g, u32 at) {
  return g[Guest<TextureEffectRecord>{at}];
}

// The states an entry's kind holds, 0 where there is none.
u32 AnimState(Env& g, u32 entry) {
  // A holder whose state was not created counts as having none, so callers test a single value for
  // both cases.
  const u32 holder = Entry(g, entry).state();
  if (holder == 0 || g[Guest<AnimTextureHolder>{holder}].created() == 0) return 0;
  return g[Guest<AnimTextureHolder>{holder}].state();
}
u32 HeldObject(Env& g, u32 entry) {
  const u32 holder = Entry(g, entry).state();
  return holder != 0 ? u32{g[Guest<ProcTextureHolder>{holder}].object()} : 0;
}
u32 RippleStateOf(Env& g, u32 entry) {
  const u32 ripple = HeldObject(g, entry);
  return ripple != 0 ? u32{g[Guest<RippleHolder>{ripple}].state()} : 0;
}

// A frame's texture name and its length with the terminator; a frame without a texture
// has the empty name.
struct FrameName {
  u32 text, length;
};
// A null node gives the empty name too, so a loop over a frame count may run past the end of a
// shorter list. The name "bb" has length 3, the empty one length 1.
FrameName FrameNameOf(Env& g, u32 node) {
  const u32 texture = node != 0 ? u32{g[Guest<AnimTextureFrame>{node}].texture()} : 0;
  if (texture == 0) return {0, 1};
  return {texture + kTextureName, GuestStrlen(g, texture + kTextureName) + 1};
}
u32 NextFrame(Env& g, u32 node) {
  return node != 0 ? u32{g[Guest<AnimTextureFrame>{node}].next()} : 0;
}

// Bytes one record takes in the stream, its own size word included; n is the name's length and t
// the frame bytes. This must match what TextureEffectWriteRecords emits, or the chunk's size is
// wrong. An animation "anim" with frames "a" and "bb" has n = 5 and t = (4 + 2) + (4 + 3) = 13, so
// 32 + 5 + 13 = 50.
u32 RecordSize(u32 kind, u32 n, u32 t) {
  switch (kind) {
    case kEffectTexture:
      return kRecordHeader;
    case kEffectAnimated:
      return 32 + n + t;
    case kEffectRipple:
      return 20 + n;
    case kEffectMirror:
      return 112 + n;
    default:
      return 16 + n;
  }
}

// Expects a zeroed record: only the fields of the entry's kind are set, and an entry whose state
// is absent keeps zeros, which are written as they are. The name is borrowed from the entry, so
// freeing the record must leave it alone.
void FillRecord(Env& g, u32 record, u32 entry) {
  const TextureEffect e = Entry(g, entry);
  const TextureEffectRecord r = Record(g, record);
  const u32 kind = e.kind();
  r.id() = u32{e.id()};
  r.kind() = kind;
  u32 n = 0, t = 0;
  if (kind != kEffectTexture) {
    // An entry without a name is written with the empty one, which a reader accepts.
    r.name() = u32{e.name()};
    n = e.name() != 0 ? GuestStrlen(g, e.name()) + 1 : 1;
    r.name_length() = n;
  }
  if (kind == kEffectAnimated) {
    if (const u32 state = AnimState(g, entry); state != 0) {
      const AnimTextureState s = g[Guest<AnimTextureState>{state}];
      const u32 count = s.count();
      r.frame_count() = count;
      r.rate() = u32{s.rate()};
      r.mode() = u32{s.mode()};
      u32 node = s.frames();
      for (u32 i = 0; i < count; ++i, node = NextFrame(g, node)) {
        const FrameName name = FrameNameOf(g, node);
        if (count <= kFrameNamesCollected) r.frame_names()[i] = name.text;
        // The 4 is the length word written before each frame's name.
        t += name.length + 4;
      }
      r.frame_bytes() = t;
    }
  } else if (kind == kEffectRipple) {
    if (const u32 state = RippleStateOf(g, entry); state != 0) {
      r.period() = u32{g[Guest<RippleState>{state}].period()};
    }
  } else if (kind == kEffectMirror) {
    if (const u32 mirror = HeldObject(g, entry); mirror != 0) {
      GuestMemcpy(g, r.mirror_words().Address(), mirror + kMirrorWordsAt, kMirrorWordBytes);
      GuestMemcpy(g, r.matrix().Address(), mirror + kMirrorMatrix, kMatrixBytes);
    }
  }
  r.size() = RecordSize(kind, n, t);
}

void WriteWord(Env& g, u32 stream, u32 at) {
  g.Call(sym::game::StreamWriteInt32s, stream, at, 4u);
}

// A name's bytes with its terminator; none, the terminator alone.
void WriteText(Env& g, u32 stream, u32 text, u32 length, u32 scratch) {
  if (text != 0) {
    g.Call(sym::game::StreamWrite, stream, text, length);
  } else {
    g.Store<u32>(scratch, 0);
    g.Call(sym::game::StreamWrite, stream, scratch, 1u);
  }
}

// The frames of the animation as its list holds them now: every one of its count frames
// with its name.
void WriteFrames(Env& g, u32 stream, u32 entry, u32 count, u32 scratch) {
  const u32 state = AnimState(g, entry);
  u32 node = state != 0 ? u32{g[Guest<AnimTextureState>{state}].frames()} : 0;
  for (u32 i = 0; i < count; ++i, node = NextFrame(g, node)) {
    const FrameName name = FrameNameOf(g, node);
    g.Store<u32>(scratch, name.length);
    WriteWord(g, stream, scratch);
    WriteText(g, stream, name.text, name.length, scratch);
  }
}

// Reads from the chunk's payload: a read that does not fit what is left of it, or that the
// stream cannot give, fails.
class PayloadReader {
 public:
  // The last argument is the address of a guest word that Word() reads through. It must not
  // overlap memory the caller still needs.
  PayloadReader(Env& g, u32 stream, u32 left, u32 word)
      : g_(g), stream_(stream), left_(left), word_(word) {}

  bool Bytes(u32 to, u32 size) {
    // Comparing before subtracting keeps the unsigned budget from wrapping below zero.
    if (size > left_) return false;
    left_ -= size;
    return g_.Call(sym::game::StreamRead, stream_, to, size) == size;
  }
  std::optional<u32> Word() {
    if (!Bytes(word_, 4)) return std::nullopt;
    g_.Call(sym::game::MemFromLittleEndian32, word_, 4u);
    return g_.Load<u32>(word_);
  }
  // A name of the length the stream gives, in a new block with its last byte 0; 0 for a
  // length of 0 or one past the payload.
  u32 Name() {
    const std::optional<u32> length = Word();
    // Checked before allocating, so a length such as 0x7FFFFFF0 in a small chunk fails without
    // asking for a block. The caller owns the block that is returned.
    if (!length || *length == 0 || *length > left_) return 0;
    const u32 name = Allocate(g_, *length);
    if (name == 0) return 0;
    if (!Bytes(name, *length)) {
      Free(g_, name);
      return 0;
    }
    // A name stored without its terminator loses its last character: length 4 with "abcd" becomes
    // "abc".
    g_.Store<u8>(name + *length - 1, 0);
    return name;
  }
  u32 Left() const { return left_; }
  // Accounts for bytes that engine calls took from the stream directly, without going through
  // Bytes().
  void Took(u32 size) { left_ = size < left_ ? left_ - size : 0; }

 private:
  Env& g_;
  u32 stream_;
  u32 left_;
  u32 word_;
};

u32 LoadNamed(Env& g, Guest<TextureEffectTable> self, u32 name) {
  const u32 folder = g.Call(sym::game::SceneImageSearchPath, CurrentWorldRoot(g).address);
  return TextureLoadFromFolder(g, self, folder, name);
}

// The frames of an animation: a new index table and frame list of the count read, each
// frame's texture loaded by name.
bool ReadFrames(Env& g, Guest<TextureEffectTable> self, u32 entry, PayloadReader& r) {
  const std::optional<u32> count = r.Word();
  // The second word is the frames' byte total. It is consumed to reach the first frame but not
  // used.
  if (!count || !r.Word()) return false;
  // Each frame takes its length word at least.
  if (*count > r.Left() / 4) return false;
  const u32 state = AnimState(g, entry);
  u32 node = 0;
  if (state != 0) {
    const AnimTextureState s = g[Guest<AnimTextureState>{state}];
    s.count() = *count;
    // A count of 0 still gets one index word and, further down, one frame without a texture, so
    // the state normally has a first frame.
    const u32 index = Allocate(g, 4 * (*count != 0 ? *count : 1));
    if (index != 0) {
      g.Store<u32>(index, 0);
      for (u32 i = 0; i < *count; ++i) g.Store<u32>(index + 4 * i, i);
    }
    EngineFreeIfSet(g, self, s.frame_index());
    s.frame_index() = index;
    for (u32 at = s.frames(); at != 0;) {
      // The link is fetched before the block that holds it is freed.
      const u32 next = NextFrame(g, at);
      TextureReleaseIfSet(g, self, g[Guest<AnimTextureFrame>{at}].texture());
      Free(g, at);
      at = next;
    }
    // Cleared before allocating, so a failed allocation leaves an empty or shorter list and no
    // pointer to a freed frame.
    s.frames() = 0;
    u32 last = 0;
    for (u32 i = 0; i < (*count != 0 ? *count : 1); ++i) {
      const u32 made = Allocate(g, AnimTextureFrame::kSize);
      if (made == 0) break;
      g[Guest<AnimTextureFrame>{made}].texture() = 0;
      g[Guest<AnimTextureFrame>{made}].next() = 0;
      if (last != 0) {
        g[Guest<AnimTextureFrame>{last}].next() = made;
      } else {
        s.frames() = made;
      }
      last = made;
    }
    node = s.frames();
  }
  // Names are read even when there is no frame to take them, since the stream must still advance
  // to the rate and mode. Each name is only needed for the load and is freed at once.
  for (u32 i = 0; i < *count; ++i, node = NextFrame(g, node)) {
    const u32 name = r.Name();
    if (name == 0) return false;
    if (node != 0) g[Guest<AnimTextureFrame>{node}].texture() = LoadNamed(g, self, name);
    Free(g, name);
  }
  const std::optional<u32> rate = r.Word();
  const std::optional<u32> mode = r.Word();
  if (!rate || !mode) return false;
  if (state != 0) {
    g[Guest<AnimTextureState>{state}].rate() = *rate;
    g[Guest<AnimTextureState>{state}].mode() = *mode;
  }
  return true;
}

bool ReadMirror(Env& g, u32 stream, u32 entry, PayloadReader& r, u32 scratch) {
  const u32 mirror = HeldObject(g, entry);
  // Without a mirror object the data goes to scratch, so that the stream still moves on to the
  // next record.
  if (!r.Bytes(mirror != 0 ? mirror + kMirrorWordsAt : scratch, kMirrorWordBytes)) return false;
  // The two stream calls below bypass the reader, so the budget is checked before them and charged
  // after.
  if (r.Left() < kMatrixChunkBytes) return false;
  if (g.Call(sym::game::StreamFindChunk, stream, kMatrixChunk, 0u, 0u) == 0) return false;
  g.Call(sym::game::ReadMatrixChunk, stream, mirror != 0 ? mirror + kMirrorMatrix : scratch);
  r.Took(kMatrixChunkBytes);
  return true;
}

// One entry's record; false when it does not fit the payload.
bool ReadEntry(Env& g, Guest<TextureEffectTable> self, u32 stream, u32 at, PayloadReader& r,
               u32 scratch) {
  const TextureEffect e = Entry(g, at);
  // The record's size word is consumed but not used to skip ahead; the next record starts wherever
  // this one's fields end. A kind without a case below is therefore read as a name and nothing
  // more.
  if (!r.Word()) return false;
  const std::optional<u32> id = r.Word();
  const std::optional<u32> kind = r.Word();
  if (!id || !kind) return false;
  e.id() = *id;
  e.kind() = *kind;
  if (*kind != kEffectTexture) {
    const u32 name = r.Name();
    if (name == 0) return false;
    // The entry owns this block from here on, unlike the frame names, which ReadFrames frees after
    // loading.
    e.name() = name;
    e.texture() = LoadNamed(g, self, name);
  }
  // Must come after the kind is set and before the switch, which fills in the state found on the
  // entry.
  TextureEffectBuildState(g, self, at);
  switch (*kind) {
    case kEffectAnimated:
      return ReadFrames(g, self, at, r);
    case kEffectRipple: {
      const std::optional<u32> period = r.Word();
      if (!period) return false;
      if (const u32 state = RippleStateOf(g, at); state != 0) {
        g[Guest<RippleState>{state}].period() = *period;
      }
      return true;
    }
    case kEffectMirror:
      return ReadMirror(g, stream, at, r, scratch);
    default:
      return true;
  }
}

// The body of the chunk, at most `size` bytes of it.
void ReadEffects(Env& g, Guest<TextureEffectTable> self, u32 stream, u32 size) {
  if (g[self].first() != 0) TextureEffectClear(g, self);
  // Holds the reader's 4-byte word and 84 bytes of scratch, 88 in all. They are separate so that
  // reading a word does not disturb the scratch.
  const GuestFrame frame(g, self.address, 4 + kMirrorWordBytes + kMatrixBytes);
  const u32 scratch =
      frame.Local(8 + kMirrorWordBytes + kMatrixBytes, kMatrixBytes + kMirrorWordBytes);
  PayloadReader r(g, stream, size, frame.Local(8, 4));
  const std::optional<u32> count = r.Word();
  if (!count) return;
  u32 previous = 0;
  // The count is taken as signed, so 0xFFFFFFFF is -1 and reads no entries.
  for (s32 i = 0; i < static_cast<s32>(*count); ++i) {
    const u32 at = Allocate(g, kEntrySize);
    if (at == 0) return;
    const TextureEffect e = Entry(g, at);
    // The entry is given empty fields and linked before its record is read, so on failure
    // TextureEffectUnlink gets an entry that is already in the list.
    e.id() = 0;
    e.kind() = kEffectTexture;
    e.name() = 0;
    e.texture() = 0;
    e.state() = 0;
    e.next() = 0;
    e.previous() = previous;
    if (previous != 0) {
      Entry(g, previous).next() = at;
    } else {
      g[self].first() = at;
    }
    if (!ReadEntry(g, self, stream, at, r, scratch)) {
      TextureEffectUnlink(g, self, at);
      return;
    }
    previous = at;
  }
}

}  // namespace

u32 TextureEffectStreamWrite(Env& g, Guest<TextureEffectTable> self, u32 stream) {
  if (stream == 0) return 0;
  // The extra 4 is the count word. Records of 12, 20, 50, 25, 21, 118 and 21 bytes sum to 267,
  // giving a chunk size of 271; an empty table gives 4.
  const u32 size =
      TextureEffectPrepareRecords(g, self) != 0 ? TextureEffectRecordsSize(g, self) + 4 : 4;
  if (g.Call(sym::game::StreamWriteChunkHeader, stream, kTextureEffectChunk, size, kChunkVersion,
             kChunkBuild) != 0) {
    TextureEffectCount(g, self);
    TextureEffectWriteRecords(g, self, stream);
  }
  // Runs even if the header could not be written, since the records were already built. The result
  // is 1 in that case too.
  TextureEffectFreeRecords(g, self);
  return 1;
}

u32 TextureEffectStreamRead(Env& g, Guest<TextureEffectTable> self, u32 stream) {
  if (stream == 0) return 1;
  const GuestFrame frame(g, self.address, 4);
  const u32 size_word = frame.Local(8, 4);
  g.Store<u32>(size_word, 0);
  // The table is cleared only inside ReadEffects, so a stream without the chunk leaves the entries
  // as they were. The result is 1 whether or not anything was read.
  if (g.Call(sym::game::StreamFindChunk, stream, kTextureEffectChunk, size_word, 0u) != 0) {
    ReadEffects(g, self, stream, g.Load<u32>(size_word));
  }
  return 1;
}

// Does not look for the chunk: the stream must already stand at the count word.
u32 TextureEffectReadBody(Env& g, Guest<TextureEffectTable> self, u32 stream) {
  ReadEffects(g, self, stream, ~0u);
  return 1;
}

// Builds one record per entry in list order, an order the writer relies on. The old list head is
// overwritten and not freed, so the list must be empty on entry. If an allocation fails, the
// records made so far stand for the first entries. Returns 0 when there are none.
u32 TextureEffectPrepareRecords(Env& g, Guest<TextureEffectTable> self) {
  const TextureEffectTable table = g[self];
  table.records() = 0;
  u32 last = 0;
  for (u32 at = table.first(); at != 0; at = Entry(g, at).next()) {
    const u32 record = Allocate(g, kRecordSize);
    if (record == 0) break;
    // FillRecord leaves fields of other kinds untouched, and the last record's next must be 0 to
    // end the list.
    GuestMemset(g, record, 0, kRecordSize);
    FillRecord(g, record, at);
    if (last != 0) {
      Record(g, last).next() = record;
    } else {
      table.records() = record;
    }
    last = record;
  }
  return table.records() != 0 ? 1 : 0;
}

u32 TextureEffectRecordsSize(Env& g, Guest<TextureEffectTable> self) {
  u32 size = 0;
  for (u32 at = g[self].records(); at != 0; at = Record(g, at).next()) {
    size += Record(g, at).size();
  }
  return size;
}

void TextureEffectWriteRecords(Env& g, Guest<TextureEffectTable> self, u32 stream) {
  const GuestFrame frame(g, self.address, 4);
  const u32 scratch = frame.Local(8, 4);
  // The records' count: the entries' unless a record could not be made.
  u32 count = 0;
  for (u32 at = g[self].records(); at != 0; at = Record(g, at).next()) ++count;
  g.Store<u32>(scratch, count);
  WriteWord(g, stream, scratch);
  // Records and entries advance together, so the nth record is written with the nth entry, whose
  // live frame list WriteFrames needs. The continue for plain textures still runs the loop's step
  // and keeps the two paired. The field order here must match ReadEntry.
  u32 entry = g[self].first();
  for (u32 at = g[self].records(); at != 0;
       at = Record(g, at).next(), entry = Entry(g, entry).next()) {
    const TextureEffectRecord r = Record(g, at);
    WriteWord(g, stream, r.size().Address());
    WriteWord(g, stream, r.id().Address());
    WriteWord(g, stream, r.kind().Address());
    const u32 kind = r.kind();
    if (kind == kEffectTexture) continue;
    WriteWord(g, stream, r.name_length().Address());
    WriteText(g, stream, r.name(), r.name_length(), scratch);
    if (kind == kEffectAnimated) {
      WriteWord(g, stream, r.frame_count().Address());
      WriteWord(g, stream, r.frame_bytes().Address());
      WriteFrames(g, stream, entry, r.frame_count(), scratch);
      WriteWord(g, stream, r.rate().Address());
      WriteWord(g, stream, r.mode().Address());
    } else if (kind == kEffectRipple) {
      WriteWord(g, stream, r.period().Address());
    } else if (kind == kEffectMirror) {
      g.Call(sym::game::StreamWriteInt32s, stream, r.mirror_words().Address(), kMirrorWordBytes);
      g.Call(sym::game::MatrixStreamWrite, r.matrix().Address(), stream);
    }
  }
}

void TextureEffectFreeRecords(Env& g, Guest<TextureEffectTable> self) {
  const TextureEffectTable table = g[self];
  while (table.records() != 0) {
    const u32 at = table.records();
    // The head moves on before the block is freed, so the list ends at 0 and a second call does
    // nothing.
    table.records() = u32{Record(g, at).next()};
    Free(g, at);
  }
}

// Leaves its settings behind: the image search path stays on this folder and both mipmap switches
// stay on for later loads. Returns 0 when the texture cannot be read.
u32 TextureLoadFromFolder(Env& g, Guest<TextureEffectTable>, u32 folder, u32 name) {
  const u32 path = g.Call(sym::game::NormalizePath, folder);
  g.Call(sym::game::ImageSetSearchPath, path);
  g.Call(sym::game::ReleaseIfSet, path);
  if (g.Call(sym::game::TextureGetLoadMipmaps) == 0) g.Call(sym::game::TextureSetLoadMipmaps, 1u);
  if (g.Call(sym::game::TextureGetGenerateMipmaps) == 0)
    g.Call(sym::game::TextureSetGenerateMipmaps, 1u);
  const u32 texture = g.Call(sym::game::TextureRead, name, 0u);
  // Writes only the low byte of the word, so the flags above it survive: a word ending in 04 keeps
  // its upper three bytes.
  if (texture != 0) g[Guest<Texture>{texture}].filter() = kFilterMipmapped;
  return texture;
}

namespace {

// Each function is registered as Thiscall with the table as self, which is why
// TextureLoadFromFolder takes a self it does not use.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectStreamWrite),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectStreamRead),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectReadBody),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectPrepareRecords),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectRecordsSize),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectWriteRecords),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectFreeRecords),
    QV_SYMBOL_ROW(Thiscall, game::TextureLoadFromFolder),
};

}  // namespace
}  // namespace qv::game
