/*
 * Sizes, writes and reads the chunked stream form of whole models and of single parts. A model
 * goes out as its counts, frame list, geometry list, parts, lights, cameras and plugin extension,
 * and the reader takes them in that same order. Members name their frames, and parts their
 * geometries, by index, so both lists must be ready before the first member is handled. A part on
 * its own runs through the same chunk code with empty lists, which puts its geometry inside its
 * own chunk. Sizes are written ahead of the data they cover, so a change to a writer needs the
 * same change in the matching size function.
 */
#include "engine/worlds/model_streams.h"

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/pipelines/chunk_readers.h"
#include "engine/pipelines/frame_streams.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kHeaderSize = ChunkHeader::kSize;
constexpr u32 kRecordSize = ModelPartStreamRecord::kSize;
// A part's struct chunk and extension header inside a model: its record's chunk (28) and
// the extension chunk's header.
constexpr u32 kPartInModelSize = kHeaderSize + kRecordSize + kHeaderSize;
// A light's or camera's index chunk (16) and its own chunk's header.
constexpr u32 kMemberOverhead = kHeaderSize + 4 + kHeaderSize;
constexpr u32 kCountsChunkSize = kHeaderSize + ModelCounts::kSize;
// The older form of the counts holds the number of parts alone; lights and cameras then count as
// zero.
constexpr u32 kOldCountsSize = 4;

// Calls fn(object) for each object of a model's list, from the head.
template <typename Fn>
void ForEachMember(const Env& g, Guest<ListLink> list, u32 offset_word, Fn fn) {
  // The list is a ring that ends at its own head, so an empty one runs no step. The next link is
  // read after fn returns, so fn must not unlink or destroy the object it is given.
  for (u32 node = g[list].next(); node != list.address; node = g[Guest<ListLink>{node}].next()) {
    fn(ModelMemberOfNode(g, node, offset_word));
  }
}

template <typename Fn>
void ForEachPart(const Env& g, const Model& m, Fn fn) {
  // Parts need no offset word, as their model link sits at a fixed place in the record. The rule
  // about not unlinking inside fn holds here too.
  for (u32 node = g[m.parts()].next(); node != m.parts().address;
       node = g[Guest<ListLink>{node}].next()) {
    fn(ModelPartOfNode(node));
  }
}

// Works in whole words, so size has to be a multiple of four: a size of 6 would zero 8 bytes.
void Clear(Env& g, u32 at, u32 size) {
  for (u32 i = 0; i < size; i += 4) g.Store<u32>(at + i, 0);
}

// Makes no range check. Callers test an index from a stream with InList first, or count within the
// list themselves.
u32 ListEntry(const Env& g, u32 array, s32 index) {
  return g.Load<u32>(array + 4 * static_cast<u32>(index));
}

// Indices come from the stream as signed words, so a negative one has to be refused too. With a
// count of 3, indices 0 to 2 pass; with an empty list none does.
bool InList(s32 index, s32 count) {
  return index >= 0 && index < count;
}

// The struct chunk a reader starts with, of a version it reads; a missing chunk and a version
// outside the range are recorded.
bool FindReadableStruct(Env& g, Guest<Stream> stream, u32& size, u32& version) {
  if (!FindStructChunk(g, stream, size, version)) {
    RaiseError(g, kWorldModule, kErrorStreamEnds);
    return false;
  }
  if (!ChunkVersionAccepted(version)) {
    RaiseError(g, kWorldModule, kErrorBadVersion);
    return false;
  }
  return true;
}

// The struct chunk of a member's frame index, then the member's own chunk.
template <typename Writer>
u32 MemberChunkWrite(Env& g, u32 object, Guest<ModelWriteContext> context, Writer write) {
  const ModelWriteContext c = g[context];
  StackLocal local(g, 4);
  const Guest<Frame> frame = g[Guest<FramedObject>{object}].frame();
  // The order carries the logic: the search fills the local word that is written two steps later,
  // and a frame missing from the list stops the chain before a byte goes out.
  const bool written =
      IntListFind(g, c.frames(), frame.address, Out<s32>(g.mem, local.Address())) != 0 &&
      WriteChunkHeader(g, c.stream(), kChunkStructure, 4) &&
      StreamWritePlain(g, c.stream(), local.Address(), 4).address != 0 &&
      write(object, c.stream()) != 0;
  local.Release();
  if (!written) {
    // The walk over the members gives ModelStreamWrite no result it uses, so this flag is how a
    // failure gets back to it.
    c.success() = 0;
    return 0;
  }
  return object;
}

