/*
 * Writes and reads the stream chunks for frame hierarchies and cameras. A hierarchy is first
 * flattened into a list in which parents come before their children; writing turns parent pointers
 * into list indices, and reading turns the indices back into links as it goes. Plugin extensions
 * follow the fixed records, one for each frame or camera, and go through the two plugin
 * registries. The readers start at the struct chunk, so the caller has already consumed the outer
 * chunk header. A failed read gives back the frames or the camera it had made.
 */
#include "engine/pipelines/frame_streams.h"

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/chunk_readers.h"
#include "engine/transforms/cameras.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

// 12 bytes of chunk header and 4 of count.
constexpr u32 kFrameRecordsHeader = 16;  // struct header and frame count
constexpr u32 kMatrixVectors = 4;

constexpr Guest<PluginRegistry> kFrames{kFrameRegistry};
constexpr Guest<PluginRegistry> kCameras{kCameraRegistry};

Guest<Frame> FrameAt(Env& g, const IntList& l, u32 i) {
  return {g.Load<u32>(l.array() + 4 * i)};
}

// A failed read gives back the frames it made (the first `made` of the array), each root
// with its hierarchy, and then the array.
void FreeFrameArray(Env& g, const IntList& l, s32 made) {
  for (s32 i = 0; i < made; ++i) {
    const Guest<Frame> frame = FrameAt(g, l, static_cast<u32>(i));
    // A child goes with its root, so destroying it here as well would free it twice. This relies
    // on the reader linking each frame to its parent as soon as it is stored.
    if (g[frame].parent().Get().address == 0) FrameDestroyHierarchy(g, frame);
  }
  g.Call(EngineMemory(g).free(), u32{l.array()});
  // The list no longer owns an array: freeing its data again must find nothing.
  l.array() = 0;
  l.count() = 0;
}

// Bits 0 and 1 survive only when the three measures of the read matrix pass (a NaN fails
// them); the identity bit never does.
void MaskReadMatrixFlags(Env& g, Guest<Matrix> m) {
  const f32 tolerance = g.Load<f32>(kFrameReadTolerance.address);
  const f32 threshold = g.Load<f32>(kFrameReadDeterminantThreshold);
  const f32 normal = MatrixNormalError(g, m);
  const f32 orthogonal = MatrixOrthogonalError(g, m);
  const f32 determinant = MatrixDeterminant(g, m);
  // Written as tests to pass, because a comparison with NaN is false; turned round into tests to
  // fail, a NaN matrix would count as sound.
  const bool sound = normal <= tolerance && orthogonal <= tolerance && determinant >= threshold;
  // The type bits 3 stay 3 for a rotation and become 0 for a scaled matrix.
  g[m].flags() = g[m].flags() & ~(sound ? kMatrixIdentity : kMatrixTypeBits);
}

// Writes one record for each frame in list order, looking up each parent's position in the same
// list. The lookup is by address, so every parent has to be in the list, and the top frame must
// have none. It returns false at the first missing parent or failed write; records before that one
// are already in the stream.
bool WriteFrameRecords(Env& g, Guest<IntList> list, Guest<Stream> stream) {
  const IntList l = g[list];
  const u32 count = static_cast<u32>(s32{l.count()});
  // One stack block holds the record and, in the 4 bytes after it, the index that IntListFind
  // fills in.
  StackLocal local(g, FrameRecord::kSize + 4);
  const FrameRecord r = g[Guest<FrameRecord>{local.Address()}];
  const Out<s32> index(g.mem, local.Address() + FrameRecord::kSize);
  bool written = true;
  for (u32 i = 0; i < count && written; ++i) {
    const Frame f = g[FrameAt(g, l, i)];
    const Guest<Matrix> m = f.modelling();
    // Only three floats of each matrix row are copied. The fourth word is not part of the vector,
    // and in row 0 it is the flag word.
    for (u32 v = 0; v < kMatrixVectors; ++v) {
      CopyGuest(g, r.vector(v).address, MatrixRow(m, v).address, Vec3::kSize);
    }
    const Guest<Frame> parent = f.parent();
    if (parent.address == 0) {
      r.parent_index() = -1;
    } else if (IntListFind(g, list, parent.address, index) != 0) {
      r.parent_index() = g.Load<s32>(index.Address());
    } else {
      written = false;  // a parent outside the list
      break;
    }
    r.matrix_flags() = u32{g[m].flags()};
    written = StreamWriteInt32s(g, stream, r.Address(), FrameRecord::kSize).address != 0;
  }
  local.Release();
  return written;
}

}  // namespace

