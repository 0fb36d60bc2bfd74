/*
 * Writes 2-D objects to chunked streams, reads them back and copies them through memory. A write
 * picks the routine for the object's kind, which puts out a header with the size from ContentSize
 * and then the fields; ContentSize, the writers and the readers must therefore agree on order and
 * byte counts. A read takes the chunk's type, initialises the record to that kind and fills it.
 * Groups recurse through callbacks called for each child. Content readers leave partly built
 * objects in place when they fail, and their callers release them by kind.
 */
#include "engine/fonts/object_streams.h"

#include <bit>

#include "engine/core/chunks.h"
#include "engine/core/guest_locals.h"
#include "engine/core/streams.h"
#include "engine/core/string_functions.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/font.h"
#include "engine/fonts/groups.h"
#include "engine/fonts/object_calls_2d.h"
#include "engine/fonts/paint_streams.h"
#include "engine/fonts/path_streams.h"
#include "engine/fonts/shapes.h"
#include "engine/fonts/text_objects.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

constexpr u32 kBaseRecordSize = 44;
constexpr u32 kChunkHeaderBytes = 12;
// The 12 is the base chunk's own header. Its 120 bytes are the 44-byte record and 76 for the
// matrix chunk that follows it.
constexpr u32 kBaseChunkBytes = 12 + 120;
constexpr u32 kEntryFollows = 4;
constexpr u32 kEntryFill = 1;
constexpr u32 kEntryStroke = 2;

// The fixed part of the base chunk as it lies in the stream: three words, then four multiply
// floats at 12 and four offset floats at 28, which ends at 44.
struct BaseRecord : GuestRecord<44> {
  auto marker() const { return Field<u32, 0>(); }
  auto kind() const { return Field<u32, 4>(); }
  auto order() const { return Field<s32, 8>(); }
  u32 Floats() const { return Address() + 12; }  // multiply, then offset
};

// Group iteration takes its callback as a guest address, so the symbols' addresses are passed here
// and not C++ function pointers.
constexpr u32 kChildWrite = sym::game::GroupChildStreamWrite.address;
constexpr u32 kChildRead = sym::game::GroupChildStreamRead.address;
constexpr u32 kChildSize = sym::game::GroupChildStreamSize.address;

u32 Length(Env& g, u32 string) {
  return g.Call(EngineStrings(g).length(), string);
}

bool Header(Env& g, u32 stream, u32 type, u32 size) {
  return g.Call(sym::game::StreamWriteChunkHeader, stream, type, size, kEngineVersion,
                kEngineBuild) != 0;
}

bool Find(Env& g, u32 stream, u32 type) {
  return g.Call(sym::game::StreamFindChunk, stream, type, 0u, 0u) != 0;
}

// The base record stores a kind of its own: one other than the kind the content reader
// made the object for is refused, and the object keeps its kind, as its release follows the
// kind and would take the content for another kind's.
bool FindBase(Env& g, Guest<Object2D> object, u32 stream) {
  // Kept before the base is read, because that read overwrites the kind in the record.
  const u32 kind = g[object].kind();
  if (!Find(g, stream, kChunkObjectBase) || !Object2DBaseStreamRead(g, object, stream)) {
    return false;
  }
  if (g[object].kind() == kind) return true;
  // By now the matrix, order and colours have been taken from the stream; the kind alone is put
  // back, so that the caller's release frees the right content.
  g[object].kind() = kind;
  return false;
}

// The name of the text's font reference, 0 without one.
u32 FontName(const Env& g, Guest<Object2D> text) {
  const u32 ref = g[text].font_ref();
  return ref ? u32{g[Guest<FontRef>{ref}].name()} : 0;
}

// The text's string and name lengths as written: S = 0 without a string, N = 0 without a
// reference or with an empty name, which then writes no name bytes.
u32 StringLength(Env& g, Guest<Object2D> text) {
  const u32 string = g[text].string();
  return string ? Length(g, string) : 0;
}
u32 NameLength(Env& g, Guest<Object2D> text) {
  const u32 name = FontName(g, text);
  return name ? Length(g, name) : 0;
}

