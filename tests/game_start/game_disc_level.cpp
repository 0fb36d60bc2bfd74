// Level 1's file on the synthetic disc, written by the game's and the engine's own code in a
// scratch engine (tests/game_start/level_scratch.h) run in a child process: the level's texture
// dictionary, then a level run record its init routine made, its members filled through their
// own routines (a room, a path, lights, a camera zone, the start, a mover with its trigger,
// billboards and a simulated body) and written by their own writers in the level writer's
// order, then the models of the actor's named actions. The bytes go on the disc at the path the
// shell's level loader builds for level 1 from the ledger's level tables.

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "engine/collision/rot_trans_keyframes.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/world_records.h"
#include "game/bodies/billboard_objects.h"
#include "game/bodies/sim_body.h"
#include "game/camera/camera_state.h"
#include "game/camera/camera_zones.h"
#include "game/camera/game_lights.h"
#include "game/camera/light_list.h"
#include "game/commands/action_queue.h"
#include "game/commands/child_list_owner.h"
#include "game/commands/child_motion.h"
#include "game/commands/child_records.h"
#include "game/common/image_data.h"
#include "game/records/child_list_node.h"
#include "game/records/world_root.h"
#include "game/shell/world_holder.h"
#include "game/testing/game_ledger.h"
#include "platform/testing/child_bytes.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"
#include "tests/game_start/game_disc_player.h"
#include "tests/game_start/level_scratch.h"
#include "tests/game_start/synthetic_game.h"

namespace qv::game_start {
namespace {

constexpr uint32_t kLevelNameSize = 40;

// The zero-terminated text of a ledger entry at `address`.
std::string LedgerText(uint32_t address) {
  const std::vector<uint8_t>& v = testing::FullLedgerAt(address).value;
  std::string text;
  for (size_t i = 0; i < v.size() && v[i] != 0; ++i) text.push_back(static_cast<char>(v[i]));
  return text;
}

// The scratch environment run outside a test, for the length of one level's making.
class LevelMaker final : public LevelScratch {
 public:
  LevelMaker() { SetUp(); }
  void TestBody() override {}

  std::vector<uint8_t> Write() {
    // The level's texture dictionary, current while the level is made, as the loader makes it
    // current before the level run's load.
    dictionary_ = OneTextureDictionary(kSparkTexture, kSparkTexel);
    CallNamed("game::TexDictSetCurrent", {dictionary_});
    const uint32_t record = NewScene();
    Method(sym::game::LevelRunInit.address, record);
    const game::WorldRoot w = env()[Guest<game::WorldRoot>{record}];
    HoldRoom(w.world_holder().Get().address);
    const uint32_t path = AddPath(w.path_list().Get().address);
    AddLights(w.light_list().Get().address);
    AddStart(w.child_list_owner().Get().address, w.world_holder().Get().address);
    AddMover(w.child_list_owner().Get().address, path);
    AddCameraZone(w.camera_holder().Get().address);
    AddBillboards();
    AddBody(env()[w.world_holder().Get()].world());
    return WriteLevel(record);
  }

