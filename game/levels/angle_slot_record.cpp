/*
 * Creates, destroys and debug-draws the record that runs an angle-slot level. Construction first
 * fills the tables of handles and ids, because the later steps find the scene's objects through
 * them, then puts those objects into their starting state and finally sets up the first stage. A
 * frame state tracks whether the component member has been built, so that an interrupted
 * construction can undo it. The per-frame entry reaches the record through the same global that
 * creation is given.
 */
#include "game/common/box_corners.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/levels/angle_slot.h"
#include "game/levels/angle_slot_calls.h"
#include "game/levels/image_data.h"
#include "symbols/engine/pipelines.h"
#include "symbols/game/bodies.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using namespace angle_slot;

constexpr u32 kSize = AngleSlotRecord::kSize;
constexpr u32 kNoState = 0xFFFFFFFF;
// One angle per slot. Slot i of both handle tables is turned by the same entry, and the chain
// effects start from it when they turn what they spawn.
constexpr f32 kSlotAngles[] = {0.0f, 45.0f, 87.0f, 135.0f, 177.0f, 224.5f, 267.3f, 314.5f, 357.2f};
// Used both as the floor object's y and as the record's level height, around which the chain
// effects test their band, so the two start out equal.
constexpr f32 kLevelHeight = -8.0f;
constexpr f32 kStationHeight = -40.0f;
constexpr u32 kVertexBytes = 36;
constexpr u32 kVertexColour = 24;
constexpr u32 kBoxVertices = 8;
constexpr u32 kRed = 0xFFFF0000;
constexpr u32 kGreen = 0xFF00FF00;

void WriteTables(const AngleSlotRecord r) {
  r.stage_parts()[0] = 0x1000004;
  r.stage_parts()[1] = 0x1000005;
  r.stage_parts()[2] = 0x1000006;
  r.stage_parts()[3] = 0x1000007;
  for (u32 d = 0; d < AngleSlotRecord::kStations; ++d) {
    r.base_handles()[d] = 0x200016C + 2 * d;
    r.base_ids()[d] = 0x40000D0 + d;
  }
  // Filled backwards: the lowest handle, 0x200015C, goes to entry 6 and 0x2000168 to entry 0.
  // Handles step by 2 while ids step by 1. Entry 7 carries on the upward run with 0x200016A, so it
  // stands outside the reversal.
  for (u32 i = 0; i < 7; ++i) {
    r.plate_handles()[6 - i] = 0x200015C + 2 * i;
    r.plate_ids()[6 - i] = 0x40000C3 + i;
  }
  r.plate_handles()[7] = 0x200016A;
  r.plate_ids()[7] = 0x40000CA;
  r.marker_handles()[0] = 0x200011A;
  for (u32 d = 0; d < 6; ++d) r.marker_handles()[1 + d] = 0x200019C + 2 * d;
  r.marker_handles()[7] = 0x20001A8;
  r.marker_ids()[0] = 0x4000091;
  for (u32 i = 0; i < 7; ++i) r.marker_ids()[1 + i] = 0x40000EA + i;
  r.floor_handle() = 0x200002C;
  r.floor_id() = 0x4000017;
  r.body_id() = 0x7100001;
  r.template_ids()[0] = 0x7100005;
  r.template_ids()[1] = 0x7100006;
  r.template_ids()[2] = 0x7100007;
}

// Entry 0 of both handle tables is the same object, which is why the constructor's loops that take
// slots out of the world and turn them start at 1.
void WriteSlots(const AngleSlotRecord r) {
  r.handles_a()[0] = 0x20000CA;
  r.handles_a()[1] = 0x2000132;
  for (u32 d = 0; d < 7; ++d) r.handles_a()[2 + d] = 0x20000CE + 2 * d;
  r.handles_b()[0] = 0x20000CA;
  for (u32 d = 0; d < 8; ++d) r.handles_b()[1 + d] = 0x200013C + 2 * d;
  r.slot_ids()[0] = 0x4000067;
  r.slot_ids()[1] = 0x400009E;
  for (u32 i = 0; i < 7; ++i) r.slot_ids()[2 + i] = 0x400006B + i;
  for (u32 i = 0; i < AngleSlotRecord::kSlots; ++i) r.angles()[i] = kSlotAngles[i];
}

// Eight vertices by the corner rule (x from the first corner when bit 0 of the vertex number
// is set, y by bit 1, z by bit 2) and the twelve edges, drawn through the matrix.
void DrawBox(Env& g, u32 vertices, u32 indices, u32 box, u32 colour, u32 matrix) {
  for (u32 v = 0; v < kBoxVertices; ++v) {
    const u32 at = vertices + kVertexBytes * v;
    for (u32 axis = 0; axis < 3; ++axis) {
      // Vertex 5 is binary 101, so it takes x and z from the first corner and y from the second.
      // The box must hold six floats, first corner then second.
      const u32 corner = (v >> axis & 1) != 0 ? 0 : 3;
      g.Store<u32>(at + 4 * axis, g.Load<u32>(box + 4 * (corner + axis)));
    }
    g.Store<u32>(at + kVertexColour, colour);
  }
  // Twelve edges with two ends each give the 24 indices.
  for (u32 k = 0; k < 24; ++k) g.Store<u16>(indices + 2 * k, kBoxEdges[k]);
  if (g.Call(sym::game::Immediate3DTransform, vertices, kBoxVertices, matrix, 0u) != 0) {
    g.Call(sym::game::Immediate3DDrawIndexed, 1u, indices, 24u);
    g.Call(sym::game::Immediate3DEnd);
  }
}

}  // namespace

