/*
 * Builds, copies, compares, reads, writes and measures clip records that live in guest memory.
 * Constructors and the clone run inside guest exception frames whose handlers undo what was built
 * so far. A read takes a fixed-size record, clears the target, then loads the animation chunk that
 * follows or borrows the animation of a loaded clip, and tells the finishing call whether a file
 * is still needed. The two animation words are the shared state: loading fills them, the length
 * picks its branch by them, and the writer also wants the kind to agree.
 */
#include "game/objects/clip_resource.h"

#include <cxxabi.h>

#include "engine/core/string_functions.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_records.h"
#include "game/objects/table_construction.h"
#include "game/records/world_root.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kNameLength = 32;
// Bit 0 of a delete's flags: 1 destroys and frees, 0 or 2 only destroys.
constexpr u32 kFree = 1;
constexpr u32 kForce = 1;
constexpr u32 kHierarchyChunk = 27;
constexpr u32 kKeyTableChunk = 30;
// The level data versions whose clip records carry their animations in the stream.
constexpr u32 kEmbeddedFirst = 0x1000;
// Both ends count: 0x1009 is inside, 0x100A and 0 are outside.
constexpr u32 kEmbeddedLast = 0x1009;
// The constructors' frame states.
constexpr u32 kNothingBuilt = 0xFFFFFFFF;
constexpr u32 kBaseBuilt = 0;

// Builds the base and the class's table, then `finish`, inside the constructors' frame.
template <class Finish>
u32 Construct(Env& g, Guest<Resource> self, Finish finish) {
  // The frame opens with nothing built, so an exception inside the base's initialiser destroys
  // nothing. The state moves on only once the base exists.
  ExceptionFrame frame(g, sym::game::ClipResourceInitUnwind.address, self.address, kNothingBuilt);
  g.Call(sym::game::ElementBaseInit, self.address);
  frame.SetState(kBaseBuilt);
  g[self].vtable() = kResourceVtable.address;
  finish();
  frame.SetState(kNothingBuilt);
  return self.address;
}

// The kind is not asked, since a failed load can leave an old kind beside two zero words.
bool HasAnimation(const Resource& r) {
  return r.kind2_object() != 0 || r.kind16_object() != 0;
}

bool Matches(Env& g, u32 name, u32 pattern) {
  return g.Call(EngineStrings(g).find_text(), name, pattern) != 0;
}

// Drops the animations before another is read; false when they could not be released.
bool ReleaseHeld(Env& g, Guest<Resource> self) {
  // A clip that holds nothing is not unloaded at all.
  if (!HasAnimation(g[self])) return true;
  return g.Call(sym::game::ResourceUnload, self.address, kForce) != 0;
}

// 0 stands both for a missing chunk and for a reader that gave nothing; callers cannot tell them
// apart.
u32 ReadChunk(Env& g, u32 stream, u32 type, GuestFn<u32(u32)> read) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  if (g.Call(sym::game::StreamFindChunk, stream, type, 0u, 0u) == 0) return 0;
  return g.Call(read, stream);
}

struct CaughtInEquals {};

}  // namespace

// Only the table word changes: animations are not released and the block stays allocated.
u32 ResourceBaseDestroy(Env& g, Guest<ResourceBase> self) {
  g[self].vtable() = kElementBaseVtable.address;
  return self.address;
}

