/*
 * Loads and saves the list of camera paths as one stream chunk of consecutive records. Reading
 * makes an entry for a record, fills in its header fields and hands the rest to a point or curve
 * reader, whose outcome decides whether the loop goes on. Writing walks the list twice, first to
 * store each record's size and sum them for the chunk header, then to emit the records. Readers
 * and writers follow the same field order, so a change of layout has to be made in both, and in
 * the size calculation.
 */
#include "game/camera/path_chunk.h"

#include "base/log.h"
#include "engine/core/string_functions.h"
#include "engine/worlds/memory_functions.h"
#include "game/camera/curve_paths.h"
#include "game/camera/entry_list.h"
#include "game/camera/path_workers.h"
#include "game/camera/point_paths.h"
#include "game/camera/stream_calls.h"
#include "game/commands/child_list_owner.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/camera.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

namespace s = camera_streams;
namespace w = path_workers;

constexpr u32 kMatrixChunk = 13;
constexpr u32 kCurveChunk = 12;
// The header and the three words every record has.
constexpr u32 kRecordFixed = 28;
constexpr u32 kHeaderBytes = 16;
// The words of a curve record after its name: state, length and flag.
constexpr u32 kCurveWordsBytes = 12;
constexpr u32 kPathBufferBytes = 1024;
// A point's position, tilt and roll, as they lie from point +4.
constexpr u32 kPointHeadBytes = 20;
// The current point form: the point's words and its matrix chunk (two headers and the
// 52-byte record); the old form is the point's memory block.
constexpr u32 kCurrentPointBytes = kPointHeadBytes + 4 + 76;
constexpr u32 kOldPointBytes = PathPoint::kSize;
constexpr s32 kCurrentPointVersion = 0x1004;

// Four 32-bit words, so one ReadWords call converts the whole header. name_length counts the
// terminator and is written as 0 for point paths and for curves with from_stream set.
struct RecordHeader : GuestRecord<16> {
  auto id() const { return Field<u32, 0>(); }
  auto kind() const { return Field<u32, 4>(); }
  auto size() const { return Field<u32, 8>(); }
  auto name_length() const { return Field<u32, 12>(); }
};

// Held apart from the curve path because that is set up only after these words have been read;
// ReadCurvePath copies them over once set-up succeeds.
struct CurveWords : GuestRecord<12> {
  auto state() const { return Field<u32, 0>(); }
  auto length() const { return Field<f32, 4>(); }
  auto from_stream() const { return Field<u32, 8>(); }
};