// The chunk of a light or camera whose frame index the stream gives, placed on that frame
// of the list and added to the model; false when the read failed. The index is checked
// before the object is made.
template <typename Reader, typename Add>
bool ReadMember(Env& g, Guest<Stream> stream, u32 type, Guest<IntList> frames, u32 index_word,
                Reader read, Add add) {
  u32 size = 0;
  u32 version = 0;
  // Failures here answer false without recording an error; ModelStreamRead raises one when it
  // gives up the model.
  if (!FindStructChunk(g, stream, size, version)) return false;
  g.Store<u32>(index_word, 0);
  if (!StreamReadPlain(g, stream, index_word, 4)) return false;
  const s32 index = g.Load<s32>(index_word);
  const IntList l = g[frames];
  if (!InList(index, l.count())) return false;
  if (!FindChunkSized(g, stream, type, size, version)) return false;
  // Nothing after this read can fail, so an object that was made is always placed and added, and
  // no path has to destroy it.
  const u32 object = read(stream);
  if (object == 0) return false;
  ObjectSetFrame(g, Guest<FramedObject>{object}, Guest<Frame>{ListEntry(g, l.array(), index)});
  add(object);
  return true;
}

// Whether a frame after the first has no parent; then every root's hierarchy is destroyed.
bool DestroyIfManyRoots(Env& g, Guest<IntList> frames) {
  // Entry 0 is taken as the root, so the search starts at 1 and stops at the first other frame
  // without a parent. Parents of {none, first, first} give false and change nothing. After true
  // the list still holds addresses of destroyed frames, so the caller may do no more than free it.
  const IntList l = g[frames];
  const s32 count = l.count();
  bool many = false;
  for (s32 i = 1; i < count && !many; ++i) {
    many = g[Guest<Frame>{ListEntry(g, l.array(), i)}].parent().Get().address == 0;
  }
  if (!many) return false;
  for (s32 i = 0; i < count; ++i) {
    const Guest<Frame> frame{ListEntry(g, l.array(), i)};
    if (g[frame].parent().Get().address == 0) FrameDestroyHierarchy(g, frame);
  }
  return true;
}

}  // namespace

// Counts what follows the model's own chunk header, since ModelStreamWrite puts the result in that
// header as it is. Zero can serve as the failure answer because the counts chunk alone makes a
// good size larger.
u32 ModelStreamSize(Env& g, u32 model) {
  const Model m = g[Guest<Model>{model}];
  // Frame indices count in the hierarchy from the root: without one there is none.
  if (!m.frame().Get()) return 0;
  StackLocal local(g, IntList::kSize + GeometryList::kSize);
  const Guest<IntList> frames{local.Address()};
  const Guest<GeometryList> geometries{local.Address() + IntList::kSize};
  // Every return after the guest stack space is taken goes through here, so the space is given
  // back once on each path.
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  if (!FrameListFromHierarchy(g, frames, m.frame())) return finish(0);
  u32 size = kCountsChunkSize + kHeaderSize + FrameListStreamSize(g, frames);
  // The list is needed for its size alone and is freed at once, so the failure just below has
  // nothing but the stack space to give back.
  IntListFreeData(g, frames);
  if (ModelGeometryListBuild(g, model, geometries) == 0) return finish(0);
  size += kHeaderSize + GeometryListStreamSize(g, geometries);
  GeometryListFree(g, geometries);
  ForEachPart(g, m, [&](u32 part) {
    // The extra header is the part chunk's own, which kPartInModelSize leaves out. With 12-byte
    // headers and a 16-byte record, a part costs 40 + 12 = 52 bytes before its plugin data.
    size += kPartInModelSize + kHeaderSize + PluginsStreamSize(g, ModelPartRegistry(), part);
  });
  ForEachMember(g, m.lights(), kLightModelMembershipOffset,
                [&](u32 light) { size += kMemberOverhead + LightStreamSize(g, light); });
  ForEachMember(g, m.cameras(), kCameraModelMembershipOffset,
                [&](u32 camera) { size += kMemberOverhead + CameraStreamSize(g, camera); });
  size += kHeaderSize + PluginsStreamSize(g, ModelRegistry(), model);
  return finish(size);
}

