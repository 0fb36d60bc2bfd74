/*
 * Loads the level's library of sim bodies from a stream into a global list, and copies, clones and
 * destroys bodies. SimBodyLibraryRead turns each stored entry into a list node, with SimBodyRead
 * filling the body and SimBodyBuildModel giving it a model, and then walks the list to read
 * textures. The version word it stores first decides how ReadBody parses, so it must be in place
 * before a body is read. SimBodyDestroy tears down finished and half-made bodies alike, which
 * relies on bodies being zeroed when allocated.
 */
#include <algorithm>

#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "game/bodies/body_list.h"
#include "game/bodies/image_data.h"
#include "game/bodies/sim_body_chunk.h"
#include "game/bodies/sim_body_control.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"

namespace qv::game {
namespace {

constexpr GuestFn<u32(u32)> kModelPartDestroy{sym::game::ModelPartDestroy.slot};

constexpr u32 kBlendVersion = 0x1013;
constexpr u32 kOldSourceBlend = 5;
constexpr u32 kOldDestBlend = 8;
// Size of the scratch buffer, not a limit on the length of a name.
constexpr u32 kNameBuffer = 32;

constexpr u32 kSpinBodyId = 0x7F0000B;

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void Release(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// The fields come in stream order, not offset order: 152, 160, then the byte at 156. Libraries
// older than 0x1013 hold no blend pair, so the fixed one is filled in and nothing is read for it.
// The stored origin is dropped.
bool ReadBody(Env& g, u32 stream, const SimBody& b) {
  const u32 body = b.Address();
  if (!SimBodyReadStored(g, stream, body, 5, kUnknownLimit)) return false;
  if (!BodyStreamReadWords(g, stream, body + 152, 1)) return false;
  if (!BodyStreamReadWords(g, stream, body + 160, 1)) return false;
  if (!BodyStreamRead(g, stream, body + 156, 1)) return false;
  if (g.Load<u32>(kBodyLibraryVersion) < kBlendVersion) {
    b.src_blend() = kOldSourceBlend;
    b.dest_blend() = kOldDestBlend;
  } else if (!BodyStreamReadWords(g, stream, body + 168, 1) ||
             !BodyStreamReadWords(g, stream, body + 172, 1)) {
    return false;
  }
  b.origin_x() = 0.0f;
  b.origin_y() = 0.0f;
  b.origin_z() = 0.0f;
  return true;
}

// The name is dropped; only what fits the buffer is kept and the rest is read past.
void SkipName(Env& g, u32 stream, u32 buffer, u32 length) {
  // The terminating byte is read too, hence the + 1. A length of 40 takes one read of 32 bytes and
  // one of 9, both into the same buffer.
  for (u32 left = length + 1; left != 0;) {
    const u32 part = std::min(left, kNameBuffer);
    g.Call(sym::game::StreamRead, stream, buffer, part);
    left -= part;
  }
}

}  // namespace

// Frees everything the body owns and then the body, so the address is dead afterwards. Zero fields
// are skipped, which lets failed loads and copies end here. The world is used only when the part
// is in one, so callers whose body was never placed pass 0.
u32 SimBodyDestroy(Env& g, u32 world, Guest<SimBody> body) {
  const SimBody b = g[body];
  const u32 part = b.part();
  if (part != 0) {
    SimBodyForgetPart(g, part);
    if (g.Call(sym::game::ModelPartGetWorld, part) != 0)
      g.Call(sym::game::WorldRemoveModelPart, world, part);
    // Read now because the part is gone by the time its frame is destroyed.
    const u32 part_frame = g.Load<u32>(part + 4);
    g.Call(sym::game::ModelRemovePart, u32{b.model()}, part);
    g.Call(kModelPartDestroy, part);
    g.Call(sym::game::ModelDestroy, u32{b.model()});
    g.Call(sym::game::FrameDestroy, part_frame);
  }
  if (b.colour_table() != 0) {
    Release(g, b.colour_table());
    b.colour_table() = 0;
  }
  if (b.texture() != 0) {
    g.Call(sym::game::TextureRelease, u32{b.texture()});
    b.texture() = 0;
  }
  if (b.elements().Get().address != 0) Release(g, b.elements().Get().address);
  b.elements() = Guest<SimBodyElement>{0};
  if (b.element_matrices() != 0) Release(g, b.element_matrices());
  b.element_matrices() = 0;
  SimBodyFreeImpacts(g, body);
  Release(g, body.address);
  return 0;
}

// The node is returned, or 0 with nothing left allocated. With a head of 0 it joins no list and
// the caller alone holds it.
u32 SimBodyNodeCreate(Env& g, u32 world, u32 head, Guest<SimBody> source) {
  const u32 node = Allocate(g, SimBodyNode::kSize);
  if (node == 0) return 0;
  GuestMemset(g, node, 0, SimBodyNode::kSize);
  const u32 body = SimBodyCreate(g, world, source);
  if (body == 0) {
    Release(g, node);
    return 0;
  }
  g[Guest<SimBodyNode>{node}].body() = Guest<SimBody>{body};
  if (head != 0) g.Call(sym::game::LevelObjectListAppend, head, node);
  return node;
}

// Does nothing until the finished flag is nonzero, and clears it on starting, so a running spin is
// not restarted. The node is cloned once and then reused; if cloning fails the flag stays set and
// the next call tries again.
void SpinBodyStart(Env& g, u32 position) {
  if (g.Load<u32>(kSpinFinished) == 0) return;
  u32 node = g.Load<u32>(kSpinNode);
  if (node == 0) {
    const u32 manager = g[CurrentWorldRoot(g)].level_objects().Get().address;
    node = g.Call(sym::game::LevelObjectCloneById, manager, kSpinBodyId);
    g.Store<u32>(kSpinNode, node);
    if (node == 0) return;
  }
  const Guest<SimBodyNode> n{node};
  const Guest<SimBody> body = g[n].body();
  g[body].one_shot() = 0;
  g.Store<u32>(kSpinFinished, 0);
  GuestFrame frame(g, 0, Vec3::kSize);
  const u32 local = frame.Local(4 + Vec3::kSize, Vec3::kSize);
  // TransformThunk gets a copy, so the caller's position is not touched.
  GuestMemcpy(g, local, position, Vec3::kSize);
  TransformThunk(g, n, local);
  SimBodyZeroVectorThunk(g, n);
  SimBodyClear(g, body);
}

u32 SimBodyZeroVector(Env& g, Guest<SimBody> body) {
  const SimBody b = g[body];
  b.origin_x() = 0.0f;
  b.origin_y() = 0.0f;
  b.origin_z() = 0.0f;
  return body.address;
}

u32 SetMember106(Env& g, Guest<SimBody> body, u32 value) {
  g[body].never_cull() = value;
  return body.address;
}

void SimBodiesDestroyAll(Env& g, u32 world) {
  u32 node = g.Load<u32>(kBodyListHead);
  if (node == 0) return;
  while (node != 0) {
    const SimBodyNode n = g[Guest<SimBodyNode>{node}];
    // The link is read first, since the node is freed before the loop moves on.
    const u32 next = n.next();
    SimBodyDestroy(g, world, n.body());
    Release(g, node);
    node = next;
  }
  // Only the head is reset; kBodyListFixedCount keeps its value.
  g.Store<u32>(kBodyListHead, 0);
}

// Expects a version, a count, and then per entry a 16-bit name length, the name, an id and a body.
// A bad entry ends the whole read: entries before it stay on the list, and the texture pass is
// skipped.
void SimBodyLibraryRead(Env& g, u32 stream, u32 world) {
  if (g.Call(sym::game::StreamFindChunk, stream, g.Load<u32>(kLibraryChunkType), u32{0}, u32{0}) ==
      0)
    return;
  GuestFrame frame(g, 0, kNameBuffer + 12);
  const u32 name = frame.Local(4 + kNameBuffer + 12, kNameBuffer + 12);
  const u32 length = name + kNameBuffer;
  const u32 id = length + 4;
  const u32 count = id + 4;
  g.Call(sym::game::StreamRead, stream, kBodyLibraryVersion, u32{4});
  BodyWordsFromLittleEndian(g, kBodyLibraryVersion, 1);
  g.Call(sym::game::StreamRead, stream, count, u32{4});
  BodyWordsFromLittleEndian(g, count, 1);
  const u32 entries = g.Load<u32>(count);
  for (u32 i = 0; i < entries; ++i) {
    g.Store<u32>(length, 0);
    g.Call(sym::game::StreamRead, stream, length, u32{2});
    g.Call(sym::game::MemFromLittleEndian16, length, u32{2});
    SkipName(g, stream, name, g.Load<u16>(length));
    if (!BodyStreamRead(g, stream, id, 4)) return;
    BodyWordsFromLittleEndian(g, id, 1);
    const u32 node = Allocate(g, SimBodyNode::kSize);
    if (node == 0) return;
    GuestMemset(g, node, 0, SimBodyNode::kSize);
    // The node is linked before its body is read, so each failure below must drop it from the list
    // again.
    const u32 head = g.Load<u32>(kBodyListHead);
    if (head != 0) {
      g.Call(sym::game::LevelObjectListAppend, head, node);
    } else {
      g.Store<u32>(kBodyListHead, node);
    }
    const u32 body = SimBodyRead(g, stream);
    if (body == 0) {
      BodyListDropNode(g, node);
      return;
    }
    const SimBodyNode n = g[Guest<SimBodyNode>{node}];
    n.body() = Guest<SimBody>{body};
    if (SimBodyBuildModel(g, world, Guest<SimBody>{body}) == 0) {
      SimBodyDestroy(g, 0, Guest<SimBody>{body});
      BodyListDropNode(g, node);
      return;
    }
    // Building registered the part as translucent; a library body is taken off that register again
    // and left stopped.
    g.Call(sym::game::TranslucentPartForget, u32{g[Guest<SimBody>{body}].part()});
    SimBodyClearElementsThunk(g, Guest<SimBodyNode>{node});
    n.id() = g.Load<u32>(id);
    g.Store<u32>(kBodyListFixedCount, g.Load<u32>(kBodyListFixedCount) + 1);
  }
  const u32 low = g.Load<u32>(kTexturedLow);
  const u32 high = g.Load<u32>(kTexturedHigh);
  // Textures follow in list order, one for each node whose id is in the range, both ends included.
  // The walk covers the whole list, so nodes from an earlier load take a texture from this stream
  // too.
  for (u32 node = g.Load<u32>(kBodyListHead); node != 0;) {
    const SimBodyNode n = g[Guest<SimBodyNode>{node}];
    const Guest<SimBody> body = n.body();
    if (n.id() >= low && n.id() <= high && body.address != 0) {
      g[body].texture() = g.Call(sym::game::TextureChunkRead, stream);
      SimBodyApplyTexture(g, body);
    }
    node = n.next();
  }
}

u32 SimBodyLibraryLoadFile(Env& g, u32 path, u32 world) {
  const u32 stream = g.Call(sym::game::StreamOpen, u32{2}, u32{1}, path);
  if (stream != 0) {
    SimBodyLibraryRead(g, stream, world);
    g.Call(sym::game::StreamClose, stream, u32{0});
  }
  return 0;
}

// The stream stays open and belongs to the caller, unlike the one SimBodyLibraryLoadFile opens.
u32 SimBodyLibraryLoadStream(Env& g, u32 stream, u32 world) {
  SimBodyLibraryRead(g, stream, world);
  return 0;
}

u32 SimBodyRead(Env& g, u32 stream) {
  const u32 body = Allocate(g, SimBody::kSize);
  if (body == 0) return 0;
  GuestMemset(g, body, 0, SimBody::kSize);
  if (!ReadBody(g, stream, g[Guest<SimBody>{body}])) {
    SimBodyDestroy(g, 0, Guest<SimBody>{body});
    return 0;
  }
  return body;
}

// The size is worked out in 64 bits so that a huge count is refused instead of wrapping to a small
// block.
u32 SimBodyAllocElements(Env& g, u32 count) {
  const u64 size = u64{count} * SimBodyElement::kSize;
  if (size > 0xFFFFFFFFu) return 0;
  const u32 elements = Allocate(g, static_cast<u32>(size));
  if (elements != 0) GuestMemset(g, elements, 0, static_cast<u32>(size));
  return elements;
}

// The parameters go first because the element count in dst sizes the new array. Elements start
// zeroed and are not copied from src. Any array dst already held would be overwritten, so dst
// should come without one. The result reports the element array only.
u32 SimBodyCopyFrom(Env& g, Guest<SimBody> dst, Guest<SimBody> src) {
  SimBodyCopyParams(g, dst, src);
  const SimBody d = g[dst];
  const SimBody s = g[src];
  SimBodyCopyInstanceMode(g, dst, src);
  SimBodySetBillboardMode(g, dst, s.billboard_mode());
  SimBodySetPattern(g, dst, s.pattern());
  d.elements() = Guest<SimBodyElement>{SimBodyAllocElements(g, d.element_count())};
  d.setting164() = 1;
  d.src_blend() = u32{s.src_blend()};
  d.dest_blend() = u32{s.dest_blend()};
  return d.elements().Get().address != 0 ? 1 : 0;
}

// The callback leaves its find in the body's first_material field. If it meets no material, the
// field's earlier value is returned.
u32 SimBodyGetTexture(Env& g, Guest<SimBody> body) {
  g.Call(sym::game::ModelForAllParts, u32{g[body].model()},
         sym::game::SimBodyFirstMaterialCallback.address, body.address);
  return g[body].first_material();
}

void SimBodyCopyTexture(Env& g, Guest<SimBody> src, Guest<SimBody> dst) {
  const u32 texture = SimBodyGetTexture(g, src);
  g.Call(sym::game::ModelForAllParts, u32{g[dst].model()}, sym::game::PartSetTexture.address,
         texture);
}

void SimBodySetFirstPair(Env& g, Guest<SimBody> body, u32 width, u32 height) {
  const SimBody b = g[body];
  const f32 w = g.Load<f32>(width);
  const f32 h = g.Load<f32>(height);
  // Written as negated equality, so a NaN counts as different and is stored.
  if (!(f32{b.start_height()} == h) || !(f32{b.start_width()} == w)) {
    b.start_height() = h;
    b.start_width() = w;
  }
}

u32 SimBodyGetElementMatrixThunk(Env& g, u32 out, Guest<SimBodyNode> node, u32 index) {
  GuestFrame frame(g, 0, Matrix::kSize);
  const u32 local = frame.Local(4 + Matrix::kSize, Matrix::kSize);
  SimBodyGetElementMatrix(g, local, g[node].body(), index);
  GuestMemcpy(g, out, local, Matrix::kSize);
  return out;
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SimBodyDestroy),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyNodeCreate),
    QV_SYMBOL_ROW(Cdecl, game::SpinBodyStart),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyZeroVector),
    QV_SYMBOL_ROW(Cdecl, game::SetMember106),
    QV_SYMBOL_ROW(Cdecl, game::SimBodiesDestroyAll),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyLibraryRead),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyLibraryLoadFile),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyLibraryLoadStream),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyRead),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyAllocElements),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyCopyFrom),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyGetTexture),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyCopyTexture),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySetFirstPair),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyGetElementMatrixThunk),
};

}  // namespace qv::game