PathEntry Entry(const Env& g, u32 entry) {
  return g[Guest<PathEntry>{entry}];
}

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void Release(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// Reads the numeric words in place; false when the stream ends first.
bool ReadWords(Env& g, u32 stream, u32 at, u32 size) {
  if (g.Call(sym::game::StreamRead, stream, at, size) < size) return false;
  // Conversion goes by 32-bit words, so text must not pass through here; ReadCurvePath reads its
  // name with StreamRead directly.
  g.Call(sym::game::MemFromLittleEndian32, at, size);
  return true;
}

// The entry being read when the chunk turned out damaged leaves the list with what it
// holds, so that no point count disagrees with its chain.
u32 StopDamaged(Env& g, Guest<EntryList> self, u32 entry, u32 id) {
  log::Write(log::Severity::kWarn, "paths: path chunk damaged at entry %08X; reading stopped", id);
  const PathEntry e = Entry(g, entry);
  const u32 payload = e.payload();
  if (payload != 0 && e.kind() == kPathKindCurve) {
    if (g.Call(sym::game::PathEntryRelease, entry) == 0) return 0;
  } else if (payload != 0) {
    for (u32 p = g[Guest<PointPath>{payload}].first(); p != 0;) {
      const u32 next = g[Guest<PathPoint>{p}].next();
      Release(g, p);
      p = next;
    }
    Release(g, payload);
  }
  EntryListUnlink(g, self, entry);
  Release(g, entry);
  return 0;
}

// kRead also covers a curve path dropped after a failed set-up, so that the loop goes on to the
// next record. Only kDamaged leads to StopDamaged.
enum class Outcome { kRead, kDamaged, kOutOfMemory };

Outcome ReadPointPath(Env& g, u32 stream, u32 entry, u32 size, u32 old_block, u32 size_word) {
  const u32 payload = Allocate(g, PointPath::kSize);
  if (payload == 0) return Outcome::kOutOfMemory;
  const PointPath path = g[Guest<PointPath>{payload}];
  // An empty chain, attached to the entry before the first read, lets StopDamaged free the payload
  // however early the data runs out.
  path.first() = 0;
  Entry(g, entry).payload() = payload;
  if (!ReadWords(g, stream, payload, 8)) return Outcome::kDamaged;
  const bool current =
      static_cast<s32>(u32{g[CurrentWorldRoot(g)].level_version()}) >= kCurrentPointVersion;
  const u64 point_bytes = current ? kCurrentPointBytes : kOldPointBytes;
  const u32 count = static_cast<u32>(s32{path.count()});
  // point_bytes is 64 bits wide, so a huge or negative count cannot wrap the product and slip
  // past. With 100-byte points, a size of 228 admits 28 + 2 * 100 = 228, two points, while a count
  // of 3 needs 328 and is refused before any point is allocated.
  if (kRecordFixed + point_bytes * count > size) return Outcome::kDamaged;
  u32 last = 0;
  for (u32 i = 0; i < count; ++i) {
    const u32 point = Allocate(g, PathPoint::kSize);
    if (point == 0) return Outcome::kOutOfMemory;
    const PathPoint p = g[Guest<PathPoint>{point}];
    // The point joins the chain before its data is read, so a short read leaves it where
    // StopDamaged can find it.
    p.next() = 0;
    p.previous() = last;
    if (last != 0) {
      g[Guest<PathPoint>{last}].next() = point;
    } else {
      path.first() = point;
    }
    last = point;
    if (current) {
      if (!ReadWords(g, stream, p.position().address, kPointHeadBytes) ||
          !ReadWords(g, stream, point + 96, 4)) {
        return Outcome::kDamaged;
      }
      if (g.Call(sym::game::StreamFindChunk, stream, kMatrixChunk, size_word, u32{0}) != 0) {
        g.Call(sym::game::ReadMatrixChunk, stream, p.frame().address);
      }
    } else {
      if (!ReadWords(g, stream, old_block, kOldPointBytes)) return Outcome::kDamaged;
      GuestMemcpy(g, p.position().address, old_block, kPointHeadBytes);
      GuestMemcpy(g, p.frame().address, old_block + 32, Matrix::kSize);
      GuestMemcpy(g, point + 96, old_block + 96, 4);
    }
  }
  // The last of the three words in kRecordFixed lies behind the points in the stream, so it can be
  // read only here.
  return ReadWords(g, stream, payload + 8, 4) ? Outcome::kRead : Outcome::kDamaged;
}

// A curve path whose set-up failed leaves the list with its curve, and its stored segment
// values are passed over, so that the next record is read where it starts.
void DropFailedCurve(Env& g, Guest<EntryList> self, u32 stream, u32 entry, u32 curve,
                     u32 segment_bytes) {
  // The entry is gone after this although the outcome is kRead; EntryListRead makes a new one for
  // the next record and does not look back at it.
  EntryListUnlink(g, self, entry);
  Release(g, entry);
  if (curve != 0) g.Call(sym::game::DestroyPrimitive, curve);
  if (segment_bytes != 0) g.Call(sym::game::StreamSkip, stream, segment_bytes);
  DebugPrint(g, kCurvePathFailedText, 0, 0);
}

Outcome ReadCurvePath(Env& g, Guest<EntryList> self, u32 stream, u32 entry, const RecordHeader& h,
                      u32 buffer, u32 words_at) {
  const u32 n = h.name_length();
  g.Store<u8>(buffer, 0);
  if (n != 0) {
    // The first test keeps the subtraction from wrapping: a size of 20 would otherwise allow a
    // name of nearly 4 GB.
    if (h.size() < kRecordFixed || n > h.size() - kRecordFixed) return Outcome::kDamaged;
    // A damaged record can give a name longer than the heap holds: refused, the record is
    // a damaged one, as a name past its record is, not an assertion.
    const u32 name = Allocate(g, n);
    if (name == 0) return Outcome::kDamaged;
    if (g.Call(sym::game::StreamRead, stream, name, n) < n) {
      Release(g, name);
      return Outcome::kDamaged;
    }
    g.Store<u8>(name + n - 1, 0);
    const u32 base = g.Call(sym::game::PathJoinBase, CurrentShell(g).address);
    g.Call(EngineStrings(g).copy_limited(), buffer, base, kPathBufferBytes);
    // n already includes the terminator, so a base of 1000 characters and n = 24 fill the 1024
    // bytes exactly and pass, while n = 25 does not. The sum is 64-bit so that a large n cannot
    // wrap it.
    const bool fits = GuestStrlen(g, buffer) + u64{n} <= kPathBufferBytes;
    if (fits) GuestStrcat(g, buffer, name);
    Release(g, name);
    if (!fits) return Outcome::kDamaged;
  }
  const CurveWords words = g[Guest<CurveWords>{words_at}];
  if (!ReadWords(g, stream, words_at, kCurveWordsBytes)) return Outcome::kDamaged;
  u32 curve = 0;
  if (g.Call(sym::game::StreamFindChunk, stream, kCurveChunk, u32{0}, u32{0}) != 0) {
    curve = g.Call(sym::game::PrimitiveStreamRead, stream);
  }
  const u32 flag = words.from_stream();
  if (flag != 0) {
    // Without a curve there are no segments to ask the engine about.
    const u32 k = curve != 0 ? static_cast<u32>(g.Call(sym::game::PrimitiveCount, curve)) : 0;
    const u32 segment_bytes = k * Vec3::kSize;
    if (g.Call(sym::game::CurvePathInit, curve, entry) == 0) {
      DropFailedCurve(g, self, stream, entry, curve, segment_bytes);
      return Outcome::kRead;
    }
    const CurvePath c = g[Guest<CurvePath>{Entry(g, entry).payload()}];
    c.state() = u32{words.state()};
    c.length() = f32{words.length()};
    c.from_stream() = flag;
    const u32 segments = Allocate(g, segment_bytes);
    // A curve without segments asks for zero bytes, and a null result is then no failure.
    if (segments == 0 && segment_bytes != 0) return Outcome::kOutOfMemory;
    // Stored before the read, so that the block hangs from the payload if the data runs out and
    // StopDamaged takes over.
    c.segments() = segments;
    if (segment_bytes != 0 && !ReadWords(g, stream, segments, segment_bytes)) {
      return Outcome::kDamaged;
    }
    return Outcome::kRead;
  }
  if (g.Call(sym::game::CurvePathInitFromFile, buffer, curve, entry) == 0) {
    DropFailedCurve(g, self, stream, entry, curve, 0);
    return Outcome::kRead;
  }
  const CurvePath c = g[Guest<CurvePath>{Entry(g, entry).payload()}];
  c.state() = u32{words.state()};
  c.length() = f32{words.length()};
  c.from_stream() = flag;
  return Outcome::kRead;
}

// A record's size as the writer counts it; an entry without payload has no record.
u32 RecordSize(Env& g, const PathEntry& e) {
  const u32 payload = e.payload();
  if (payload == 0) return 0;
  if (e.kind() != kPathKindCurve) {
    return kRecordFixed +
           PathPoint::kSize * static_cast<u32>(s32{g[Guest<PointPath>{payload}].count()});
  }
  const CurvePath c = g[Guest<CurvePath>{payload}];
  const u32 curve_bytes = g.Call(sym::game::PrimitiveStreamSize, u32{c.curve()});
  if (c.from_stream() != 0) {
    return kRecordFixed + curve_bytes +
           Vec3::kSize * static_cast<u32>(g.Call(sym::game::PrimitiveCount, u32{c.curve()}));
  }
  // Matches what WriteCurvePath emits: a 9-character name gives 28 + 10 plus the curve's own size.
  return kRecordFixed + curve_bytes + GuestStrlen(g, c.name()) + 1;
}

void WriteWord(Env& g, u32 stream, u32 at) {
  g.Call(sym::game::StreamWrite, stream, at, u32{4});
}

void WritePointPath(Env& g, u32 stream, u32 payload) {
  const PointPath path = g[Guest<PointPath>{payload}];
  g.Call(sym::game::StreamWrite, stream, payload, u32{8});
  for (u32 point = path.first(); point != 0;) {
    const PathPoint p = g[Guest<PathPoint>{point}];
    g.Call(sym::game::StreamWrite, stream, p.position().address, kPointHeadBytes);
    WriteWord(g, stream, point + 96);
    g.Call(sym::game::MatrixStreamWrite, p.frame().address, stream);
    point = p.next();
  }
  WriteWord(g, stream, payload + 8);
}

void WriteCurvePath(Env& g, u32 stream, u32 payload, const RecordHeader& h, u32 header) {
  const CurvePath c = g[Guest<CurvePath>{payload}];
  const u32 from_stream = c.from_stream();
  // The reader takes this count to include the terminator, hence the + 1; a curve with from_stream
  // set stores no name and has its segment values written below instead.
  const u32 n = from_stream != 0 ? 0 : GuestStrlen(g, c.name()) + 1;
  h.name_length() = n;
  // The header goes out here, not in EntryListWrite as for point paths, because name_length is
  // known only now.
  g.Call(sym::game::StreamWrite, stream, header, kHeaderBytes);
  if (n != 0) g.Call(sym::game::StreamWrite, stream, u32{c.name()}, n);
  WriteWord(g, stream, c.state().Address());
  WriteWord(g, stream, c.length().Address());
  WriteWord(g, stream, c.from_stream().Address());
  g.Call(sym::game::PrimitiveStreamWrite, u32{c.curve()}, stream);
  if (from_stream != 0) {
    const u32 k = static_cast<u32>(g.Call(sym::game::PrimitiveCount, u32{c.curve()}));
    g.Call(sym::game::StreamWrite, stream, u32{c.segments()}, k * Vec3::kSize);
  }
}

}  // namespace