 private:
  // The level writer's own order and calls, the members' writers at their table entries, but
  // under the newest level value: the game's writer stamps 4096, under which the readers
  // take the oldest forms of what the members' writers write in their newest (a path's
  // points as 112-byte blocks, a camera zone's body in 36 bytes), and the child list's writer
  // writes the form of the value it finds.
  std::vector<uint8_t> WriteLevel(uint32_t record) {
    const game::WorldRoot w = env()[Guest<game::WorldRoot>{record}];
    w.level_version() = kLevelFileVersion;
    const uint32_t stream = OpenMemoryWrite();
    // The level's texture dictionary first: the loader reads it from the level stream, where
    // the stream starts, before the level run's load reads the level value.
    CallNamed("game::TexDictStreamWrite", {dictionary_, stream});
    CallSymbol(sym::game::StreamWritePlain.address, {stream, w.level_version().Address(), 4});
    const std::pair<uint32_t, uint32_t> members[] = {
        {w.world_holder().Get().address, sym::game::WorldHolderWrite.address},
        {w.camera_holder().Get().address, sym::game::CameraControllerStreamWrite.address},
        {w.light_list().Get().address, sym::game::LightListWrite.address},
        {w.object_table().Get().address, sym::game::ObjectTableWrite.address},
        {w.level_objects().Get().address, sym::game::LevelObjectsStreamWrite.address},
        {w.path_list().Get().address, sym::game::EntryListWrite.address},
        {w.model_trees().Get().address, sym::game::TextureEffectStreamWrite.address},
        {w.child_list_owner().Get().address, sym::game::ChildListWrite.address},
    };
    for (const auto& [member, write] : members) Method(write, member, {stream});
    // The actor's models follow the members, each with its action's clip after it when the
    // action has an entry: its load reads them from the open level stream in that order.
    for (const uint32_t action : PlayerModelActions()) {
      CallNamed("game::ModelStreamWrite",
                {TriangleModel(0, kPlayerColour, 0, kPlayerLift), stream});
      if (!ActionHasEntry(action)) continue;
      const uint32_t clip =
          CallNamed("game::AnimationCreate",
                    {game::kRotTransKind, 0, 0, qv::testing::Bits(PlayerClipLength())});
      CallNamed("game::AnimationStreamWrite", {clip, stream});
    }
    return CloseMemory(stream);
  }

  using Point = std::array<float, 3>;
  struct Quad {
    Point corners[4];  // around its edge
    Point inward;      // the side it faces, into the room
    uint32_t prelight;
  };

  static Point Minus(const Point& a, const Point& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  }
  static Point Cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  }
  static float Dot(const Point& a, const Point& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  }
  static uint32_t PackedNormal(const Point& n) {
    uint32_t packed = 0;
    for (uint32_t k = 0; k < 3; ++k)
      packed |= (static_cast<uint32_t>(static_cast<int32_t>(n[k] * 127)) & 0xFF) << (8 * k);
    return packed;
  }

  // The floor and the four walls, each a quad of two triangles wound to face into the room.
  static std::vector<Quad> RoomQuads() {
    const float h = kRoomHalf, t = kWallHeight;
    return {
        {{{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}}, {0, 1, 0}, kRoomPrelight[0]},
        {{{h, 0, -h}, {h, 0, h}, {h, t, h}, {h, t, -h}}, {-1, 0, 0}, kRoomPrelight[1]},
        {{{-h, 0, -h}, {-h, 0, h}, {-h, t, h}, {-h, t, -h}}, {1, 0, 0}, kRoomPrelight[2]},
        {{{-h, 0, h}, {h, 0, h}, {h, t, h}, {-h, t, h}}, {0, 0, -1}, kRoomPrelight[3]},
        {{{-h, 0, -h}, {h, 0, -h}, {h, t, -h}, {-h, t, -h}}, {0, 0, 1}, kRoomPrelight[4]},
    };
  }