// Hands the constructor to CreateInFrame as a callback, so the record is built inside the block
// that call supplies.
u32 AngleSlotRecordCreate(Env& g, u32 source) {
  return CreateInFrame(g, kSize, sym::game::AngleSlotRecordCreateUnwind.address,
                       Guest<u32>{kTrackStateObjectC}, [&](u32 block) {
                         AngleSlotRecordCtor(g, Guest<AngleSlotRecord>{block}, source);
                         return block;
                       });
}

void AngleSlotRecordCtor(Env& g, Guest<AngleSlotRecord> self, u32 source) {
  const AngleSlotRecord r = g[self];
  ExceptionFrame frame(g, sym::game::AngleSlotRecordCtorUnwind.address, self.address, kNoState);
  g.Call(sym::game::ComponentShakeCtor, self.address + AngleSlotRecord::kComponent);
  // Raised only once the component exists. Up to here cleanup sees -1 and leaves the component
  // alone; from here on it destroys it.
  frame.SetState(0);
  GuestFrame locals(g, self.address, 12);
  const Guest<Vec3> p{locals.Local(16, 12)};

  const WorldRoot from = g[Guest<WorldRoot>{source}];
  // The child owner and object table come from the source passed in, but the level objects come
  // from the current world root.
  r.child_owner() = from.child_list_owner().Get().address;
  r.table() = from.object_table().Get().address;
  r.level_objects() = g[CurrentWorldRoot(g)].level_objects().Get().address;
  r.count() = AngleSlotRecord::kSlots;
  // Must come before the loop below, which reads the handles and angles written here.
  WriteSlots(r);
  for (u32 i = 1; i < AngleSlotRecord::kSlots; ++i) {
    SetInWorld(g, self, r.handles_a()[i], 0);
    Turn(g, self, r.handles_a()[i], r.angles()[i]);
  }

  // State 6, with the phase code of 0 set further down, selects the first handle table in the
  // chain hit test; state 3 or phase code 22 would select the second.
  r.state() = 6;
  WriteTables(r);
  r.phase() = 0;
  r.station_state() = 0;
  r.phase_stamp() = u32{g[CurrentWorldRoot(g)].time()};
  r.level_height() = kLevelHeight;
  r.station_height() = kStationHeight;

  // Only y is replaced, so the floor keeps its x and z. A floor without a position is left where
  // it is.
  if (CopyPosition(g, self, r.floor_handle(), p)) {
    g[p].y() = kLevelHeight;
    MoveTo(g, self, r.floor_handle(), p.address);
  }

  r.body() = g.Call(sym::game::LevelObjectFindById, u32{r.level_objects()}, u32{r.body_id()});
  if (r.body() != 0) g.Call(sym::game::SimBodyClearIfRunningThunk, u32{r.body()}, 0u);

  r.phase_code() = 0;
  r.stage() = 0;
  r.stages() = 3;
  r.station() = 0;
  r.spin_speed() = 0.2f;
  r.hits()[0] = 0;

  for (u32 b = 1; b < AngleSlotRecord::kSlots; ++b) {
    r.hits()[b] = 0;
    SetInWorld(g, self, r.handles_b()[b], 0);
    Turn(g, self, r.handles_b()[b], r.angles()[b]);
  }

  const u32 table = Table(g, self);
  // Takes every station's plate and marker out of the world and clears the marker's node, so no
  // station starts out active. The handles come from WriteTables, which has to run first.
  for (u32 a = 0; a < AngleSlotRecord::kStations; ++a) {
    r.activity()[a] = 0;
    SetInWorld(g, self, r.plate_handles()[a], 0);
    const u32 c = r.marker_handles()[a];
    SetInWorld(g, self, c, 0);
    g.Call(sym::game::HandleResumeAnimation, table, c, 1u);
    g.Call(sym::game::HandleSetTimedMode, table, c, 0u, 2u, 1u);
    SetNodeActive(g, self, r.marker_ids()[a], 0);
  }

  // The shared object of slot 0 supplies one position, lowered once, for all slots of both tables,
  // which then differ only in angle. It is copied before the loop because the first pass moves
  // that very object; without a position nothing moves.
  if (CopyPosition(g, self, r.handles_b()[0], p)) {
    g[p].y() = (Load(g, g[p].y()) - Load(g, g[kAngleSlotDrop])).Single();
    for (u32 f = 0; f < AngleSlotRecord::kSlots; ++f) {
      MoveTo(g, self, r.handles_b()[f], p.address);
      MoveTo(g, self, r.handles_a()[f], p.address);
    }
  }

  // The same number StageValue gives for stage 0: 3 x 0 + 10 = 10.
  SetLinkedValue(g, self, r.handles_a()[0], 0, 10.0f);
  g.Call(sym::game::GroupChallengeSetAllMembers, self.address, 0u);
  // Runs after the tables, the stage counters and the objects' starting positions are in place.
  AngleSlotRecordSetupStage(g, self);

  r.word584() = 0.0f;
  g.Call(sym::game::ComponentShakeClear, self.address + AngleSlotRecord::kComponent);
  g[kChallengeViewFlag] = 0;
}