u32 EntryListRead(Env& g, Guest<EntryList> self, u32 stream) {
  if (stream == 0) return 0;
  // One block holds all the scratch areas, laid out in the order of this sum; a new one needs a
  // place both here and in the offsets below.
  constexpr u32 kLocals = kPathBufferBytes + kHeaderBytes + kCurveWordsBytes + kOldPointBytes + 4;
  GuestFrame locals(g, self.address, kLocals);
  const u32 buffer = locals.Local(kLocals + 4, kLocals);
  const u32 header = buffer + kPathBufferBytes;
  const u32 words = header + kHeaderBytes;
  const u32 old_block = words + kCurveWordsBytes;
  const u32 size_word = old_block + kOldPointBytes;
  if (g.Call(sym::game::StreamFindChunk, stream, kPathChunk, size_word, u32{0}) == 0) return 0;
  // Copied out at once, because ReadPointPath passes the same word to StreamFindChunk for its
  // matrix chunks.
  u32 left = g.Load<u32>(size_word);
  if (left == 0) return 0;
  const RecordHeader h = g[Guest<RecordHeader>{header}];
  while (left != 0) {
    const u32 entry = EntryListNewEntry(g, self);
    if (entry == 0) return 0;
    // Zeroed so that a read delivering nothing leaves 0, not the previous record's id, for the
    // warning.
    GuestMemset(g, header, 0, kHeaderBytes);
    const bool whole = ReadWords(g, stream, header, kHeaderBytes);
    const PathEntry e = Entry(g, entry);
    e.id() = u32{h.id()};
    e.size() = u32{h.size()};
    // A record of any kind but a curve's is read as a point path, and its entry is one, so
    // that the release and the point operations take its payload for what it holds.
    e.kind() = h.kind() != kPathKindCurve ? kPathKindPoints : kPathKindCurve;
    const u32 size = h.size();
    // A zero size would never bring left down to 0, and one larger than left would wrap the
    // subtraction: 120 with 100 left would give about 4 billion.
    if (!whole || size == 0 || size > left) return StopDamaged(g, self, entry, h.id());
    left -= size;
    const Outcome done = h.kind() != kPathKindCurve
                             ? ReadPointPath(g, stream, entry, size, old_block, size_word)
                             : ReadCurvePath(g, self, stream, entry, h, buffer, words);
    if (done == Outcome::kOutOfMemory) return 0;
    // Records read before this one stay on the list even though the result is 0.
    if (done == Outcome::kDamaged) return StopDamaged(g, self, entry, h.id());
  }
  return 1;
}

