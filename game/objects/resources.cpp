/*
 * Loads, unloads, reads and writes a resource that holds one engine object, of kind 2 or kind 16,
 * and passes the object's own work to engine calls. ResourceLoad picks the kind from the path's
 * text and sets the matching object field, which ResourceUnload later destroys and clears.
 * ResourceRead and ResourceWrite move the id and the two names through a stream record, while the
 * object itself comes from a file or follows the record in the stream. Results are 1 for success
 * and 0 for failure unless a called destroyer differs.
 */
#include "game/objects/resources.h"

#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/clip_resource.h"
#include "game/objects/object_helpers.h"
#include "game/objects/object_records.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kNameLength = 32;
constexpr u32 kPathSize = 256;
constexpr u32 kStreamFile = 2;
constexpr u32 kStreamRead = 1;
constexpr u32 kKind16Chunk = 30;

bool PathHas(Env& g, u32 path, u32 text) {
  return GuestStrstr(g, path, text) != 0;
}

}  // namespace

u32 ResourceLoad(Env& g, Guest<Resource> self, u32 name, u32 path) {
  if (name == 0) return 0;
  const Resource r = g[self];
  if (r.kind2_object() != 0 || r.kind16_object() != 0) {
    // An object still in use makes the unload refuse, and the load then stops before touching any
    // field.
    if (ResourceUnload(g, self, 0) == 0) return 0;
  }
  u32 kind = 0;
  u32 object = 0;
  // The kind-2 texts are tried first, so a path that holds texts of both kinds is taken as kind 2.
  if (PathHas(g, path, kKind2TextA) || PathHas(g, path, kKind2TextB)) {
    kind = kResourceKind2;
    object = g.Call(sym::game::LoadHierarchyAnimationByName, path);
    r.kind2_object() = object;
  } else if (PathHas(g, path, kKind16TextA) || PathHas(g, path, kKind16TextB)) {
    kind = kResourceKind16;
    object = ReadKind16File(g, path);
    r.kind16_object() = object;
  } else {
    return 0;
  }
  // The kind and name change only once there is an object, so a failed read leaves both as they
  // were.
  if (object == 0) return 0;
  r.kind() = kind;
  GuestStrncpy(g, r.name().Address(), name, kNameLength);
  return 1;
}

// The order of the tests matters: holding nothing succeeds and resets the use count, a nonzero
// count refuses, and a borrowed object succeeds without being destroyed or cleared.
u32 ResourceUnload(Env& g, Guest<Resource> self, u32 /*unused*/) {
  const Resource r = g[self];
  if (r.kind2_object() == 0 && r.kind16_object() == 0) {
    r.use_count() = 0;
    return 1;
  }
  if (r.use_count() != 0) return 0;
  if ((r.flags() & kResourceBorrowed) != 0) return 1;
  if (r.kind() == kResourceKind2 && r.kind2_object() != 0) {
    // The fields are cleared only after the destroyer succeeds, so on failure the resource still
    // holds its object.
    if (DestroyKind2(g, r.kind2_object()) == 0) return 0;
    ResourceClear(g, self);
    return 1;
  }
  if (r.kind() == kResourceKind16 && r.kind16_object() != 0) {
    // The kind-16 destroyer answers 0 on success.
    if (g.Call(sym::game::KeyTableDestroy, u32{r.kind16_object()}) != 0) return 0;
    ResourceClear(g, self);
    return 1;
  }
  // Reached when the recorded kind does not match the object that is held.
  return 0;
}

u32 ResourceRead(Env& g, Guest<Resource> self, u32 record, u32 load, u32 directory) {
  const Resource r = g[self];
  const ResourceStreamRecord in = g[Guest<ResourceStreamRecord>{record}];
  GuestStrncpy(g, r.name().Address(), in.name().Address(), kNameLength);
  if (load != 0) {
    // Must come before the path is built, since folder and name are joined in a fixed buffer of
    // 256 bytes.
    if (!FolderAndNameFit(g, directory, r.name().Address())) return 0;
    GuestFrame frame(g, self.address, kPathSize);
    const u32 path = frame.Local(kPathSize + 4, kPathSize);
    GuestStrcpy(g, path, kEmptyPathText);
    GuestStrncpy(g, path, directory, kPathSize);
    GuestStrncat(g, path, r.name().Address(), kNameLength);
    if (ResourceLoad(g, self, r.name().Address(), path) == 0) return 0;
  }
  // Set after the load, so a failed load leaves the id and second name unchanged, though the first
  // name is already replaced.
  r.id() = u32{in.id()};
  GuestStrncpy(g, r.second_name().Address(), in.second_name().Address(), kNameLength);
  return 1;
}

// Fills the same three fields that ResourceRead takes back.
void ResourceFillRecord(Env& g, Guest<Resource> self, u32 record) {
  const Resource r = g[self];
  const ResourceStreamRecord out = g[Guest<ResourceStreamRecord>{record}];
  out.id() = u32{r.id()};
  GuestStrncpy(g, out.name().Address(), r.name().Address(), kNameLength);
  GuestStrncpy(g, out.second_name().Address(), r.second_name().Address(), kNameLength);
}