// Both failures return before the list record is touched, so a caller has nothing to free after a
// 0. After success it owes a GeometryListFree, which covers the array and the references taken
// here.
u32 ModelGeometryListBuild(Env& g, u32 model, Guest<GeometryList> list) {
  const Model m = g[Guest<Model>{model}];
  bool complete = true;
  ForEachPart(g, m,
              [&](u32 part) { complete = complete && g[Guest<ModelPart>{part}].geometry() != 0; });
  // A part without a geometry would have no index in the list.
  if (!complete) return 0;
  // One slot per part is the most that can be needed, as shared geometries are entered once. A
  // model without parts gets a zero array and a zero count, which still counts as success.
  const u32 capacity = ModelCountParts(g, model);
  u32 array = 0;
  if (capacity > 0) {
    const u32 bytes = 4 * capacity;
    array = g.Call(EngineMemory(g).allocate(), bytes);
    if (array == 0) {
      RaiseError(g, kWorldModule, kErrorOutOfMemory, {bytes});
      return 0;
    }
  }
  const GeometryList l = g[list];
  l.entries() = array;
  // Must be zero before the walk, because GeometryListFind searches the list while it grows.
  l.count() = 0;
  ForEachPart(g, m, [&](u32 part) {
    const u32 geometry = g[Guest<ModelPart>{part}].geometry();
    const u32 count = static_cast<u32>(s32{l.count()});
    // Parts with geometries A, B, A give two entries, A at 0 and B at 1; the third part finds A
    // and adds nothing. The zero output address means that no index is wanted, and the capacity
    // test keeps the store below inside the array.
    if (count == capacity || GeometryListFind(g, list, geometry, Out<s32>(g.mem, 0)) != 0) return;
    GeometryAddRef(g, geometry);
    g.Store<u32>(array + 4 * count, geometry);
    l.count() = static_cast<s32>(count + 1);
  });
  return list.address;
}

u32 ModelStreamWrite(Env& g, u32 model, Guest<Stream> stream) {
  const Model m = g[Guest<Model>{model}];
  if (!m.frame().Get()) return 0;
  // Worked out before the first write because the chunk header carries it. A part without a
  // geometry also shows up here as 0, while the stream is still untouched.
  const u32 size = ModelStreamSize(g, model);
  if (size == 0) return 0;
  if (!WriteChunkHeader(g, stream, kChunkModel, size) ||
      !WriteChunkHeader(g, stream, kChunkStructure, ModelCounts::kSize)) {
    return 0;
  }
  StackLocal local(g, ModelCounts::kSize + ModelWriteContext::kSize);
  const ModelCounts counts = g[Guest<ModelCounts>{local.Address()}];
  const Guest<ModelWriteContext> context{local.Address() + ModelCounts::kSize};
  const ModelWriteContext c = g[context];
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  counts.parts() = static_cast<s32>(ModelCountParts(g, model));
  counts.lights() = static_cast<s32>(ModelCountLights(g, model));
  counts.cameras() = static_cast<s32>(ModelCountCameras(g, model));
  // Copied out before the counts are turned to little-endian in place; after that the record is
  // meant for the stream and not for comparisons.
  const s32 lights = counts.lights();
  const s32 cameras = counts.cameras();
  MemToLittleEndian32(counts.Address(), ModelCounts::kSize);
  if (!StreamWrite(g, stream, counts.Address(), ModelCounts::kSize)) return finish(0);
  if (!FrameListFromHierarchy(g, c.frames(), m.frame())) return finish(0);
  // If the geometry list cannot be built there is only the frame list to free. From the next step
  // on both lists are held, and each failure has to free both.
  if (!FrameListStreamWrite(g, c.frames(), stream) ||
      ModelGeometryListBuild(g, model, c.geometries()) == 0) {
    IntListFreeData(g, c.frames());
    return finish(0);
  }
  if (!GeometryListStreamWrite(g, c.geometries(), stream)) {
    GeometryListFree(g, c.geometries());
    IntListFreeData(g, c.frames());
    return finish(0);
  }
  c.stream() = stream;
  // Must be set before the walks, since the chunk writers only ever clear it.
  c.success() = 1;
  // The writer is passed as a guest function symbol with the context as its argument, so stream,
  // lists and flag reach it through guest memory.
  ModelForAllParts(g, model, sym::game::ModelPartChunkWrite, context.address);
  if (lights > 0 && c.success() != 0) {
    ModelForAllLights(g, model, sym::game::ModelLightChunkWrite, context.address);
  }
  if (cameras > 0 && c.success() != 0) {
    ModelForAllCameras(g, model, sym::game::ModelCameraChunkWrite, context.address);
  }
  // Indices are used by parts, lights and cameras alone, so the lists can go before the model's
  // extension is written, whichever way the walks ended.
  GeometryListFree(g, c.geometries());
  IntListFreeData(g, c.frames());
  if (c.success() == 0 || !PluginsWriteExtension(g, ModelRegistry(), stream, model)) {
    return finish(0);
  }
  return finish(model);
}