u32 EntryListWrite(Env& g, Guest<EntryList> self, u32 stream) {
  if (stream == 0) return 0;
  const u32 head = g[self].head();
  u32 total = 0;
  for (u32 entry = head; entry != 0; entry = Entry(g, entry).next()) {
    const PathEntry e = Entry(g, entry);
    // The chunk header carries the total and goes out ahead of the records, so sizes are computed
    // in a pass of their own and kept in the entries for the second pass.
    e.size() = RecordSize(g, e);
    total += e.size();
  }
  if (g.Call(sym::game::StreamWriteChunkHeader, stream, kPathChunk, total, s::kChunkVersion,
             s::kChunkBuild) == 0) {
    return 0;
  }
  GuestFrame locals(g, self.address, kHeaderBytes);
  const u32 header = locals.Local(kHeaderBytes + 4, kHeaderBytes);
  const RecordHeader h = g[Guest<RecordHeader>{header}];
  for (u32 entry = head; entry != 0; entry = Entry(g, entry).next()) {
    const PathEntry e = Entry(g, entry);
    const u32 payload = e.payload();
    // Such an entry counted 0 in the total, so writing even a header for it would break the sum.
    if (payload == 0) continue;
    h.id() = u32{e.id()};
    h.kind() = u32{e.kind()};
    h.size() = u32{e.size()};
    h.name_length() = 0;
    if (e.kind() != kPathKindCurve) {
      g.Call(sym::game::StreamWrite, stream, header, kHeaderBytes);
      WritePointPath(g, stream, payload);
    } else {
      WriteCurvePath(g, stream, payload, h, header);
    }
  }
  return 1;
}

// Accepts a message and prints nothing, so DropFailedCurve's notice has no visible effect; the row
// below still registers it under its symbol.
void DebugPrint(Env& /*g*/, u32 /*text*/, u32 /*a*/, u32 /*b*/) {}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::EntryListRead),
    QV_SYMBOL_ROW(Thiscall, game::EntryListWrite),
    QV_SYMBOL_ROW(Cdecl, game::DebugPrint),
};

}  // namespace
}  // namespace qv::game