// `cursor` is the guest address of a pointer to the next free slot, shared by the whole recursion
// so that each call goes on where the last one stopped. There is no bound check: the array must
// have been sized for every frame reached.
u32 FrameListFill(Env& g, u32 cursor, Guest<Frame> frame) {
  if (frame.address == 0) return 1;
  const u32 at = g.Load<u32>(cursor);
  g.Store<u32>(at, frame.address);
  g.Store<u32>(cursor, at + 4);
  // Siblings go before children, yet each frame is stored before its own children are visited. For
  // R{A{A1}, B}, starting at A, the order is A, B, A1, and with R in front the parent indices are
  // -1, 0, 0, 1.
  FrameListFill(g, cursor, g[frame].next_sibling());
  FrameListFill(g, cursor, g[frame].first_child());
  return 1;
}

// Builds the array completely before touching `list`, so a failed allocation returns null and
// leaves the list as it was. The array then belongs to the list, and its previous contents are
// overwritten without being freed.
Guest<IntList> FrameListFromHierarchy(Env& g, Guest<IntList> list, Guest<Frame> root) {
  const u32 count = FrameCountHierarchy(g, root);
  const u32 bytes = 4 * count;
  const u32 array = g.Call(EngineMemory(g).allocate(), bytes);
  if (array == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {bytes});
    return {};
  }
  g.Store<u32>(array, root.address);
  // From the first child: the root's own siblings are not of its hierarchy and were not
  // counted.
  StackLocal cursor(g, 4);
  g.Store<u32>(cursor.Address(), array + 4);
  FrameListFill(g, cursor.Address(), g[root].first_child());
  cursor.Release();
  const IntList l = g[list];
  l.array() = array;
  l.count() = static_cast<s32>(count);
  return list;
}

// The payload of the struct chunk: the count word and the records, so 56 + 4 = 60 for one frame.
u32 FrameListStructSize(Env& g, Guest<IntList> list) {
  return FrameRecord::kSize * static_cast<u32>(s32{g[list].count()}) + 4;
}

// The payload of the outer chunk, without that chunk's own header. One frame without plugin data
// takes 16 + 56 + 12 = 84 bytes, the 12 being its empty extension's header.
u32 FrameListStreamSize(Env& g, Guest<IntList> list) {
  const IntList l = g[list];
  const u32 count = static_cast<u32>(s32{l.count()});
  u32 size = kFrameRecordsHeader + FrameRecord::kSize * count;
  for (u32 i = 0; i < count; ++i) {
    size += ChunkHeader::kSize + PluginsStreamSize(g, kFrames, FrameAt(g, l, i).address);
  }
  return size;
}

// Chunk headers carry their sizes, so both sizes are worked out before any payload is written and
// must agree with what follows. A null return can leave a partly written chunk in the stream.
Guest<IntList> FrameListStreamWrite(Env& g, Guest<IntList> list, Guest<Stream> stream) {
  const u32 count = static_cast<u32>(s32{g[list].count()});
  if (!StreamWriteChunkHeader(g, stream, kChunkFrameList, FrameListStreamSize(g, list),
                              kEngineVersion, kEngineBuild) ||
      !StreamWriteChunkHeader(g, stream, kChunkStructure, FrameListStructSize(g, list),
                              kEngineVersion, kEngineBuild) ||
      !StreamWriteInt32s(g, stream, g[list].count().Address(), 4) ||
      !WriteFrameRecords(g, list, stream)) {
    return {};
  }
  // The extensions come after all the records, in list order, which is the order the reader
  // expects.
  for (u32 i = 0; i < count; ++i) {
    if (!PluginsWriteExtension(g, kFrames, stream, FrameAt(g, g[list], i).address)) return {};
  }
  return list;
}