// MemberChunkWrite puts out just the index chunk, so the header of the light's own chunk has to
// come from LightStreamWrite. ModelCameraChunkWrite works the same way.
u32 ModelLightChunkWrite(Env& g, u32 light, Guest<ModelWriteContext> context) {
  return MemberChunkWrite(g, light, context, [&g](u32 object, Guest<Stream> s) {
    return LightStreamWrite(g, object, s);
  });
}

u32 ModelCameraChunkWrite(Env& g, u32 camera, Guest<ModelWriteContext> context) {
  return MemberChunkWrite(g, camera, context, [&g](u32 object, Guest<Stream> s) {
    return CameraStreamWrite(g, object, s);
  });
}

u32 ModelPartChunkWrite(Env& g, u32 part, Guest<ModelWriteContext> context) {
  const ModelWriteContext c = g[context];
  const ModelPart p = g[Guest<ModelPart>{part}];
  const Guest<Stream> stream = c.stream();
  const auto fail = [&] {
    c.success() = 0;
    return 0u;
  };
  const u32 geometry = p.geometry();
  if (geometry == 0) return fail();
  // An empty geometry list means the part stands alone, so the geometry follows the record inside
  // the chunk. Inside a model the list has at least the geometry of this part, as
  // ModelGeometryListBuild enters every one.
  const bool embedded = s32{g[c.geometries()].count()} == 0;
  const u32 ext = PluginsStreamSize(g, ModelPartRegistry(), part);
  const u32 size = embedded ? kPartInModelSize + kHeaderSize + GeometryStreamSize(g, geometry) + ext
                            : kPartInModelSize + ext;
  if (!WriteChunkHeader(g, stream, kChunkModelPart, size) ||
      !WriteChunkHeader(g, stream, kChunkStructure, kRecordSize)) {
    return fail();
  }
  StackLocal local(g, kRecordSize);
  const ModelPartStreamRecord r = g[Guest<ModelPartStreamRecord>{local.Address()}];
  // With empty lists no search fills the indices, and they go out as the zeros set here.
  Clear(g, r.Address(), kRecordSize);
  r.flags() = p.object_flags();
  bool found = true;
  // Without a frame list the part's frame is not recorded at all, and the reader, given an empty
  // list too, sets none.
  if (s32{g[c.frames()].count()} != 0) {
    found = IntListFind(g, c.frames(), p.frame().Get().address,
                        Out<s32>(g.mem, r.frame_index().Address())) != 0;
  }
  if (found && !embedded) {
    found = GeometryListFind(g, c.geometries(), geometry,
                             Out<s32>(g.mem, r.geometry_index().Address())) != 0;
  }
  MemToLittleEndian32(r.Address(), kRecordSize);
  const bool written = found && StreamWrite(g, stream, r.Address(), kRecordSize).address != 0;
  local.Release();
  if (!written) return fail();
  // Record, geometry, extension is the order in which ModelPartChunkRead looks for them.
  if (embedded && GeometryStreamWrite(g, geometry, stream) == 0) return fail();
  if (!PluginsWriteExtension(g, ModelPartRegistry(), stream, part)) return fail();
  return part;
}