  // A world of one sector holding the room, made by the engine's own routines.
  uint32_t RoomWorld() {
    const uint32_t box = Allocate(24);
    const float corners[] = {kRoomHalf, kWallHeight, kRoomHalf, -kRoomHalf, 0, -kRoomHalf};
    for (uint32_t i = 0; i < 6; ++i) env().Store<f32>(box + 4 * i, corners[i]);
    const uint32_t world = CallNamed("game::WorldCreate", {box});
    const game::World w = env()[Guest<game::World>{world}];
    const uint32_t sector = w.root();
    std::vector<uint32_t> vertices, normals, prelight, uvs, triangles;
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (Quad q : RoomQuads()) {
      const Point face =
          Cross(Minus(q.corners[2], q.corners[0]), Minus(q.corners[1], q.corners[0]));
      if (Dot(face, q.inward) < 0) std::swap(q.corners[1], q.corners[3]);
      const uint32_t first = static_cast<uint32_t>(vertices.size() / 3);
      for (uint32_t c = 0; c < 4; ++c) {
        for (const float v : q.corners[c]) vertices.push_back(qv::testing::Bits(v));
        normals.push_back(PackedNormal(q.inward));
        prelight.push_back(q.prelight);
        uvs.push_back(qv::testing::Bits(uv[c][0]));
        uvs.push_back(qv::testing::Bits(uv[c][1]));
      }
      // {material, v0, v1, v2} in 16-bit words.
      triangles.push_back(first << 16);
      triangles.push_back((first + 2) | (first + 1) << 16);
      triangles.push_back(first << 16);
      triangles.push_back((first + 3) | (first + 2) << 16);
    }
    const game::WorldSector s = env()[Guest<game::WorldSector>{sector}];
    s.vertex_count() = static_cast<u16>(vertices.size() / 3);
    s.triangle_count() = static_cast<u16>(triangles.size() / 2);
    s.vertices() = EngineArray(vertices);
    s.normals() = EngineArray(normals);
    s.prelight() = EngineArray(prelight);
    s.texture_sets()[0] = EngineArray(uvs);
    s.triangles() = EngineArray(triangles);
    const float max[] = {kRoomHalf, kWallHeight, kRoomHalf}, min[] = {-kRoomHalf, 0, -kRoomHalf};
    for (uint32_t k = 0; k < 3; ++k) {
      env().Store<f32>(sector + 104 + 4 * k, max[k]);
      env().Store<f32>(sector + 116 + 4 * k, min[k]);
    }
    w.format() = game::kFormatLit | game::kFormatNormals | game::kFormatPrelight |
                 game::kFormatOneTextureSet;
    w.set_count() = 1;
    CallNamed("game::WorldSetSectorSpaceBoxes", {world});
    const uint32_t material = CallNamed("game::MaterialCreate", {});
    env()[Guest<game::Material>{material}].colour() = 0xFFFFFFFF;
    env()[Guest<game::Material>{material}].ambient() = game_start::kRoomLightShare;
    env()[Guest<game::Material>{material}].diffuse() = game_start::kRoomLightShare;
    CallNamed("game::MaterialListAppend", {w.materials().address, material});
    CallNamed("game::MaterialRelease", {material});
    CallNamed("game::WorldFreeSectorMeshes", {world});
    CallNamed("game::WorldBuildSectorMeshes", {world});
    return world;
  }

  // The holder keeps the room under the level's world name in place of the default world its
  // init made, which the scratch space keeps.
  void HoldRoom(uint32_t holder) {
    const game::WorldHolder h = env()[Guest<game::WorldHolder>{holder}];
    const uint32_t world = RoomWorld();
    const std::string name = kRoomName;
    const uint32_t copy =
        CallNamed("game::EngineAllocate", {static_cast<uint32_t>(name.size() + 1)});
    std::memcpy(mem + copy, name.c_str(), name.size() + 1);
    h.world() = world;
    h.name() = copy;
    h.world_box() = env()[Guest<game::World>{world}].box();
  }

  // A point path through the path list's own routines, each point on the identity frame.
  uint32_t AddPath(uint32_t list) {
    const uint32_t id = Method(sym::game::EntryCreate.address, list, {1, 0});
    const uint32_t identity = CallNamed("game::MatrixCreate", {});
    for (const auto& p : kPathPoints) {
      Method(sym::game::EntryAppendPoint.address, list,
             {id, qv::testing::Bits(p[0]), qv::testing::Bits(p[1]), qv::testing::Bits(p[2]), 0, 0,
              identity});
    }
    Method(sym::game::EntryReparameterise.address, list, {id});
    return id;
  }