// Bytes of the object's chunk without its own 12-byte header. The result goes straight into that
// header, so any change to a writer below needs the same change here.
u32 ContentSize(Env& g, Guest<Object2D> object) {
  const Object2D o = g[object];
  switch (u32{o.kind()}) {
    case kObjectGroup: {
      // The running sum lives in guest memory because the child callback receives an address to
      // add to. It starts at 136, the base chunk of 132 and the count word, which is the whole
      // size of an empty group.
      StackLocal sum(g, 4);
      g.Store<u32>(sum.Address(), kBaseChunkBytes + 4);
      GroupForAllChildren(g, object, kChildSize, sum.Address());
      const u32 size = g.Load<u32>(sum.Address());
      sum.Release();
      return size;
    }
    case kObjectShape: {
      // The 8 bytes are the marker and the count. Each entry then adds 4 for its flag word, so a
      // shape without entries takes 140.
      u32 size = 8 + kBaseChunkBytes;
      for (u32 i = 0; i < ShapeEntries(g, object); ++i) {
        const ShapeEntry e = ShapeEntryAt(g, object, i);
        size += 4 + PathStreamGetSize(g, {e.path()});
        if (e.fill()) size += PaintStreamBytes(g, {e.fill()});
        if (e.stroke()) size += PaintStreamBytes(g, {e.stroke()});
      }
      return size;
    }
    case kObjectHitArea:
      return kBaseChunkBytes + PathStreamGetSize(g, o.path());
    case kObjectText: {
      const u32 name = NameLength(g, object);
      // The string's NUL is counted even when there is no string, but the name's NUL only when
      // there is a name. For a string of 5 and no name this is 132 + 4 + 4 + 5 + 1 + 4 = 150, plus
      // the paint.
      return kBaseChunkBytes + 4 + 4 + StringLength(g, object) + 1 + 4 + (name ? name + 1 : 0) +
             PaintStreamBytes(g, o.paint());
    }
    default:
      return 0;
  }
}

bool WriteGroup(Env& g, Guest<Object2D> group, u32 stream) {
  // An open group is refused before anything reaches the stream.
  if (g[group].flags() & kObjectOpen) return false;
  if (!Header(g, stream, kChunkGroup, ContentSize(g, group))) return false;
  if (!Object2DBaseStreamWrite(g, group, stream)) return false;
  if (!WriteWord2D(g, stream, g[group].child_count())) return false;
  GroupForAllChildren(g, group, kChildWrite, stream);
  return true;
}

bool WriteShape(Env& g, Guest<Object2D> shape, u32 stream) {
  const u32 count = ShapeEntries(g, shape);
  // A shape's marker and count come before its base chunk, while a group's count comes after it;
  // the content readers rely on this difference.
  if (!Header(g, stream, kChunkShape, ContentSize(g, shape)) || !WriteWord2D(g, stream, 1) ||
      !WriteWord2D(g, stream, count) || !Object2DBaseStreamWrite(g, shape, stream)) {
    return false;
  }
  for (u32 i = 0; i < count; ++i) {
    const ShapeEntry e = ShapeEntryAt(g, shape, i);
    const u32 fill = e.fill();
    const u32 stroke = e.stroke();
    // The word tells the reader which paints follow the path: 5 for a fill alone, 6 for a stroke
    // alone, 7 for both.
    const u32 flags = kEntryFollows | (fill ? kEntryFill : 0) | (stroke ? kEntryStroke : 0);
    if (!WriteWord2D(g, stream, flags) || !PathStreamWrite(g, {e.path()}, stream)) return false;
    if (fill && !PaintStreamWrite(g, {fill}, stream)) return false;
    if (stroke && !PaintStreamWrite(g, {stroke}, stream)) return false;
  }
  return true;
}

bool WriteHitArea(Env& g, Guest<Object2D> hit_area, u32 stream) {
  return Header(g, stream, kChunkHitArea, ContentSize(g, hit_area)) &&
         Object2DBaseStreamWrite(g, hit_area, stream) &&
         PathStreamWrite(g, g[hit_area].path(), stream);
}

bool WriteBytes(Env& g, u32 stream, u32 data, u32 size) {
  return g.Call(sym::game::StreamWrite, stream, data, size) != 0;
}