// The same sum as the embedded case of ModelPartChunkWrite, where the extra header belongs to the
// geometry chunk. The part chunk's own header is not counted; 0 means that there is no geometry to
// write.
u32 ModelPartStreamSize(Env& g, u32 part) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  if (geometry == 0) return 0;
  return kPartInModelSize + kHeaderSize + GeometryStreamSize(g, geometry) +
         PluginsStreamSize(g, ModelPartRegistry(), part);
}

u32 ModelPartStreamWrite(Env& g, u32 part, Guest<Stream> stream) {
  StackLocal local(g, ModelWriteContext::kSize);
  const Guest<ModelWriteContext> context{local.Address()};
  // Zeroed lists have a count of 0, and that is what makes ModelPartChunkWrite embed the geometry
  // and skip the frame search. Nothing is allocated for them, so nothing is freed afterwards.
  Clear(g, context.address, ModelWriteContext::kSize);
  g[context].stream() = stream;
  g[context].success() = 1;
  const u32 result = ModelPartChunkWrite(g, part, context);
  local.Release();
  return result;
}

// Expects the stream just past the header of the part's chunk, where ModelStreamRead's search
// leaves it. Returns the part, or 0 with no part left behind.
u32 ModelPartChunkRead(Env& g, Guest<Stream> stream, Guest<IntList> frames,
                       Guest<GeometryList> geometries) {
  u32 size = 0;
  u32 version = 0;
  if (!FindReadableStruct(g, stream, size, version)) return 0;
  StackLocal local(g, kRecordSize);
  const ModelPartStreamRecord r = g[Guest<ModelPartStreamRecord>{local.Address()}];
  // A record shorter than the current one fills just its first fields, and the rest must read as
  // zero.
  Clear(g, r.Address(), kRecordSize);
  // A longer record than this one is read as far as it goes and stepped over.
  const u32 wanted = size < kRecordSize ? size : kRecordSize;
  // For a 16-byte record, a stored size of 24 reads 16 bytes and skips 8, while a stored size of 8
  // reads 8 and skips none. Either way the stream ends up at the next chunk.
  const bool whole = StreamRead(g, stream, r.Address(), wanted) == wanted &&
                     (size == wanted || StreamSkip(g, stream, size - wanted).address != 0);
  MemFromLittleEndian32(r.Address(), kRecordSize);
  // The fields are copied out here because the record lives in the stack space released just
  // below.
  const s32 frame_index = r.frame_index();
  const s32 geometry_index = r.geometry_index();
  const u32 flags = r.flags();
  local.Release();
  if (!whole) {
    RaiseError(g, kWorldModule, kErrorStreamEnds);
    return 0;
  }
  const u32 part = ModelPartCreate(g);
  if (part == 0) return 0;
  const auto fail = [&](u32 code) {
    ModelPartDestroy(g, part);
    RaiseError(g, kWorldModule, code);
    return 0u;
  };
  g[Guest<ModelPart>{part}].object_flags() = static_cast<u8>(flags & 0xFF);
  const IntList fl = g[frames];
  if (s32{fl.count()} > 0) {
    // The index comes from the stream, so it is checked before ListEntry uses it to address the
    // array.
    if (!InList(frame_index, fl.count())) return fail(kErrorStreamEnds);
    ModelPartSetFrame(g, part, Guest<Frame>{ListEntry(g, fl.array(), frame_index)});
  }
  const GeometryList gl = g[geometries];
  if (s32{gl.count()} > 0) {
    if (!InList(geometry_index, gl.count())) return fail(kErrorStreamEnds);
    ModelPartSetGeometry(g, part, ListEntry(g, gl.entries(), geometry_index), 0);
  } else {
    if (!FindChunkSized(g, stream, kChunkGeometry, size, version)) return fail(kErrorStreamEnds);
    if (!ChunkVersionAccepted(version)) return fail(kErrorBadVersion);
    const u32 geometry = GeometryStreamRead(g, stream);
    if (geometry == 0) return fail(kErrorStreamEnds);
    ModelPartSetGeometry(g, part, geometry, 0);
    // ModelPartSetGeometry took a reference of its own, so the one from the read is given back and
    // the part alone keeps the geometry alive.
    GeometryRelease(g, geometry);
  }
  // Cleared so that an id left from an earlier part cannot be taken for this one's. An id found
  // here after the extension was read is passed to its select function, which thus runs when all
  // the plugin data is in place.
  g.Store<u32>(kModelPartPendingSelectId, 0);
  g.Store<u32>(kModelPartPendingSelectData, 0);
  if (!PluginsReadExtension(g, ModelPartRegistry(), stream, part)) return fail(kErrorStreamEnds);
  const u32 select = g.Load<u32>(kModelPartPendingSelectId);
  if (select != 0) {
    PluginCallSelectFn(g, ModelPartRegistry(), select, part,
                       g.Load<u32>(kModelPartPendingSelectData));
  }
  return part;
}