  // The light list's own lights, described as its reader describes them: an ambient light
  // and the lamp, in the room's world.
  void AddLights(uint32_t list) {
    struct Light {
      uint32_t kind;  // the game's light kinds: 0 ambient, 2 point
      const float* position;
      float radius;
      float colour[4];
    };
    const float origin[3] = {0, 0, 0};
    const Light lights[] = {{0, origin, 0, {0.4f, 0.4f, 0.4f, 1}},
                            {2, kLampPosition, kLampRadius, {1, 0.9f, 0.7f, 1}}};
    uint32_t id = game::kFirstLightId;
    for (const Light& l : lights) {
      const Guest<game::LightDesc> desc{Allocate(game::LightDesc::kSize)};
      std::memset(mem + desc.address, 0, game::LightDesc::kSize);
      const game::LightDesc d = env()[desc];
      d.id() = id++;
      d.kind() = l.kind;
      for (uint32_t k = 0; k < 3; ++k)
        env().Store<f32>(d.position().address + 4 * k, l.position[k]);
      std::memcpy(mem + d.colour(), l.colour, sizeof l.colour);
      d.radius() = l.radius;
      Method(sym::game::LightListCreate.address, list, {l.kind, desc.address});
    }
  }

  uint32_t EngineBlock(uint32_t size) {
    const uint32_t block = CallNamed("game::EngineAllocate", {size});
    std::memset(mem + block, 0, size);
    return block;
  }

  // The start child: a child the child list makes, walkable as a keyed patch of two points
  // side by side across the floor, each its strip's outline, its edges along the walls blocked
  // and the one between the strips open, its directions along the axes (+x, +z, -x, -z) with
  // the other strip the neighbour across the open one. The world holder's two words name it
  // and its first point as the level's start.
  void AddStart(uint32_t owner, uint32_t holder) {
    const uint32_t id = Method(sym::game::ChildListAdd.address, owner);
    const uint32_t child = env()[Guest<game::ChildListOwner>{owner}].first_child();
    const game::ChildListNode c = env()[Guest<game::ChildListNode>{child}];
    const uint32_t keys = EngineBlock(game::ChildKey::kSize * kStartPatches);
    const float h = kRoomHalf, edge = kStartPatchEdge;
    // Each strip's x range, and its neighbours across its +x and -x edges.
    struct Strip {
      float low, high;
      uint32_t plus_x, minus_x;
    };
    const Strip strips[kStartPatches] = {{-h, edge, 1, 0xFFFFFFFF}, {edge, h, 0xFFFFFFFF, 0}};
    const float directions[4][3] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
    const float up[3] = {0, 1, 0};
    for (uint32_t p = 0; p < kStartPatches; ++p) {
      const game::ChildKey k = env()[Guest<game::ChildKey>{keys + game::ChildKey::kSize * p}];
      const Strip& s = strips[p];
      k.own_index() = p;
      const float corners[4][3] = {{s.low, 0, -h}, {s.high, 0, -h}, {s.high, 0, h}, {s.low, 0, h}};
      std::memcpy(mem + k.corners(), corners, sizeof corners);
      std::memcpy(mem + k.normal(), up, sizeof up);
      std::memcpy(mem + k.point(), kStartPatchPoints[p], sizeof kStartPatchPoints[p]);
      std::memcpy(mem + k.directions(), directions, sizeof directions);
      const uint32_t neighbours[4] = {s.plus_x, 0xFFFFFFFF, s.minus_x, 0xFFFFFFFF};
      for (uint32_t i = 0; i < 4; ++i) {
        k.neighbours()[i] = neighbours[i];
        k.edge_blocked()[i] = neighbours[i] == 0xFFFFFFFF ? 1 : 0;
      }
    }
    const Guest<game::ChildKeyBlock> block{EngineBlock(game::ChildKeyBlock::kSize)};
    env()[block].keys() = keys;
    const Guest<game::ChildMotion> motion{EngineBlock(game::ChildMotion::kSize)};
    const game::ChildMotion m = env()[motion];
    m.type() = game::kMotionTypeKeys;
    m.count() = kStartPatches;
    m.data() = block.address;
    c.motion_flag() = 1;
    c.motion_kind() = game::kMotionKeyed;
    c.motion() = motion.address;
    const game::WorldHolder wh = env()[Guest<game::WorldHolder>{holder}];
    wh.first_word() = id;
    wh.second_word() = 0;
  }