bool WriteText(Env& g, Guest<Object2D> text, u32 stream) {
  const Object2D o = g[text];
  const u32 length = StringLength(g, text);
  const u32 name_length = NameLength(g, text);
  if (!Header(g, stream, kChunkText, ContentSize(g, text)) ||
      !Object2DBaseStreamWrite(g, text, stream) || !WriteWord2D(g, stream, length)) {
    return false;
  }
  StackLocal local(g, 4);
  g.Store<f32>(local.Address(), o.size());
  // Floats are converted first and words second; the reader undoes the two steps in the opposite
  // order.
  g.Call(sym::game::MemFloatsToLittleEndian, local.Address(), 4u);
  g.Call(sym::game::MemToLittleEndian32, local.Address(), 4u);
  bool ok = WriteBytes(g, stream, local.Address(), 4);
  // The same local now serves as an empty string: with no string the length is 0 and the write
  // below takes one byte, the NUL, from here. It must not be released before that write.
  g.Store<u32>(local.Address(), 0);
  const u32 string = o.string() ? u32{o.string()} : local.Address();
  ok = ok && WriteBytes(g, stream, string, length + 1);
  local.Release();
  ok = ok && WriteWord2D(g, stream, name_length);
  if (ok && name_length) ok = WriteBytes(g, stream, FontName(g, text), name_length + 1);
  return ok && PaintStreamWrite(g, o.paint(), stream);
}

// A block of size + 1 bytes read whole and ended with a NUL; 0 when it cannot be had or
// the stream holds less.
u32 ReadTerminated(Env& g, u32 stream, u32 size) {
  // Added in 64 bits, since a length of 0xFFFFFFFF from the stream would wrap to a block of 0
  // bytes in 32; Allocate2D sees the full size and refuses it.
  const u64 bytes = u64{size} + 1;
  const u32 block = Allocate2D(g, bytes);
  if (!block) return 0;
  if (g.Call(sym::game::StreamRead, stream, block, static_cast<u32>(bytes)) != bytes) {
    Free2D(g, block);
    return 0;
  }
  // The last byte came from the stream and may be anything, so the NUL is stored and not assumed.
  g.Store<u8>(block + size, 0);
  return block;
}

// Each child takes a chunk header at least: a count the bytes left in a memory stream cannot
// hold is refused before the group makes its table and sorts it, which takes the square of
// the count.
bool ChildrenFitStream(Env& g, u32 stream, u32 count) {
  const Stream s = g[Guest<Stream>{stream}];
  // Other kinds of stream pass unchecked here. In a memory stream with 120 bytes left, a count of
  // 10 passes and 11 is refused.
  if (s.kind() != kStreamMemory || s.access() != kStreamRead) return true;
  // A position past the end counts as nothing left and does not wrap to a huge number.
  const u32 left = s.size() >= s.position() ? s.size() - s.position() : 0;
  return u64{count} * kChunkHeaderBytes <= left;
}

// Whether every child record of a compact group was read: one that was not is of no kind.
bool ChildrenRead(Env& g, const Object2D& o) {
  // In a compact group the children are whole records side by side in one array, so child k lies
  // at k times the record size.
  const u32 table = g[Guest<GrowArray>{u32{o.children()}}].data();
  for (u32 k = 0; k < o.child_count(); ++k) {
    const u32 kind = g[Guest<Object2D>{table + k * Object2D::kSize}].kind();
    if (kind < kObjectGroup || kind > kObjectText) return false;
  }
  return true;
}

// A group whose children did not all read gives back the children that did, its children
// table and its draw list: the group's release would stop at the first child of no kind and
// keep the rest.
void DropChildren(Env& g, const Object2D& o) {
  const u32 table = g[Guest<GrowArray>{u32{o.children()}}].data();
  for (u32 k = 0; k < o.child_count(); ++k) {
    const Guest<Object2D> child{table + k * Object2D::kSize};
    const u32 kind = g[child].kind();
    if (kind >= kObjectGroup && kind <= kObjectText) Object2DRelease(g, child);
  }
  if (o.draw_list()) g.Call(sym::game::GrowArrayDestroy, u32{o.draw_list()});
  g.Call(sym::game::GrowArrayDestroy, u32{o.children()});
  // The fields are cleared because the caller still releases the group, and that must not find the
  // arrays destroyed here.
  o.draw_list() = 0;
  o.children() = 0;
  o.child_count() = 0;
}

}  // namespace