u32 ModelPartStreamRead(Env& g, Guest<Stream> stream) {
  StackLocal local(g, IntList::kSize + GeometryList::kSize);
  // The zeroed lists tell ModelPartChunkRead that there are no frames to choose from and that the
  // geometry follows in the chunk.
  Clear(g, local.Address(), IntList::kSize + GeometryList::kSize);
  const u32 part = ModelPartChunkRead(g, stream, Guest<IntList>{local.Address()},
                                      Guest<GeometryList>{local.Address() + IntList::kSize});
  local.Release();
  return part;
}

u32 ModelStreamRead(Env& g, Guest<Stream> stream) {
  u32 size = 0;
  u32 version = 0;
  if (!FindReadableStruct(g, stream, size, version)) return 0;
  StackLocal local(g, ModelCounts::kSize + IntList::kSize + GeometryList::kSize + 4);
  const ModelCounts counts = g[Guest<ModelCounts>{local.Address()}];
  const Guest<IntList> frames{local.Address() + ModelCounts::kSize};
  const Guest<GeometryList> geometries{frames.address + IntList::kSize};
  const u32 index_word = geometries.address + GeometryList::kSize;
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  // Zero lists let a failure before either has been read go through the same clean-up, and zero
  // counts make an old stream have no lights or cameras. The index word is left out because
  // ReadMember clears it before each use.
  Clear(g, local.Address(), ModelCounts::kSize + IntList::kSize + GeometryList::kSize);
  const u32 bytes = version < kModelCountsFullVersion ? kOldCountsSize : ModelCounts::kSize;
  if (StreamRead(g, stream, counts.Address(), bytes) != bytes) {
    RaiseError(g, kWorldModule, kErrorStreamEnds);
    return finish(0);
  }
  // The whole record is converted even after a short read, as zero words stay zero in either byte
  // order.
  MemFromLittleEndian32(counts.Address(), ModelCounts::kSize);
  const u32 model = ModelCreate(g);
  if (model == 0) return finish(0);
  const Model m = g[Guest<Model>{model}];
  const auto free_lists = [&] {
    GeometryListFree(g, geometries);
    IntListFreeData(g, frames);
    Clear(g, frames.address, IntList::kSize + GeometryList::kSize);
  };
  // Lists first, then the model with whatever has been attached to it so far, then the error.
  // Usable only while the lists are still held.
  const auto fail = [&](u32 code) {
    free_lists();
    ModelDestroy(g, model);
    RaiseError(g, kWorldModule, code);
    return finish(0);
  };
  if (!FindChunkSized(g, stream, kChunkFrameList, size, version) ||
      !FrameListStreamRead(g, stream, frames)) {
    return fail(kErrorStreamEnds);
  }
  // The model holds the hierarchy from here on, so that every failure below destroys it.
  if (s32{g[frames].count()} <= 0) return fail(kErrorStreamEnds);
  // The model keeps the first frame's hierarchy alone: a list with another root is refused,
  // each root's hierarchy given back, as nothing would ever destroy it.
  if (DestroyIfManyRoots(g, frames)) return fail(kErrorStreamEnds);
  // Entry 0 is the root at this point: the count is above zero and no later frame lacks a parent.
  m.frame() = Guest<Frame>{ListEntry(g, g[frames].array(), 0)};
  if (!FindChunkSized(g, stream, kChunkGeometryList, size, version) ||
      !GeometryListStreamRead(g, stream, geometries)) {
    return fail(kErrorStreamEnds);
  }
  for (s32 i = 0; i < s32{counts.parts()}; ++i) {
    if (!FindChunkSized(g, stream, kChunkModelPart, size, version)) return fail(kErrorStreamEnds);
    const u32 part = ModelPartChunkRead(g, stream, frames, geometries);
    if (part == 0) return fail(kErrorStreamEnds);
    // Added at once, so a failure further on finds the part in the model and the clean-up needs no
    // list of loose parts.
    ModelAddPart(g, model, part);
  }
  for (s32 i = 0; i < s32{counts.lights()}; ++i) {
    if (!ReadMember(
            g, stream, kChunkLight, frames, index_word,
            [&g](Guest<Stream> s) { return LightStreamRead(g, s); },
            [&](u32 light) { ModelAddLight(g, model, light); })) {
      return fail(kErrorStreamEnds);
    }
  }
  for (s32 i = 0; i < s32{counts.cameras()}; ++i) {
    if (!ReadMember(
            g, stream, kChunkCamera, frames, index_word,
            [&g](Guest<Stream> s) { return CameraStreamRead(g, s); },
            [&](u32 camera) { ModelAddCamera(g, model, camera); })) {
      return fail(kErrorStreamEnds);
    }
  }
  // By now the parts hold their own references to the geometries and the model holds the frames,
  // so the lists are no longer needed. The failure below therefore destroys the model itself and
  // does not go through fail, which would free the lists again.
  free_lists();
  if (!PluginsReadExtension(g, ModelRegistry(), stream, model)) {
    ModelDestroy(g, model);
    RaiseError(g, kWorldModule, kErrorStreamEnds);
    return finish(0);
  }
  return finish(model);
}

