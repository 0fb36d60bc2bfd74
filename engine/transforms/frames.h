#pragma once
// The frame hierarchy: frames with a modelling matrix relative to their parent and a lazily
// derived world matrix, their parent, child and root links, the engine-wide list of dirty
// hierarchies, the walks, clones and the objects placed on frames; and the synchronisation
// that brings queued hierarchies' world matrices up to date and tells their objects.

#include "engine/core/image_data.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/transforms/image_data.h"
#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

struct Frame : GuestRecord<164> {
  auto kind() const { return Field<u8, 0>(); }
  auto header() const { return Field<u32, 0>(); }  // kind, subkind, flags, private flags
  auto private_flags() const { return Field<u8, 3>(); }
  auto parent() const { return Field<Guest<Frame>, 4>(); }
  Guest<ListLink> dirty_link() const { return {Address() + 8}; }
  // The modelling matrix's offset, for callers that hold the frame as an address.
  static constexpr u32 kModelling = 16;
  Guest<Matrix> modelling() const { return {Address() + kModelling}; }
  Guest<Matrix> world() const { return {Address() + 80}; }
  Guest<ListLink> objects() const { return {Address() + 144}; }
  auto first_child() const { return Field<Guest<Frame>, 152>(); }
  auto next_sibling() const { return Field<Guest<Frame>, 156>(); }
  auto root() const { return Field<Guest<Frame>, 160>(); }
};
constexpr u32 kFrameDirtyLinkOffset = 8;

// Private flag bits.
constexpr u8 kFrameHierarchyDirty = 0x01;  // on the root
constexpr u8 kFrameQueued = 0x02;          // on the root
constexpr u8 kFrameRootBits = 0x03;
constexpr u8 kFrameMatrixChanged = 0x04;
constexpr u8 kFrameObjectsPending = 0x08;
constexpr u8 kFrameChangeBits = 0x0C;
constexpr u8 kFrameStatic = 0x10;

// The header every object placed on a frame begins with; the frame's list links +8.
struct FramedObject : GuestRecord<20> {
  auto kind() const { return Field<u8, 0>(); }
  auto frame() const { return Field<Guest<Frame>, 4>(); }
  Guest<ListLink> link() const { return {Address() + 8}; }
  auto sync() const { return Field<GuestFn<u32(u32)>, 16>(); }
};
constexpr u32 kFramedObjectLinkOffset = 8;

struct FrameModule : GuestRecord<4> {
  auto pool() const { return Field<Guest<FixedPool>, 0>(); }
};
constexpr u32 kFramePlugin = 0x403;
constexpr u32 kFramesPerBlock = 50;
constexpr s32 kFrameAlignment = 16;

// Links an entry at the head of a list.
void ListInsertHead(const Env& g, Guest<ListLink> head, Guest<ListLink> link);

// (element, data) -> NULL to stop the walk.
using FrameCallback = GuestFn<u32(u32, u32)>;

u32 FrameModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 FrameModuleClose(Env& g, u32 globals, u32 offset, u32 size);
Guest<Frame> FrameCreate(Env& g);
u32 FrameInit(Env& g, Guest<Frame> frame);
u32 FrameInitStatic(Env& g, Guest<Frame> frame);
u32 FrameDestroy(Env& g, Guest<Frame> frame);
u32 FrameDeinitStatic(Env& g, Guest<Frame> frame);
void FrameDeinit(Env& g, Guest<Frame> frame);
void FrameRelease(Env& g, Guest<Frame> frame);
void FrameFree(Env& g, Guest<Frame> frame);
u32 FrameDestroyHierarchy(Env& g, Guest<Frame> frame);
Guest<Frame> FrameAddChild(Env& g, Guest<Frame> parent, Guest<Frame> child);
Guest<Frame> FrameRemoveChild(Env& g, Guest<Frame> frame);
Guest<Frame> FrameSetRoot(Env& g, Guest<Frame> frame, Guest<Frame> root);
Guest<Frame> FrameUpdateRoot(Env& g, Guest<Frame> frame);
Guest<Frame> FrameGetRoot(Env& g, Guest<Frame> frame);
u32 FrameIsDirty(Env& g, Guest<Frame> frame);
Guest<Frame> FrameMarkDirty(Env& g, Guest<Frame> frame);
Guest<Matrix> FrameGetWorldMatrix(Env& g, Guest<Frame> frame);
Guest<Frame> FrameTranslate(Env& g, Guest<Frame> frame, Guest<Vec3> v, u32 op);
Guest<Frame> FrameScale(Env& g, Guest<Frame> frame, Guest<Vec3> v, u32 op);
Guest<Frame> FrameRotate(Env& g, Guest<Frame> frame, Guest<Vec3> axis, f32 degrees, u32 op);
Guest<Frame> FrameTransform(Env& g, Guest<Frame> frame, Guest<Matrix> m, u32 op);
Guest<Frame> FrameOrthoNormalize(Env& g, Guest<Frame> frame);
Guest<Frame> FrameSetIdentity(Env& g, Guest<Frame> frame);
Guest<Frame> FrameForAllChildren(Env& g, Guest<Frame> frame, FrameCallback callback, u32 data);
Guest<Frame> FrameForAllObjects(Env& g, Guest<Frame> frame, FrameCallback callback, u32 data);
u32 FrameCountHierarchy(Env& g, Guest<Frame> frame);
Guest<Frame> FrameCloneHierarchy(Env& g, Guest<Frame> frame);
Guest<Frame> FrameCloneHierarchyMapped(Env& g, Guest<Frame> frame);
u32 ObjectSetFrame(Env& g, Guest<FramedObject> object, Guest<Frame> frame);
void ObjectUnlinkFromFrame(Env& g, Guest<FramedObject> object);
s32 FrameRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                        PluginConstructor destructor, PluginCopyFn copy);
s32 FrameGetPluginOffset(Env& g, u32 id);
u32 FrameSetStaticPluginSize(Env& g, s32 size);
u32 FrameStubTrue();

u32 FramesSyncAllDirty(Env& g);
void FrameSyncDirtyHierarchy(Env& g, Guest<Frame> root);
void FrameSyncRoot(Env& g, Guest<Frame> root);
void FrameSyncChildren(Env& g, Guest<Frame> first, u32 inherited);
void FrameSyncChildObjects(Env& g, Guest<Frame> first);
void FrameSyncChildMatrices(Env& g, Guest<Frame> first, u32 inherited);
u32 FrameObjectSync(Env& g, Guest<FramedObject> object, u32 data);
u32 PathIsAbsolute(Env& g, u32 path);
u32 TimeText(Env& g, u32 buffer, u32 size);
// Block initialisers with their argument in a register.
void Clear24ByteRecord(Env& g, u32 record);
u32 Clear64Bytes(Env& g, u32 block);

}  // namespace qv::game