  // A child moving along the path from its start, started when the movers are reset.
  void AddMover(uint32_t owner, uint32_t path) {
    Method(sym::game::ChildListAdd.address, owner);
    const uint32_t child = env()[Guest<game::ChildListOwner>{owner}].first_child();
    const game::ChildListNode c = env()[Guest<game::ChildListNode>{child}];
    const Guest<game::ChildMover> mover{EngineBlock(game::ChildMover::kSize)};
    const game::ChildMover m = env()[mover];
    m.path_id() = path;
    m.flags() = game::kMoverStartWhenReset;
    m.start_phase() = 0.0f;
    m.stop_phase() = 1.0f;
    // One segment over the whole path, at a steady speed, so that it goes once along the path
    // and stops at its end.
    const game::MoverSegment segment = game::MoverSegmentAt(env(), mover.address, 0);
    segment.start_phase() = 0.0f;
    segment.end_phase() = 1.0f;
    segment.speed() = kMoverSpeed;
    c.has_mover() = 1;
    c.mover() = mover.address;
    // It carries nothing along: a target of 0 would be the level object of id 0.
    c.target() = game::kNoTarget;

    // Its trigger: an element armed again after each firing, met when the mover passes the
    // phase, whose one action clears the action queue.
    const Guest<game::ChildItem> item{EngineBlock(game::ChildItem::kSize)};
    env()[item].kind() = game::kItemClearQueue;
    const uint32_t phase = EngineBlock(4);
    env().Store<f32>(phase, kTriggerPhase);
    const Guest<game::ChildElement> element{EngineBlock(game::ChildElement::kSize)};
    const game::ChildElement e = env()[element];
    // The section's bytes as the writer lays them: the element's five words and its phase,
    // the item's three words and its delay.
    e.section_left() = 5 * 4 + 4 + 3 * 4 + 4;
    e.kind() = game::kElementMoverPhase;
    e.state() = game::kElementArmed;
    e.after_firing() = 1;
    e.payload() = phase;
    e.first_item() = item.address;
    e.item_count() = 1;
    c.has_elements() = 1;
    c.first_element() = element.address;
  }

  // One zone over the whole room, on the identity frame, turning the camera's frame to the
  // level's view of the room: the camera controller's zone list as its own routine adds it. The
  // lens the controller's writer takes from the camera state clips at 0.5 and 500 units, around the
  // 20-unit room: the level's camera set-up then keeps them, where the state's defaults of 0 would
  // clip everything away.
  void AddCameraZone(uint32_t controller) {
    const game::CameraLens lens = env()[game::CameraStateRecord(env()).lens()];
    lens.near_clip() = 0.5f;
    lens.far_clip() = 500.0f;
    const Guest<game::CameraZone> desc{Allocate(game::CameraZone::kSize)};
    std::memset(mem + desc.address, 0, game::CameraZone::kSize);
    const game::CameraZone z = env()[desc];
    z.kind() = kTurnZoneKind;
    std::memcpy(mem + z.box(), kCameraZoneBox, sizeof kCameraZoneBox);
    std::memcpy(mem + z.point().address, kCameraZoneFrame, sizeof kCameraZoneFrame);
    z.rate() = kCameraZoneRate;
    const uint32_t identity = CallNamed("game::MatrixCreate", {});
    std::memcpy(mem + z.matrix(), mem + identity, 64);
    Method(sym::game::AddCameraZone.address, controller, {desc.address});
  }