// The construction frame's state: -1 nothing built, 0 the component member.
void AngleSlotRecordCtorCleanup(Env& g, u32 state, u32 self) {
  if (state == 0) g.Call(sym::game::ComponentShakeDtor, self + AngleSlotRecord::kComponent);
}

// Bit 0 of the flags asks for the block to be freed as well; otherwise only the destructor runs.
// The returned address no longer refers to a live record in either case.
u32 AngleSlotRecordDeletingDtor(Env& g, Guest<AngleSlotRecord> self, u32 flags) {
  AngleSlotRecordDtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

// Only the component is torn down. Objects reached through handles are not released here.
void AngleSlotRecordDtor(Env& g, Guest<AngleSlotRecord> self) {
  g.Call(sym::game::ComponentShakeDtor, self.address + AngleSlotRecord::kComponent);
}

void AngleSlotRecordRunCurrent(Env& g) {
  const u32 record = g.Load<u32>(kTrackStateObjectC);
  // A zero global means there is no record, and the frame passes without an update.
  if (record != 0) AngleSlotRecordUpdate(g, Guest<AngleSlotRecord>{record});
}

void AngleSlotRecordDrawDebugBoxes(Env& g, Guest<AngleSlotRecord> self) {
  const AngleSlotRecord r = g[self];
  constexpr u32 kVertices = kVertexBytes * kBoxVertices;
  GuestFrame locals(g, self.address, kVertices + 48 + 24);
  const u32 vertices = locals.Local(4 + kVertices, kVertices);
  const u32 indices = locals.Local(4 + kVertices + 48, 48);
  const u32 box = locals.Local(4 + kVertices + 48 + 24, 24);
  const u32 table = Table(g, self);
  // Starts at slot 0, unlike the chain routines, so the shared centre object gets a box too.
  for (u32 u = 0; u < r.count(); ++u) {
    const u32 h = r.handles_a()[u];
    const u32 m = g.Call(sym::game::HandleGetWorldMatrix, table, h);
    const u32 b = g.Call(sym::game::HandleUpdateTransform, table, h, 0u, 12u, 0u);
    if (b != 0) DrawBox(g, vertices, indices, b, kRed, m);
  }
  g.Call(sym::game::HandleGetWorldMatrix, table, u32{r.floor_handle()});
  g.Call(sym::game::ChildGetBox, u32{r.child_owner()}, u32{r.floor_id()}, box, 0u);
  g.Call(sym::game::DrawBoxOutline, box, 0u, u32{g[kAngleSlotFloorColour]});
  g.Call(sym::game::HandleGetWorldMatrix, table, u32{r.floor_handle()});
  const u32 floor =
      g.Call(sym::game::HandleUpdateTransform, table, u32{r.floor_handle()}, 1u, 12u, 0u);
  // The slots ask for their box with 0 and draw it through their world matrix; the floor asks with
  // 1 and is drawn with no matrix.
  if (floor != 0) DrawBox(g, vertices, indices, floor, kGreen, 0);

  // Checked only now, so the slot and floor boxes still appear when there is no actor.
  if (CurrentActor(g).address == 0) return;
  const ActorRecord a = g[CurrentActor(g)];
  // The same two margins as in the chain hit test, so the box drawn is the one tested there. A
  // change to either place needs the other changed too.
  const Real h = Load(g, g[kGridPitchMargin]);
  const Real v = Load(g, g[kPatchWeight5]);
  for (u32 k = 0; k < 3; ++k) {
    const Real widen = k == 1 ? v : h;
    // Reuses the floor's box storage, which has already been drawn, and keeps the
    // maximum-then-minimum layout that DrawBox reads.
    g.Store<f32>(box + 4 * k, (Load(g, a.box()[k]) + widen).Single());
    g.Store<f32>(box + 12 + 4 * k, (Load(g, a.box()[3 + k]) - widen).Single());
  }
  DrawBox(g, vertices, indices, box, kRed, 0);
}

namespace {

// The update entry takes no object and is registered as Cdecl; the routines working on an existing
// record are Thiscall.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Stdcall, game::AngleSlotRecordCreate),
    QV_SYMBOL_ROW(Cdecl, game::AngleSlotRecordCreateUnwind),
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordCtor),
    QV_SYMBOL_ROW(Cdecl, game::AngleSlotRecordCtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordDeletingDtor),
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordDtor),
    QV_SYMBOL_ROW(Cdecl, game::AngleSlotRecordRunCurrent),
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordDrawDebugBoxes),
};

}  // namespace
}  // namespace qv::game