u32 Object2DStreamSize(Env& g, Guest<Object2D> object) {
  return ContentSize(g, object);
}

// Returns the object itself on success and null for a kind it does not know, in which case nothing
// is written.
Guest<Object2D> Object2DStreamWrite(Env& g, Guest<Object2D> object, u32 stream) {
  bool ok = false;
  switch (u32{g[object].kind()}) {
    case kObjectGroup:
      ok = WriteGroup(g, object, stream);
      break;
    case kObjectShape:
      ok = WriteShape(g, object, stream);
      break;
    case kObjectHitArea:
      ok = WriteHitArea(g, object, stream);
      break;
    case kObjectText:
      ok = WriteText(g, object, stream);
      break;
    default:
      break;
  }
  return ok ? object : Guest<Object2D>{};
}

Guest<Object2D> Object2DStreamRead(Env& g, Guest<Object2D> record, u32 stream) {
  StackLocal local(g, ChunkInfo::kSize);
  const bool found = g.Call(sym::game::StreamReadChunkInfo, stream, local.Address()) != 0;
  // The type is copied out before the local is released, and is used only if a chunk header was
  // found.
  const u32 type = g[Guest<ChunkInfo>{local.Address()}].type();
  local.Release();
  if (!found) return {};
  switch (type) {
    case kChunkGroup:
      // Initialising first clears the kind's part of the record and sets its kind, so that after a
      // failed read the caller can release whatever was made. Flags are not stored in the stream
      // and start from the defaults given here.
      Object2DInit(g, record, kObjectGroup);
      return GroupStreamReadContent(g, record, stream);
    case kChunkShape:
      Object2DInit(g, record, kObjectShape);
      return ShapeStreamReadContent(g, record, stream);
    case kChunkHitArea:
      Object2DInit(g, record, kObjectHitArea);
      return HitAreaStreamReadContent(g, record, stream);
    case kChunkText:
      Object2DInit(g, record, kObjectText);
      return TextObjectStreamReadContent(g, record, stream);
    // A base chunk met on its own gives the record back as it was, without a kind being set.
    case kChunkObjectBase:
      return record;
    default:
      return {};
  }
}

u32 Object2DBaseStreamSize(Env&, Guest<Object2D>) {
  return kBaseChunkBytes - 12;
}

Guest<Object2D> Object2DBaseStreamWrite(Env& g, Guest<Object2D> object, u32 stream) {
  if (!Header(g, stream, kChunkObjectBase, kBaseChunkBytes - 12)) return {};
  const Object2D o = g[object];
  StackLocal local(g, kBaseRecordSize);
  const BaseRecord r = g[Guest<BaseRecord>{local.Address()}];
  r.marker() = 1;
  r.kind() = u32{o.kind()};
  r.order() = s32{o.order()};
  for (u32 i = 0; i < 4; ++i) {
    g.Store<f32>(r.Floats() + 4 * i, o.multiply()[i]);
    g.Store<f32>(r.Floats() + 16 + 4 * i, o.offset()[i]);
  }
  // Just the 32 bytes of floats go through the float conversion; the word conversion then covers
  // the whole record, floats included.
  g.Call(sym::game::MemFloatsToLittleEndian, r.Floats(), 32u);
  g.Call(sym::game::MemToLittleEndian32, local.Address(), kBaseRecordSize);
  const bool written = WriteBytes(g, stream, local.Address(), kBaseRecordSize);
  local.Release();
  if (!written || !g.Call(sym::game::MatrixStreamWrite, o.local().address, stream)) return {};
  return object;
}