// The address is returned even after the block was freed, so with bit 0 set it must not be read
// through.
u32 ResourceBaseDelete(Env& g, Guest<ResourceBase> self, u32 flags) {
  ResourceBaseDestroy(g, self);
  if ((flags & kFree) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 ResourceBaseDeleteCopy(Env& g, Guest<ResourceBase> self, u32 flags) {
  return ResourceBaseDelete(g, self, flags);
}

u32 ClipResourceInit(Env& g, Guest<Resource> self) {
  return Construct(g, self, [&] { g.Call(sym::game::ResourceClear, self.address); });
}

// No clear runs first, so a field added to the record must also be added to ClipResourceAssign, or
// the copy keeps the block's old bytes there.
u32 ClipResourceCopyInit(Env& g, Guest<Resource> self, u32 source) {
  return Construct(g, self, [&] { ClipResourceAssign(g, self, source); });
}

// The target's animation words are overwritten without a release, and its table word is left
// alone.
void ClipResourceAssign(Env& g, Guest<Resource> self, u32 source) {
  const Resource to = g[self];
  const Resource from = g[Guest<Resource>{source}];
  to.id() = u32{from.id()};
  to.kind2_object() = u32{from.kind2_object()};
  to.use_count() = u32{from.use_count()};
  to.kind16_object() = u32{from.kind16_object()};
  to.kind() = u32{from.kind()};
  to.flags() = u32{from.flags()};
  const StringFunctions strings = EngineStrings(g);
  g.Call(strings.copy_limited(), to.name().Address(), from.name().Address(), kNameLength);
  g.Call(strings.copy_limited(), to.second_name().Address(), from.second_name().Address(),
         kNameLength);
}

u32 ClipResourceClone(Env& g, Guest<Resource> self) {
  // If the copy throws, the constructor's own frame undoes the base and this one frees the block.
  return CreateInFrame(g, Resource::kSize, sym::game::ClipResourceCloneUnwind.address,
                       [&](u32 block) {
                         ClipResourceCopyInit(g, Guest<Resource>{block}, self.address);
                         return block;
                       });
}

u32 ClipResourceEquals(Env& g, Guest<Resource> self, u32 other) {
  // Kept because an exception can leave nested guest frames without restoring the register; the
  // last catch puts it back.
  const u32 ebp = g.ctx.ebp;
  // The try block's catch is the one of the object class's equality: any exception gives 0.
  ExceptionFrame frame(g, sym::game::ObjectSameAsCatch.address, self.address, 0);
  try {
    if (g.Call(sym::game::CrtSameDynamicType, self.address, other) == 0) return 0;
    // Identity is settled before the cast, which may throw; a throw there ends as the answer 0.
    if (other == self.address) return 1;
    return ClipResourceFieldsEqual(g, self, g.Call(sym::game::CheckOrThrow, other));
  } catch (const X86Resume&) {
    // Passed on, as the catch-all below would turn it into an ordinary 0.
    throw;
  } catch (const abi::__forced_unwind&) {
    // The C++ runtime's forced unwinding, as in thread cancellation, must be rethrown; swallowing
    // it ends the process.
    throw;
  } catch (...) {
    g.ctx.ebp = ebp;
    return 0;
  }
}

u32 ClipResourceFieldsEqual(Env& g, Guest<Resource> self, u32 other) {
  const Resource a = g[self];
  const Resource b = g[Guest<Resource>{other}];
  // The flags are left out, so a clip that borrows its animation can still equal the one that owns
  // it. The use count does take part.
  if (a.id() != b.id() || a.kind2_object() != b.kind2_object() || a.use_count() != b.use_count() ||
      a.kind16_object() != b.kind16_object() || a.kind() != b.kind()) {
    return 0;
  }
  const auto compare = EngineStrings(g).compare();
  if (g.Call(compare, a.name().Address(), b.name().Address()) != 0) return 0;
  return g.Call(compare, a.second_name().Address(), b.second_name().Address()) == 0 ? 1 : 0;
}

bool LevelEmbedsEveryClipAnimation(Env& g) {
  const u32 root = CurrentWorldRoot(g).address;
  // Without a world root the version is 0, which lies outside the range.
  const u32 version = root != 0 ? u32{g[Guest<WorldRoot>{root}].level_version()} : 0;
  return version >= kEmbeddedFirst && version <= kEmbeddedLast;
}

u32 ClipResourceRead(Env& g, Guest<Resource> self, u32 stream, u32 use_embedded, u32 table,
                     u32 directory) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  GuestFrame frame(g, self.address, ResourceStreamRecord::kSize);
  const u32 record = frame.Local(4 + ResourceStreamRecord::kSize, ResourceStreamRecord::kSize);
  // A short record fails here, before the clear, so the clip keeps its old content.
  if (g.Call(sym::game::StreamRead, stream, record, ResourceStreamRecord::kSize) !=
      ResourceStreamRecord::kSize) {
    return 0;
  }
  ClipRecordFixByteOrder(g, record);
  g.Call(sym::game::ResourceClear, self.address);
  // The name is read from the frame's record, because the clip itself has just been cleared; the
  // address is good only until this function returns.
  const u32 file_name = g[Guest<ResourceStreamRecord>{record}].name().Address();
  u32 from_file = 1;
  if (LevelEmbedsEveryClipAnimation(g)) {
    // The animation is read even when unwanted, because it lies in the stream before whatever
    // follows; it is then dropped and from_file stays 1. When it is wanted, a failed load fails
    // the whole read.
    const u32 read = ClipResourceLoadAnimation(g, self, stream, file_name);
    if (use_embedded == 0) {
      g.Call(sym::game::ResourceUnload, self.address, kForce);
    } else {
      if (read == 0) return 0;
      from_file = 0;
    }
  } else {
    // A loaded clip of the same file means nothing is read from the stream here; its animation is
    // shared if wanted, otherwise from_file stays 1.
    const u32 found = ObjectTableFindClipByFileName(g, Guest<ObjectTable>{table}, file_name, 0);
    if (found != 0) {
      if (use_embedded != 0) {
        g.Call(sym::game::ResourceShareFrom, self.address, found);
        from_file = 0;
      }
    } else {
      const u32 read = ClipResourceLoadAnimation(g, self, stream, file_name);
      from_file = read == 0 ? 1 : 0;
      // Dropping the animation puts from_file back to 1 even though the load may just have set it
      // to 0.
      if (use_embedded == 0) {
        g.Call(sym::game::ResourceUnload, self.address, kForce);
        from_file = 1;
      } else if (!HasAnimation(g[self])) {
        return 0;
      }
    }
  }
  return g.Call(sym::game::ResourceRead, self.address, record, from_file, directory) != 0 ? 1 : 0;
}

u32 ClipRecordFixByteOrder(Env& g, u32 record) {
  GuestAssert(g, record != 0, 0, 0, 0, 0);
  // Only the id is a number to convert; the names are plain bytes. The record is changed in place,
  // so this must run once per record.
  g.Call(sym::game::MemFromLittleEndian32, g[Guest<ResourceStreamRecord>{record}].id().Address(),
         4u);
  return record;
}

u32 ClipResourceLoadAnimation(Env& g, Guest<Resource> self, u32 stream, u32 file_name) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  // The release comes before the name is matched, so a name of no pattern still loses the
  // animations held before.
  if (!ReleaseHeld(g, self)) return 0;
  const Resource r = g[self];
  u32 animation = 0;
  u32 kind = 0;
  if (Matches(g, file_name, kKind2TextA) || Matches(g, file_name, kKind2TextB)) {
    animation = ReadHierarchyAnimation(g, stream);
    // Stored even when 0, while the kind is written only after a successful read.
    r.kind2_object() = animation;
    kind = kResourceKind2;
  } else if (Matches(g, file_name, kKind16TextA) || Matches(g, file_name, kKind16TextB)) {
    animation = ReadKeyTable(g, stream);
    r.kind16_object() = animation;
    kind = kResourceKind16;
  } else {
    return 0;
  }
  if (animation == 0) return 0;
  r.kind() = kind;
  return 1;
}

