#pragma once
// The bounds of a model, part by part (from each part's current or first key, in its own or
// the model's space, merged or one box per part) or through a bounds job over the skinned
// parts; and an object's record of its model: part count, sphere and box.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The part query a caller passes: option bits and the destination box (or boxes).
struct PartQuery : GuestRecord<20> {
  auto options() const { return Field<u32, 0>(); }
  auto destination() const { return Field<u32, 8>(); }
};
inline constexpr u32 kQueryFirstKey = 0x1;
inline constexpr u32 kQueryModelSpace = 0x2;
inline constexpr u32 kQuerySinglePart = 0x8;
inline constexpr u32 kQueryBoxPerPart = 0x10;

// The job of the skinned bounds: one box per hierarchy node, carried into the destination.
struct BoundsJob : GuestRecord<32> {
  auto model() const { return Field<u32, 0>(); }
  auto hierarchy() const { return Field<u32, 4>(); }
  auto part() const { return Field<u32, 8>(); }
  auto threshold() const { return Field<f32, 12>(); }
  auto node_boxes() const { return Field<u32, 16>(); }
  auto destination() const { return Field<u32, 20>(); }
  auto options() const { return Field<u32, 24>(); }
};

// Constructs the query in place and sets its destination and options.
u32 BuildPartQuery(Env& g, u32 query, u32 destination, u32 options);

u32 ObjectFinishModel(Env& g, Guest<Object> self);
u32 ModelQueryPoint(Env& g, u32 model, u32 query, u32 mode, f32 threshold);
// A part whose keys lie outside its geometry's key array contributes nothing.
u32 PartBoundsCallback(Env& g, u32 part, u32 query);
u32 BoxMerge(Env& g, u32 destination, u32 source);
u32 BoundsJobCreate(Env& g, u32 model, u32 hierarchy, u32 part, u32 query, f32 threshold);

}  // namespace qv::game