Guest<Object2D> Object2DBaseStreamRead(Env& g, Guest<Object2D> object, u32 stream) {
  StackLocal local(g, kBaseRecordSize);
  const BaseRecord r = g[Guest<BaseRecord>{local.Address()}];
  Guest<Object2D> result{};
  if (g.Call(sym::game::StreamRead, stream, local.Address(), kBaseRecordSize) == kBaseRecordSize) {
    g.Call(sym::game::MemFromLittleEndian32, local.Address(), kBaseRecordSize);
    g.Call(sym::game::MemFloatsFromLittleEndian, r.Floats(), 32u);
    // The object is not touched until the record has been read whole and the matrix chunk found,
    // so a stream that ends before that leaves its fields as they were.
    if (Find(g, stream, kChunkMatrix)) {
      const Object2D o = g[object];
      g.Call(sym::game::ReadMatrixChunk, stream, o.local().address);
      o.kind() = u32{r.kind()};
      o.order() = s32{r.order()};
      for (u32 i = 0; i < 4; ++i) {
        o.multiply()[i] = g.Load<f32>(r.Floats() + 4 * i);
        o.offset()[i] = g.Load<f32>(r.Floats() + 16 + 4 * i);
      }
      result = object;
    }
  }
  local.Release();
  return result;
}

Guest<Object2D> GroupStreamReadContent(Env& g, Guest<Object2D> group, u32 stream) {
  if (!FindBase(g, group, stream)) return {};
  u32 count = 0;
  if (!ReadWord2D(g, stream, count)) return {};
  // At 272 bytes a child, the largest count that passes is 7,895,160. The count comes from the
  // stream, so this is settled before any table is made.
  if (u64{count} * Object2D::kSize > kLargestBlock2D) return {};
  if (!ChildrenFitStream(g, stream, count)) return {};
  if (!GroupInitChildren(g, group, count)) return {};
  // Closing comes before the children are read, so that they are read straight into the compact
  // table and their addresses hold for the draw list below.
  GroupClose(g, group);
  const Object2D o = g[group];
  if (o.flags() & kObjectOpen) return {};
  GroupForAllChildren(g, group, kChildRead, stream);
  // The iteration's result is not used; a failed child is recognised by its record having been
  // left without a kind.
  if (!ChildrenRead(g, o)) {
    DropChildren(g, o);
    return {};
  }
  // The draw order can be settled only now that the children's order values are read. The list is
  // refilled with the children's addresses in stream order and then sorted.
  const u32 table = g[Guest<GrowArray>{u32{o.children()}}].data();
  const u32 list = o.draw_list() ? u32{g[Guest<GrowArray>{u32{o.draw_list()}}].data()} : 0;
  for (u32 i = 0; i < count; ++i) {
    g.Store<u32>(list + i * DrawOrderEntry::kSize, table + i * Object2D::kSize);
  }
  GroupSortDrawList(g, group);
  o.flags() = o.flags() & ~kObjectOpen;
  return group;
}

Guest<Object2D> ShapeStreamReadContent(Env& g, Guest<Object2D> shape, u32 stream) {
  u32 marker = 0;
  u32 count = 0;
  if (!ReadWord2D(g, stream, marker) || !ReadWord2D(g, stream, count)) return {};
  if (u64{count} * ShapeEntry::kSize > kLargestBlock2D) return {};
  const Object2D o = g[shape];
  o.entries() = g.Call(sym::game::GrowArrayCreate, ShapeEntry::kSize);
  if (!o.entries()) return {};
  if (count != 0) {
    const u32 first = g.Call(sym::game::GrowArrayAppendN, u32{o.entries()}, count);
    if (!first) return {};
    // Zeroed entries have no path, fill or stroke. If the read fails half way, the release of the
    // shape then meets zeros in the part not yet filled.
    for (u32 i = 0; i < count * ShapeEntry::kSize; i += 4) g.Store<u32>(first + i, 0);
  }
  if (!FindBase(g, shape, stream)) return {};
  for (u32 i = 0; i < count; ++i) {
    const ShapeEntry e = ShapeEntryAt(g, shape, i);
    u32 flags = 0;
    if (!ReadWord2D(g, stream, flags) || !Find(g, stream, kChunkPath)) return {};
    e.path() = g.Call(sym::game::PathCreate);
    if (!e.path()) return {};
    g.Call(sym::game::PathMakeCompact, u32{e.path()});
    PathStreamRead(g, {e.path()}, stream);
    // Fill before stroke, as WriteShape puts them. Each paint is stored in its entry before its
    // content is read, so a later failure leaves it where the shape's release can reach it.
    for (const u32 bit : {kEntryFill, kEntryStroke}) {
      if (!(flags & bit)) continue;
      if (!Find(g, stream, kChunkPaint)) return {};
      const u32 paint = g.Call(sym::game::PaintCreate);
      if (!paint) return {};
      (bit == kEntryFill ? e.fill() : e.stroke()) = paint;
      PaintStreamReadInto(g, {paint}, stream);
    }
  }
  return shape;
}