// Rebuilds the frames in three stages: the count and array, then one frame for each record, then
// the extensions. If it fails before the count is known the list is untouched; after that, a
// failure leaves it with no array and a count of zero or a null array.
Guest<IntList> FrameListStreamRead(Env& g, Guest<Stream> stream, Guest<IntList> list) {
  u32 size = 0;
  u32 version = 0;
  if (!FindStructChunk(g, stream, size, version)) return {};
  const IntList l = g[list];
  StackLocal local(g, FrameRecord::kSize);
  const u32 record = local.Address();
  // The result is kept and tested only after Release, so the early return does not leave the stack
  // block behind.
  const bool counted = StreamRead(g, stream, record, 4) == 4;
  MemFromLittleEndian32(record, 4);
  const s32 count = g.Load<s32>(record);
  local.Release();
  if (!counted) return {};
  // A count from the file whose array would not fit 32 bits is refused as the allocation
  // it would overrun.
  if (count < 0 || count >= 0x40000000) {
    // 4 * 0x40000001 wraps to 4, which would give a one-entry array for over a billion frames.
    l.array() = 0;
    l.count() = 0;
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {4 * static_cast<u32>(count)});
    return {};
  }
  const u32 bytes = 4 * static_cast<u32>(count);
  l.count() = count;
  // An empty list holds no array: its owner's free of the data skips an empty list.
  l.array() = count == 0 ? 0 : g.Call(EngineMemory(g).allocate(), bytes);
  if (count != 0 && l.array() == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {bytes});
    return {};
  }
  for (s32 i = 0; i < count; ++i) {
    StackLocal read(g, FrameRecord::kSize);
    const FrameRecord r = g[Guest<FrameRecord>{read.Address()}];
    const bool whole = StreamRead(g, stream, r.Address(), FrameRecord::kSize) == FrameRecord::kSize;
    MemFromLittleEndian32(r.Address(), FrameRecord::kSize);
    // Only a frame made earlier in this read can be the parent.
    const s32 parent = r.parent_index();
    // The comparison is signed, so any negative index passes and makes a root. Record 1 may name
    // parent 0, but not itself or record 2. A short read is refused before its parent index counts
    // for anything.
    const Guest<Frame> frame = whole && parent < i ? FrameCreate(g) : Guest<Frame>{};
    if (frame.address != 0) {
      const Guest<Matrix> m = g[frame].modelling();
      for (u32 v = 0; v < kMatrixVectors; ++v) {
        MemFloatsFromLittleEndian(r.vector(v).address, Vec3::kSize);
        CopyGuest(g, MatrixRow(m, v).address, r.vector(v).address, Vec3::kSize);
      }
    }
    read.Release();
    if (frame.address == 0) {
      // Entries 0 to i - 1 are filled and linked at this point; entry i is not.
      FreeFrameArray(g, l, i);
      return {};
    }
    // Has to follow the row copy, since the measures are taken from the values just read.
    MaskReadMatrixFlags(g, g[frame].modelling());
    g.Store<u32>(l.array() + 4 * static_cast<u32>(i), frame.address);
    // Linking right away is possible because a parent's entry is always filled before its child's
    // record is read.
    if (parent >= 0) FrameAddChild(g, FrameAt(g, l, static_cast<u32>(parent)), frame);
  }
  // Extensions wait until the whole hierarchy is linked, so a frame plugin that reads its data
  // finds the frame's parent and children in place.
  for (s32 i = 0; i < count; ++i) {
    if (!PluginsReadExtension(g, kFrames, stream, FrameAt(g, l, static_cast<u32>(i)).address)) {
      // All the frames exist by now, so the full count is freed whichever extension failed.
      FreeFrameArray(g, l, count);
      return {};
    }
  }
  return list;
}

u32 CameraStreamSize(Env& g, u32 camera) {
  return PluginsStreamSize(g, kCameras, camera) + kCameraRecordChunkSize;
}

u32 CameraStreamWrite(Env& g, u32 camera, Guest<Stream> stream) {
  const Camera c = g[Guest<Camera>{camera}];
  StackLocal local(g, CameraRecord::kSize);
  const CameraRecord r = g[Guest<CameraRecord>{local.Address()}];
  // Eight bytes from window_x take in two floats, which relies on the pair being adjacent in the
  // camera; the offset below does the same.
  CopyGuest(g, r.view_window().address, c.window_x().Address(), 8);
  CopyGuest(g, r.view_offset().address, c.offset_x().Address(), 8);
  r.near_clip() = f32{c.near_clip()};
  r.far_clip() = f32{c.far_clip()};
  r.fog_distance() = f32{c.further_distance()};
  r.projection() = u32{c.projection()};
  // The chain stops at the first write that fails. The outer size counts the struct header, the
  // record and the extension, but not the outer header.
  const bool written = StreamWriteChunkHeader(g, stream, kChunkCamera, CameraStreamSize(g, camera),
                                              kEngineVersion, kEngineBuild) &&
                       StreamWriteChunkHeader(g, stream, kChunkStructure, CameraRecord::kSize,
                                              kEngineVersion, kEngineBuild) &&
                       StreamWriteInt32s(g, stream, r.Address(), CameraRecord::kSize);
  local.Release();
  if (!written || !PluginsWriteExtension(g, kCameras, stream, camera)) return 0;
  return camera;
}