u32 ModelStreamReadCounts(Env& g, Guest<Stream> stream, Guest<ModelCounts> counts,
                          Out<u32> consumed) {
  u32 size = 0;
  u32 version = 0;
  // Unlike FindReadableStruct this records no error and does not test the version against the
  // accepted range; the caller just gets 0.
  if (!FindStructChunk(g, stream, size, version)) return 0;
  const ModelCounts c = g[counts];
  const u32 bytes = version < kModelCountsFullVersion ? kOldCountsSize : ModelCounts::kSize;
  if (bytes == kOldCountsSize) {
    // The short form leaves these two words unread, and the record belongs to the caller, so they
    // would otherwise keep what it held before.
    c.lights() = 0;
    c.cameras() = 0;
  }
  if (StreamRead(g, stream, counts.address, bytes) != bytes) return 0;
  MemFromLittleEndian32(counts.address, bytes);
  // Header and data of the counts chunk together: an old chunk with 4 bytes of data gives 4 + 12 =
  // 16. It is set on success alone.
  consumed.Set(size + kHeaderSize);
  return counts.address;
}

namespace {

// Ties each function to its guest symbol with the cdecl convention. The part, light and camera
// chunk writers need their rows even though no code here calls them all directly, because
// ModelStreamWrite hands them to the member walks by symbol.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ModelStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::ModelStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::ModelStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::ModelStreamReadCounts),
    QV_SYMBOL_ROW(Cdecl, game::ModelGeometryListBuild),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartChunkWrite),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartChunkRead),
    QV_SYMBOL_ROW(Cdecl, game::ModelLightChunkWrite),
    QV_SYMBOL_ROW(Cdecl, game::ModelCameraChunkWrite),
};

}  // namespace
}  // namespace qv::game