Guest<Object2D> HitAreaStreamReadContent(Env& g, Guest<Object2D> hit_area, u32 stream) {
  if (!FindBase(g, hit_area, stream)) return {};
  const Object2D o = g[hit_area];
  // The path is stored in the object at once, so that it can be released from there if finding or
  // reading its chunk fails.
  o.path() = Guest<Path>{g.Call(sym::game::PathCreate)};
  if (!o.path().Get() || !Find(g, stream, kChunkPath)) return {};
  return PathStreamRead(g, o.path(), stream) ? hit_area : Guest<Object2D>{};
}

Guest<Object2D> TextObjectStreamReadContent(Env& g, Guest<Object2D> text, u32 stream) {
  if (!FindBase(g, text, stream)) return {};
  u32 length = 0;
  u32 size_word = 0;
  if (!ReadWord2D(g, stream, length)) return {};
  {
    StackLocal local(g, 4);
    const bool whole = g.Call(sym::game::StreamRead, stream, local.Address(), 4u) == 4;
    g.Call(sym::game::MemFromLittleEndian32, local.Address(), 4u);
    g.Call(sym::game::MemFloatsFromLittleEndian, local.Address(), 4u);
    // The size is carried as raw bits until the text has been initialised, because the local is
    // released here on both outcomes.
    size_word = g.Load<u32>(local.Address());
    local.Release();
    if (!whole) return {};
  }
  const u32 string = ReadTerminated(g, stream, length);
  if (!string) return {};
  u32 name_length = 0;
  u32 name = 0;
  bool ok = ReadWord2D(g, stream, name_length);
  if (ok && name_length != 0) {
    name = ReadTerminated(g, stream, name_length);
    ok = name != 0;
  }
  if (ok) {
    TextObjectInit(g, text, string, name);
    // Set after TextObjectInit, which is not given the size, so nothing that call stores can
    // replace the value from the stream.
    g[text].size() = std::bit_cast<f32>(size_word);
    ok = Find(g, stream, kChunkPaint);
    if (ok) PaintStreamReadInto(g, g[text].paint(), stream);
  }
  // Both blocks are temporary and go back whether or not the read succeeded; the text must not
  // refer to them after TextObjectInit returns.
  Free2D(g, string);
  if (name) Free2D(g, name);
  return ok ? text : Guest<Object2D>{};
}

Guest<Object2D> GroupStreamRead(Env& g, u32 stream) {
  const Guest<Object2D> group = Object2DAllocRecord(g);
  if (!group) return {};
  // The stream must already be past the group's own chunk header, as the content reader begins by
  // looking for the base chunk.
  Object2DInit(g, group, kObjectGroup);
  if (GroupStreamReadContent(g, group, stream)) return group;
  GroupRelease(g, group);
  Object2DFreeRecord(g, group);
  return {};
}

Guest<Object2D> ShapeStreamRead(Env& g, u32 stream) {
  const Guest<Object2D> shape = Object2DAllocRecord(g);
  if (!shape) return {};
  Object2DInit(g, shape, kObjectShape);
  if (ShapeStreamReadContent(g, shape, stream)) return shape;
  ShapeRelease(g, shape);
  Object2DFreeRecord(g, shape);
  return {};
}

Guest<Object2D> HitAreaStreamRead(Env& g, u32 stream) {
  const Guest<Object2D> hit_area = Object2DAllocRecord(g);
  if (!hit_area) return {};
  Object2DInit(g, hit_area, kObjectHitArea);
  if (HitAreaStreamReadContent(g, hit_area, stream)) return hit_area;
  g.Call(sym::game::PathDestroy, g[hit_area].path().Get().address);
  Object2DFreeRecord(g, hit_area);
  return {};
}