// Reads the record, creates a camera, lets the plugins read their extension and then applies the
// record's values. It returns 0 when any of the steps before the setters fails; what the setters
// return is not looked at, so a refused value leaves the camera's earlier one in place.
u32 CameraStreamRead(Env& g, Guest<Stream> stream) {
  u32 size = 0;
  u32 version = 0;
  if (!FindStructChunk(g, stream, size, version)) return 0;
  StackLocal local(g, CameraRecord::kSize);
  const CameraRecord r = g[Guest<CameraRecord>{local.Address()}];
  // Fields beyond the end of a short payload read as zero: with 28 bytes, the projection is 0.
  for (u32 i = 0; i < CameraRecord::kSize; i += 4) g.Store<u32>(r.Address() + i, 0);
  // A payload longer than the record: its first 32 bytes, the rest stepped over.
  const u32 wanted = size < CameraRecord::kSize ? size : CameraRecord::kSize;
  u32 camera = 0;
  // The skip matters because the extension is read next and must start at its own header. A
  // 40-byte payload gives 32 bytes read and 8 skipped.
  if (StreamRead(g, stream, r.Address(), wanted) == wanted &&
      (size == wanted || StreamSkip(g, stream, size - wanted))) {
    MemFromLittleEndian32(r.Address(), CameraRecord::kSize);
    // Seven floats fill the record up to 0x1C; the projection after them is an integer.
    MemFloatsFromLittleEndian(r.Address(), 7 * 4);
    camera = g.Call(sym::game::CameraCreate);
  }
  if (camera != 0 && PluginsReadExtension(g, kCameras, stream, camera)) {
    // The plugins have read the camera with its defaults; the record's values come after.
    g.Call(sym::game::CameraSetViewWindow, camera, r.view_window().address);
    g.Call(sym::game::CameraSetViewOffset, camera, r.view_offset().address);
    g.Call(sym::game::CameraSetNearClip, camera, f32{r.near_clip()});
    g.Call(sym::game::CameraSetFarClip, camera, f32{r.far_clip()});
    // Stored directly, after both clip setters have run.
    g[Guest<Camera>{camera}].further_distance() = f32{r.fog_distance()};
    g.Call(sym::game::CameraSetProjection, camera, u32{r.projection()});
  } else if (camera != 0) {
    // The camera made for a record whose extensions do not read goes back.
    g.Call(sym::game::CameraDestroy, camera);
    camera = 0;
  }
  // Held until now because the window and offset setters are given addresses inside the record.
  local.Release();
  return camera;
}

// This and the three setters below differ only in the registry they pass on; the registry's result
// is returned unchanged.
s32 FrameSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                            PluginSizeFn size) {
  return PluginRegistrySetStreamFns(g, kFrames, id, read, write, size);
}

s32 FrameSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function) {
  return PluginRegistrySetPostReadFn(g, kFrames, id, function);
}

s32 CameraSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                             PluginSizeFn size) {
  return PluginRegistrySetStreamFns(g, kCameras, id, read, write, size);
}

s32 CameraSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function) {
  return PluginRegistrySetPostReadFn(g, kCameras, id, function);
}

namespace {

// FrameListStructSize alone takes its argument in a register, eax, instead of on the stack.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FrameListFromHierarchy),
    QV_SYMBOL_ROW(Cdecl, game::FrameListFill),
    QV_SYMBOL_ROW(Cdecl, game::FrameListStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::FrameListStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::FrameListStreamRead),
    QV_SYMBOL_ROW(Regcall, game::FrameListStructSize, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::CameraStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::CameraStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::CameraStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::FrameSetPluginStreamFns),
    QV_SYMBOL_ROW(Cdecl, game::FrameSetPluginPostReadFn),
    QV_SYMBOL_ROW(Cdecl, game::CameraSetPluginStreamFns),
    QV_SYMBOL_ROW(Cdecl, game::CameraSetPluginPostReadFn),
};

}  // namespace
}  // namespace qv::game