u32 ClipResourceLoadHierarchy(Env& g, Guest<Resource> self, u32 stream) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  if (!ReleaseHeld(g, self)) return 0;
  const Resource r = g[self];
  r.kind2_object() = ReadHierarchyAnimation(g, stream);
  if (r.kind2_object() == 0) return 0;
  r.kind() = kResourceKind2;
  return 1;
}

u32 ReadHierarchyAnimation(Env& g, u32 stream) {
  return ReadChunk(g, stream, kHierarchyChunk, sym::game::AnimationStreamRead);
}

u32 ReadKeyTable(Env& g, u32 stream) {
  return ReadChunk(g, stream, kKeyTableChunk, sym::game::DeltaAnimationStreamRead);
}

u32 ClipResourceWriteAnimation(Env& g, Guest<Resource> self, u32 stream) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  const Resource r = g[self];
  // A failed write of this kind falls through to the next test, which the kind then fails, giving
  // 0.
  if (r.kind() == kResourceKind2 && r.kind2_object() != 0 &&
      g.Call(sym::game::WriteKind2Object, u32{r.kind2_object()}, stream) != 0) {
    return 1;
  }
  if (r.kind() == kResourceKind16 && r.kind16_object() != 0) {
    return g.Call(sym::game::WriteKind16Object, u32{r.kind16_object()}, stream) != 0 ? 1 : 0;
  }
  return 0;
}