Guest<Object2D> TextObjectStreamRead(Env& g, u32 stream) {
  const Guest<Object2D> text = Object2DAllocRecord(g);
  if (!text) return {};
  Object2DInit(g, text, kObjectText);
  if (TextObjectStreamReadContent(g, text, stream)) return text;
  // Destroying the text stands in for the release and free pair used for groups and shapes, so no
  // Object2DFreeRecord follows.
  TextObjectDestroy(g, text);
  return {};
}

Guest<Object2D> Object2DCopy(Env& g, Guest<Object2D> dst, Guest<Object2D> src) {
  StackLocal local(g, StreamMemory::kSize);
  const StreamMemory memory = g[Guest<StreamMemory>{local.Address()}];
  memory.buffer() = 0;
  memory.size() = 0;
  Guest<Object2D> result{};
  u32 stream =
      g.Call(sym::game::StreamOpen, u32{kStreamMemory}, u32{kStreamWrite}, local.Address());
  if (stream) {
    const bool written = Object2DStreamWrite(g, src, stream) != Guest<Object2D>{};
    // The write stream is closed even after a failed write, as closing hands its buffer back
    // through the local, and the buffer is freed below.
    g.Call(sym::game::StreamClose, stream, local.Address());
    if (written) {
      // The old content of dst goes only once src is completely in the buffer: a failed write
      // leaves dst intact, and src is not needed any more.
      Object2DRelease(g, dst);
      stream = g.Call(sym::game::StreamOpen, u32{kStreamMemory}, u32{kStreamRead}, local.Address());
      if (stream) {
        result = Object2DStreamRead(g, dst, stream);
        g.Call(sym::game::StreamClose, stream, 0u);
      }
    }
    if (memory.buffer()) Free2D(g, memory.buffer());
  }
  local.Release();
  return result;
}

u32 GroupChildStreamWrite(Env& g, Guest<Object2D> child, Guest<Object2D>, u32 stream) {
  return Object2DStreamWrite(g, child, stream).address;
}

u32 GroupChildStreamRead(Env& g, Guest<Object2D> child, Guest<Object2D>, u32 stream) {
  const Guest<Object2D> read = Object2DStreamRead(g, child, stream);
  if (!read) {
    // What the failed read made goes back and the record is left of no kind, as the group
    // made it, so that the group's read sees the failure.
    const u32 kind = g[child].kind();
    if (kind >= kObjectGroup && kind <= kObjectText) Object2DRelease(g, child);
    // Clearing all 272 bytes also removes the kind, which is what ChildrenRead tests and what
    // makes DropChildren pass over this record.
    for (u32 i = 0; i < Object2D::kSize; i += 4) g.Store<u32>(child.address + i, 0);
  }
  return read.address;
}

u32 GroupChildStreamSize(Env& g, Guest<Object2D> child, Guest<Object2D>, u32 sum) {
  // ContentSize leaves out an object's own header, so the child's 12 bytes are added here. A group
  // holding one empty group comes to 136 + 12 + 136 = 284.
  g.Store<u32>(sum, g.Load<u32>(sum) + 12 + Object2DStreamSize(g, child));
  return child.address;
}

namespace {

// The three child callbacks are listed along with the public functions because group iteration
// reaches them through their guest addresses.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::Object2DStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::Object2DStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::Object2DStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::Object2DBaseStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::Object2DBaseStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::Object2DBaseStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::GroupStreamReadContent),
    QV_SYMBOL_ROW(Cdecl, game::ShapeStreamReadContent),
    QV_SYMBOL_ROW(Cdecl, game::HitAreaStreamReadContent),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectStreamReadContent),
    QV_SYMBOL_ROW(Cdecl, game::GroupStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::ShapeStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::HitAreaStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::Object2DCopy),
    QV_SYMBOL_ROW(Cdecl, game::GroupChildStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::GroupChildStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::GroupChildStreamSize),
};

}  // namespace
}  // namespace qv::game