u32 ResourceWrite(Env& g, Guest<Resource> self, u32 stream, u32 /*unused*/, u32 table) {
  {
    // The inner block ends this frame's life before the table search and the animation write.
    GuestFrame frame(g, self.address, ResourceStreamRecord::kSize);
    const u32 record = frame.Local(ResourceStreamRecord::kSize + 4, ResourceStreamRecord::kSize);
    ResourceFillRecord(g, self, record);
    if (g.Call(sym::game::StreamWrite, stream, record, ResourceStreamRecord::kSize) == 0) return 0;
  }
  // The engine object is written once per name, the later records borrowing it when read;
  // in the versions whose reader takes an animation after every record, each record has its
  // own, or the next record would be read as the animation.
  const u32 id = g[self].id();
  // The table is searched only if the level does not embed every animation; a hit means the record
  // alone is enough.
  if (!LevelEmbedsEveryClipAnimation(g) &&
      g.Call(sym::game::ObjectTableFindResourceBefore, table, id, 0) != 0) {
    return 1;
  }
  return g.Call(sym::game::ClipResourceWriteAnimation, self.address, stream);
}

// Gives 0 if the stream does not open or has no matching chunk. The stream is closed whenever it
// was opened, and the normalised path is released on either route.
u32 ReadKind16File(Env& g, u32 path) {
  GuestAssert(g, path != 0, 0, 0, 0, 0);
  const u32 normalised = g.Call(sym::game::NormalizePath, path);
  u32 object = 0;
  const u32 stream = g.Call(sym::game::StreamOpen, kStreamFile, kStreamRead, normalised);
  if (stream != 0) {
    if (g.Call(sym::game::StreamFindChunk, stream, kKind16Chunk, 0, 0) != 0) {
      object = g.Call(sym::game::DeltaAnimationStreamRead, stream);
    }
    g.Call(sym::game::StreamClose, stream, 0);
  }
  g.Call(sym::game::ReleaseIfSet, normalised);
  return object;
}

u32 DestroyKind2(Env& g, u32 object) {
  GuestAssert(g, object != 0, 0, 0, 0, 0);
  return g.Call(sym::game::AnimationDestroy, object);
}

u32 WriteKind2Object(Env& g, u32 object, u32 stream) {
  GuestAssert(g, object != 0, 0, 0, 0, 0);
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  return g.Call(sym::game::AnimationStreamWrite, object, stream);
}

u32 WriteKind16Object(Env& g, u32 object, u32 stream) {
  // The stream is checked before the object, the reverse of WriteKind2Object, so a call with both
  // zero trips a different assertion first.
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  GuestAssert(g, object != 0, 0, 0, 0, 0);
  return g.Call(sym::game::DeltaAnimationStreamWrite, object, stream);
}

u32 ResourceDestroy(Env& g, Guest<Resource> self) {
  // As in a C++ destructor, the object gets this class's table back before the base part is torn
  // down.
  g[self].vtable() = kResourceVtable.address;
  return g.Call(sym::game::ResourceBaseDestroy, self.address);
}

// Sets only the table and returns the object, as a constructor does; the other fields are left as
// they were.
u32 ElementBaseInit(Env& g, Guest<Resource> self) {
  g[self].vtable() = kElementBaseVtable.address;
  return self.address;
}

u32 ResourceDelete(Env& g, Guest<Resource> self, u32 flags) {
  ResourceDestroy(g, self);
  // Bit 0 asks for the memory to be freed too. The address is returned either way, and after a
  // free it must not be used to reach the object.
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 ResourceDeleteCopy(Env& g, Guest<Resource> self, u32 flags) {
  return ResourceDelete(g, self, flags);
}

namespace {

// Functions that take the resource as `self` are registered as Thiscall, those that work on a bare
// path or object as Cdecl.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ResourceLoad),
    QV_SYMBOL_ROW(Thiscall, game::ResourceUnload),
    QV_SYMBOL_ROW(Thiscall, game::ResourceRead),
    QV_SYMBOL_ROW(Thiscall, game::ResourceWrite),
    QV_SYMBOL_ROW(Thiscall, game::ResourceFillRecord),
    QV_SYMBOL_ROW(Cdecl, game::ReadKind16File),
    QV_SYMBOL_ROW(Cdecl, game::DestroyKind2),
    QV_SYMBOL_ROW(Cdecl, game::WriteKind2Object),
    QV_SYMBOL_ROW(Cdecl, game::WriteKind16Object),
    QV_SYMBOL_ROW(Thiscall, game::ResourceDestroy),
    QV_SYMBOL_ROW(Thiscall, game::ElementBaseInit),
    QV_SYMBOL_ROW(Thiscall, game::ResourceDelete),
    QV_SYMBOL_ROW(Thiscall, game::ResourceDeleteCopy),
};

}  // namespace
}  // namespace qv::game