  // Billboards of the level objects, each made by the billboards' own routine with its quad
  // model, standing on the floor.
  void AddBillboards() {
    for (const auto& at : kBillboardPositions) {
      const Guest<game::Billboard> source{Allocate(game::Billboard::kSize)};
      std::memset(mem + source.address, 0, game::Billboard::kSize);
      const game::Billboard b = env()[source];
      b.width() = kBillboardSize[0];
      b.height() = kBillboardSize[1];
      // The file's colour, not the engine scene's of the same name this class inherits.
      b.colour() = game_start::kBillboardColour;
      for (uint32_t k = 0; k < 3; ++k) b.position()[k] = at[k];
      CallSymbol(sym::game::BillboardCreate.address, {0, source.address});
    }
  }

  // A simulated body of the level objects, spawned by its own routine with a serial id: a
  // looping fountain of a few sparks, drawn with the level dictionary's texture. Its sparks
  // keep their size (a growth of 1), and it blends as a body whose data carry no pair does:
  // the file carries the pair under its level value, and a pair of 0, 0 would draw them black.
  void AddBody(uint32_t world) {
    const Guest<game::SimBody> source{Allocate(game::SimBody::kSize)};
    std::memset(mem + source.address, 0, game::SimBody::kSize);
    const game::SimBody b = env()[source];
    b.start_width() = kSparkSize;
    b.start_height() = kSparkSize;
    b.width_growth() = 1;
    b.height_growth() = 1;
    b.src_blend() = game::SimBody::kUnstatedSourceBlend;
    b.dest_blend() = game::SimBody::kUnstatedDestBlend;
    b.box_width() = kBodyBox[0];
    b.box_height() = kBodyBox[1];
    b.box_depth() = kBodyBox[2];
    b.element_count() = kBodySparks;
    b.colour_count() = 1;
    b.colour_table() = EngineBlock(4);
    env().Store<u32>(b.colour_table(), kBodyColour);
    b.emit_count() = kBodySparks;
    b.emit_per_frame() = 1;
    b.start_speed() = 2;
    b.gravity() = -1;
    b.looping() = 1;
    b.emitting() = 1;
    const uint32_t identity = CallNamed("game::MatrixCreate", {});
    std::memcpy(mem + b.world_matrix().address, mem + identity, 64);
    const uint32_t node = CallSymbol(sym::game::SimBodySpawn.address, {world, source.address}).eax;
    // The spawn copies the settings, not the texture: the body keeps it as its chunk's reader
    // keeps it, on its model's parts as the reader's apply puts it there.
    const game::SimBody spawned =
        env()[Guest<game::SimBody>{env()[Guest<game::LevelObjectNode>{node}].object()}];
    const uint32_t texture =
        CallNamed("game::TexDictFindTexture", {dictionary_, PlantString(kSparkTexture)});
    spawned.texture() = texture;
    CallSymbol(sym::game::ModelForAllParts.address,
               {spawned.model(), sym::game::PartSetTexture.address, texture});
  }

  uint32_t dictionary_ = 0;
};

}  // namespace

std::string LevelDiscPath(uint32_t level) {
  return LedgerText(game::kLevelDataPrefix) +
         LedgerText(game::kLevelFileNames + kLevelNameSize * level) +
         LedgerText(game::kLevelFileSuffixes + kLevelNameSize * level);
}

std::vector<uint8_t> LevelFileBytes() {
  // The scratch space is left as the level's making leaves it: the record and the engine
  // are never torn down, so the child that makes it ends without its fixture's checks.
  const std::optional<std::vector<uint8_t>> bytes =
      platform::testing::BytesFromChild([]() -> std::optional<std::vector<uint8_t>> {
        auto* scratch = new LevelMaker;
        std::vector<uint8_t> written = scratch->Write();
        if (::testing::Test::HasFailure() || written.empty()) return std::nullopt;
        return written;
      });
  return bytes.value_or(std::vector<uint8_t>{});
}

std::vector<DiscFile> LevelDiscFiles() {
  return {{LevelDiscPath(1), LevelFileBytes()}};
}

}  // namespace qv::game_start