u32 KeyTableDestroy(Env& g, u32 table) {
  GuestAssert(g, table != 0, 0, 0, 0, 0);
  return g.Call(sym::game::DeltaAnimationDestroy, table);
}

f64 ClipResourceLength(Env& g, Guest<Resource> self) {
  const Resource r = g[self];
  // The hierarchy animation wins even if a key table is also set.
  if (r.kind2_object() != 0) {
    return g[Guest<HierarchyAnimation>{r.kind2_object()}].duration();
  }
  const u32 table = r.kind16_object();
  if (table == 0) return f32{g[kFloatZero]};
  // Starting from 0 means a table without keys has length 0, not the default returned above.
  f32 longest = 0.0f;
  const u32 sequences = g.Call(sym::game::DeltaAnimationGetTrackCount, table);
  for (u32 i = 0; i < sequences; ++i) {
    const u32 keys = g.Call(sym::game::DeltaAnimationGetKeyCount, table, i);
    for (u32 j = 0; j < keys; ++j) {
      // Narrowed to single precision before the comparison, so the result is a single-precision
      // value too.
      const f32 time =
          static_cast<f32>(g.Call(sym::game::DeltaAnimationGetKeyDuration, table, i, j));
      if (time > longest) longest = time;
    }
  }
  return longest;
}

void ClipResourceInitCleanup(Env& g, u32 state, u32 self) {
  // Any other state, such as kNothingBuilt, has no base to destroy.
  if (state == kBaseBuilt) ResourceBaseDestroy(g, Guest<ResourceBase>{self});
}

namespace {

// The convention must match how guest code calls the routine: those taking a self are Thiscall,
// the rest Cdecl.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ResourceBaseDestroy),
    QV_SYMBOL_ROW(Thiscall, game::ResourceBaseDelete),
    QV_SYMBOL_ROW(Thiscall, game::ResourceBaseDeleteCopy),
    QV_SYMBOL_ROW(Thiscall, game::ClipResourceInit),
    QV_SYMBOL_ROW(Thiscall, game::ClipResourceCopyInit),
    QV_SYMBOL_ROW(Thiscall, game::ClipResourceAssign),
    QV_SYMBOL_ROW(Thiscall, game::ClipResourceClone),
    QV_SYMBOL_ROW(Thiscall, game::ClipResourceEquals),
    QV_SYMBOL_ROW(Thiscall, game::ClipResourceFieldsEqual),
    QV_SYMBOL_ROW(Thiscall, game::ClipResourceRead),
    QV_SYMBOL_ROW(Cdecl, game::ClipRecordFixByteOrder),
    QV_SYMBOL_ROW(Thiscall, game::ClipResourceLoadAnimation),
    QV_SYMBOL_ROW(Thiscall, game::ClipResourceLoadHierarchy),
    QV_SYMBOL_ROW(Cdecl, game::ReadHierarchyAnimation),
    QV_SYMBOL_ROW(Cdecl, game::ReadKeyTable),
    QV_SYMBOL_ROW(Thiscall, game::ClipResourceWriteAnimation),
    QV_SYMBOL_ROW(Cdecl, game::KeyTableDestroy),
    QV_SYMBOL_ROW(Thiscall, game::ClipResourceLength),
    QV_SYMBOL_ROW(Cdecl, game::ClipResourceInitUnwind),
    QV_SYMBOL_ROW(Cdecl, game::ClipResourceCloneUnwind),
};

}  // namespace
}  // namespace qv::game
