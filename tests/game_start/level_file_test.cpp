// Level 1's file of the synthetic disc read back through the game's own level load, in a
// scratch environment like the one it was made in: the shell's level stream over the file,
// the level run record loaded from it, then the level objects' reader after it, as the
// shell's level loader runs them. The load runs in a child of its own, left as the load
// leaves it (a level's teardown is the shell's unload, not the load's).

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/device.h"
#include "engine/core/streams.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/meshes.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "engine/worlds/world_records.h"
#include "game/bodies/billboard_objects.h"
#include "game/bodies/image_data.h"
#include "game/bodies/level_object_lists.h"
#include "game/bodies/sim_body.h"
#include "game/camera/camera_state.h"
#include "game/camera/camera_zones.h"
#include "game/camera/entry_list.h"
#include "game/camera/game_lights.h"
#include "game/camera/light_list.h"
#include "game/camera/point_paths.h"
#include "game/commands/action_queue.h"
#include "game/commands/child_list_owner.h"
#include "game/commands/child_records.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/records/actor_record.h"
#include "game/records/child_list_node.h"
#include "game/records/paths.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "game/shell/world_holder.h"
#include "game/testing/game_ledger.h"
#include "platform/testing/child_bytes.h"
#include "symbols/engine/core.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"
#include "tests/game_start/game_disc_player.h"
#include "tests/game_start/level_scratch.h"
#include "tests/game_start/synthetic_game.h"

namespace qv::game_start::level_file_test {
namespace {

// List A's ids, which the level objects' lookup searches for billboards.
constexpr uint32_t kListAFirstId = 0x7000000;
constexpr uint32_t kListALastId = 0x70FFFFF;

// What the load made, word by word.
struct Loaded {
  uint32_t level_value;
  uint32_t members_made;  // bit n: the record's word at +12 + 4n is not 0
  uint32_t error_module, error_code;
  uint32_t at_end;  // the stream has given all the file holds
  // The world the holder brought in: its name, its box (first corner, then second), and its
  // root sector's vertices and triangles.
  char world_name[32];
  float box[6];
  uint32_t vertices, triangles;
  // The path list: its entries, the first one's points; the light list's lights.
  uint32_t paths, path_point_count;
  float path_points[4][3];
  uint32_t lights;
  // The start: the holder's start child and point, the children read, and the start child's
  // points and its first point.
  uint32_t start_child, start_point, children, start_points;
  float start[3];
  float start_patches[kStartPatches][3];
  uint32_t start_neighbours[kStartPatches][4];
  // The actor the shell's loader makes, placed at the start as the loader places it (its
  // action objects not loaded): the placement's answer and the actor's position.
  uint32_t placed;
  float actor[3];
  // The mover child: its mover's path entry and flags; the camera zones, the first one's
  // kind and box.
  uint32_t mover_path, mover_flags;
  // The mover's trigger: its element's kind, state and phase, its items and the first one's
  // kind.
  uint32_t element_kind, element_state, element_items, item_kind;
  float element_phase;
  uint32_t zones;
  int32_t zone_kind;
  float zone_box[6], zone_frame[3], zone_rate;
  // The billboards the level objects read: their count, and each one's position and size in
  // list order, and whether it has its model; each one's colour, its model's prelight words,
  // its id and whether the level objects' lookup by that id finds it.
  uint32_t billboards;
  float billboard[3][5];
  uint32_t billboard_models;
  uint32_t billboard_colour[3];
  uint32_t billboard_prelight[3][4];
  uint32_t billboard_id[3];
  uint32_t billboard_found[3];
  // The level's texture dictionary, current; the simulated bodies: the serial count, the
  // first one's sparks, whether its texture is the dictionary's and whether it has its model.
  uint32_t dictionary_texture;
  uint32_t bodies, body_sparks, body_texture, body_model;
};

class LevelReader final : public LevelScratch {
 public:
  LevelReader() { SetUp(); }
  void TestBody() override {}

  Loaded Read(const std::vector<uint8_t>& bytes) {
    files.Put("level", bytes);
    const uint32_t stream = OpenFile("level", game::kStreamRead);
    env().Store<u32>(game::kSharedOpenStream, stream);
    // The level's dictionaries, as the shell's loader brings them in before the level run.
    const uint32_t table = CallSymbol(sym::game::CrtOperatorNew.address, {164}).eax;
    Method(sym::game::TexDictTableConstruct.address, table);
    Method(sym::game::TexDictTableSetUp.address, table);
    const uint32_t selection = env().Load<u32>(game::kLevelTexDicts + 4);
    Method(sym::game::TexDictTableLoad.address, table, {selection});
    Method(sym::game::TexDictTableSelect.address, table, {selection});
    const uint32_t record = NewScene();
    EXPECT_EQ(Method(sym::game::SceneLoad.address, record, {game::kSceneLoadText}), 1u);
    const game::WorldRoot w = env()[Guest<game::WorldRoot>{record}];
    const uint32_t world = Method(sym::game::GetMember1.address, w.world_holder().Get().address);
    CallSymbol(sym::game::SimBodyLibraryLoadStream.address, {stream, world});
    Loaded loaded{};
    loaded.level_value = w.level_version();
    for (uint32_t n = 0; n < 11; ++n) {
      if (env().Load<u32>(record + 12 + 4 * n) != 0) loaded.members_made |= 1u << n;
    }
    std::tie(loaded.error_module, loaded.error_code) = TakeError();
    const game::WorldHolder h = env()[w.world_holder().Get()];
    if (h.name() != 0)
      std::strncpy(loaded.world_name, reinterpret_cast<const char*>(mem + h.name()), 31);
    if (const Guest<game::Box> box = h.world_box(); box)
      std::memcpy(loaded.box, mem + box.address, 24);
    if (world != 0) {
      const game::WorldSector root =
          env()[Guest<game::WorldSector>{env()[Guest<game::World>{world}].root()}];
      loaded.vertices = root.vertex_count();
      loaded.triangles = root.triangle_count();
    }
    const uint32_t head = env()[w.path_list().Get()].head();
    for (uint32_t e = head; e != 0; e = env()[Guest<game::PathEntry>{e}].next()) ++loaded.paths;
    if (head != 0) {
      const game::PointPath path =
          env()[Guest<game::PointPath>{env()[Guest<game::PathEntry>{head}].payload()}];
      loaded.path_point_count = static_cast<uint32_t>(s32{path.count()});
      uint32_t i = 0;
      for (uint32_t p = path.first(); p != 0 && i < 4; p = env()[Guest<game::PathPoint>{p}].next())
        std::memcpy(loaded.path_points[i++],
                    mem + env()[Guest<game::PathPoint>{p}].position().address, 12);
    }
    const game::LightList lights = env()[w.light_list().Get()];
    loaded.lights = lights.count();
    loaded.start_child = h.first_word();
    loaded.start_point = h.second_word();
    const game::ChildListOwner owner = env()[w.child_list_owner().Get()];
    loaded.children = owner.child_count();
    for (uint32_t c = owner.first_child(); c != 0;
         c = env()[Guest<game::ChildListNode>{c}].next()) {
      const game::ChildListNode node = env()[Guest<game::ChildListNode>{c}];
      if (node.has_mover() != 0) {
        const game::ChildMover m = env()[Guest<game::ChildMover>{node.mover()}];
        loaded.mover_path =
            m.path_entry() != 0 ? u32{env()[Guest<game::PathEntry>{m.path_entry()}].id()} : 0;
        loaded.mover_flags = m.flags();
        if (node.first_element() != 0) {
          const game::ChildElement e = env()[Guest<game::ChildElement>{node.first_element()}];
          loaded.element_kind = e.kind();
          loaded.element_state = e.state();
          loaded.element_items = e.item_count();
          loaded.element_phase = env().Load<f32>(e.payload());
          if (e.first_item() != 0)
            loaded.item_kind = env()[Guest<game::ChildItem>{e.first_item()}].kind();
        }
      }
      if (node.id() != loaded.start_child || node.motion() == 0) continue;
      const game::ChildMotion m = env()[Guest<game::ChildMotion>{node.motion()}];
      loaded.start_points = m.count();
      if (m.data() == 0) continue;
      const uint32_t keys = env()[Guest<game::ChildKeyBlock>{m.data()}].keys();
      std::memcpy(loaded.start, mem + env()[Guest<game::ChildKey>{keys}].point(), 12);
      for (uint32_t p = 0; p < kStartPatches && p < m.count(); ++p) {
        const game::ChildKey k = env()[Guest<game::ChildKey>{keys + game::ChildKey::kSize * p}];
        std::memcpy(loaded.start_patches[p], mem + k.point(), 12);
        for (uint32_t i = 0; i < 4; ++i) loaded.start_neighbours[p][i] = k.neighbours()[i];
      }
    }
    const game::CameraController controller = env()[w.camera_holder().Get()];
    loaded.zones = controller.zone_count();
    if (controller.first_zone() != 0) {
      const game::CameraZone z = env()[Guest<game::CameraZone>{controller.first_zone()}];
      loaded.zone_kind = z.kind();
      std::memcpy(loaded.zone_box, mem + z.box(), 24);
      std::memcpy(loaded.zone_frame, mem + z.point().address, 12);
      loaded.zone_rate = z.rate();
    }
    loaded.billboards = env().Load<u32>(game::kBillboardCount);
    uint32_t i = 0;
    for (uint32_t n = env().Load<u32>(game::kBillboardListHead); n != 0 && i < 3;
         n = env()[Guest<game::LevelObjectNode>{n}].next(), ++i) {
      const game::Billboard b =
          env()[Guest<game::Billboard>{env()[Guest<game::LevelObjectNode>{n}].object()}];
      for (uint32_t k = 0; k < 3; ++k) loaded.billboard[i][k] = b.position()[k];
      loaded.billboard[i][3] = b.width();
      loaded.billboard[i][4] = b.height();
      loaded.billboard_colour[i] = b.colour();
      loaded.billboard_id[i] = env()[Guest<game::LevelObjectNode>{n}].id();
      loaded.billboard_found[i] =
          Method(sym::game::LevelObjectFindById.address, w.level_objects().Get().address,
                 {loaded.billboard_id[i]}) == n
              ? 1
              : 0;
      if (b.model() == 0) continue;
      ++loaded.billboard_models;
      const uint32_t link = env()[env()[Guest<game::Model>{b.model()}].parts()].next();
      if (link == 0) continue;
      const uint32_t geometry =
          env()[Guest<game::ModelPart>{game::ModelPartOfNode(link)}].geometry();
      const uint32_t prelight = env()[Guest<game::Geometry>{geometry}].prelight();
      for (uint32_t v = 0; v < 4 && prelight != 0; ++v)
        loaded.billboard_prelight[i][v] = env().Load<u32>(prelight + 4 * v);
    }
    const uint32_t spark =
        CallNamed("game::TexDictFindTexture",
                  {CallNamed("game::TexDictGetCurrent", {}), PlantString(kSparkTexture)});
    loaded.dictionary_texture = spark != 0 ? 1 : 0;
    loaded.bodies = env().Load<u32>(game::kBodyListSerialCount);
    if (const uint32_t node = env().Load<u32>(game::kBodyListHead); node != 0) {
      const game::SimBody b =
          env()[Guest<game::SimBody>{env()[Guest<game::LevelObjectNode>{node}].object()}];
      loaded.body_sparks = b.element_count();
      loaded.body_texture = b.texture() != 0 && b.texture() == spark ? 1 : 0;
      loaded.body_model = b.model() != 0 ? 1 : 0;
    }
    const uint32_t actor =
        CallSymbol(sym::game::CrtOperatorNew.address, {game::ActorRecord::kSize}).eax;
    Method(sym::game::GameRecordConstruct.address, actor);
    env()[game::kActorPointer] = Guest<game::ActorRecord>{actor};
    loaded.placed = Method(sym::game::GameRecordSetUp.address, actor, {0});
    std::memcpy(loaded.actor, mem + actor + 192, 12);
    Env g = env();
    loaded.at_end = game::StreamAtEnd(g, Guest<game::Stream>{stream}) ? 1 : 0;
    return loaded;
  }
};

uint32_t Word(const uint8_t* at, size_t offset) {
  uint32_t w;
  std::memcpy(&w, at + offset, 4);
  return w;
}
float Float(const uint8_t* at, size_t offset) {
  float f;
  std::memcpy(&f, at + offset, 4);
  return f;
}

// The payload of the level file's chunk of the type, found as the readers find it: past the
// texture dictionary's chunk and the level value, skipping the chunks of other types by their
// sizes. The world holder's chunk is followed by its world's chunk and two words, which its
// size does not count.
std::optional<std::vector<uint8_t>> Chunk(const std::vector<uint8_t>& file, uint32_t type) {
  size_t at = 12 + Word(file.data(), 4) + 4;
  while (at + 12 <= file.size()) {
    const uint32_t t = Word(file.data(), at), size = Word(file.data(), at + 4);
    at += 12;
    if (at + size > file.size()) return std::nullopt;
    if (t == type) return std::vector<uint8_t>(file.begin() + at, file.begin() + at + size);
    at += size;
    if (t == game::kWorldHolderChunk) {
      at += 12 + Word(file.data(), at + 4) + 8;
    }
  }
  return std::nullopt;
}

// The shell's own level loader on level 1, from the disc's root: its answer, whether it
// opened the file at the disc path, the scene it made, the actor it placed, how many of the
// actor's named actions got an object with a model, and whether the object it is shown by has
// one.
struct ShellLoaded {
  uint32_t answer, opened, scene_made, level;
  float actor[3];
  uint32_t action_models, shown_model;
  // Of each action of the ledger's main list, in the list's order: its object's animation
  // kind word (+576), its length (the handle's float 0), its entry's key, and the kind word and
  // length of the clip the key names (0 when it names none), and the first three indices of
  // its model's first mesh, which the pictures draw.
  struct Action {
    uint32_t action, kind;
    float length;
    uint32_t key, clip_kind;
    float clip_length;
    uint32_t indices[3];
  } actions[4];
};

class ShellLoader final : public LevelScratch {
 public:
  ShellLoader() { SetUp(); }
  void TestBody() override {}

  ShellLoaded Load(const std::vector<uint8_t>& bytes) {
    ShellLoaded loaded{};
    loaded.answer = LoadLevelThroughShell(1, bytes);
    const std::string path = std::string("D:\\") + LevelDiscPath(1);
    for (const auto& [name, mode] : files.Opens()) loaded.opened += name == path ? 1 : 0;
    loaded.scene_made = env()[game::kWorldRootPointer].Get().address != 0 ? 1 : 0;
    loaded.level = env().Load<u32>(game::kCurrentLevelNumber);
    const uint32_t actor = env()[game::kActorPointer].Get().address;
    if (actor == 0) return loaded;
    std::memcpy(loaded.actor, mem + actor + 192, 12);
    const uint32_t objects = env()[env()[game::kWorldRootPointer]].object_table().Get().address;
    const auto model_of = [&](uint32_t handle) {
      return handle != 0xFFFFFFFF &&
             Method(sym::game::HandleGetModel.address, objects, {handle}) != 0;
    };
    const game::ActorRecord a = env()[Guest<game::ActorRecord>{actor}];
    for (const uint32_t action : PlayerModelActions())
      loaded.action_models += model_of(a.handles()[action]);
    Env g = env();
    for (size_t i = 0; i < PlayerModelActions().size() && i < std::size(loaded.actions); ++i) {
      ShellLoaded::Action& taken = loaded.actions[i];
      taken.action = PlayerModelActions()[i];
      const uint32_t handle = a.handles()[taken.action];
      const uint32_t object = Method(sym::game::ObjectFromHandle.address, objects, {handle});
      if (object != 0) taken.kind = g[Guest<game::Object>{object}].kind();
      if (const uint32_t model = Method(sym::game::HandleGetModel.address, objects, {handle});
          model != 0) {
        const uint32_t node = g[g[Guest<game::Model>{model}].parts()].next();
        const game::ModelPart part = g[Guest<game::ModelPart>{game::ModelPartOfNode(node)}];
        const uint32_t meshes = g[Guest<game::Geometry>{part.geometry()}].mesh_header();
        if (meshes != 0) {
          const game::MeshHeader h = g[Guest<game::MeshHeader>{meshes}];
          const game::Mesh first =
              g[Guest<game::Mesh>{meshes + game::MeshHeader::kSize + h.first_mesh_offset()}];
          for (uint32_t k = 0; k < 3 && k < first.index_count(); ++k)
            taken.indices[k] = g.Load<u16>(first.indices() + 2 * k);
        }
      }
      taken.length =
          static_cast<float>(g.Call(sym::game::HandleGetFloatValue, objects, handle, 0u));
      taken.key = a.keys()[taken.action];
      const uint32_t clip =
          Method(sym::game::ObjectTableClipFromHandle.address, objects, {taken.key});
      if (clip == 0) continue;
      taken.clip_kind = g[Guest<game::Resource>{clip}].kind();
      taken.clip_length = static_cast<float>(g.Call(sym::game::ClipResourceLength, clip));
    }
    loaded.shown_model = model_of(Method(sym::game::GetTableEntryWithFallback.address, actor));
    return loaded;
  }
};

// Level 1 played frame by frame in the scratch, as the shell's update and drawing run it
// (the scene's clock advanced by a sixtieth of a second in whole milliseconds, its update, the
// actor's frame, the scene's drawing pass), with one press of a control on one frame: the pad
// command word the shell's update gives the actor holds that control's bits then, in the
// controller layout the front end sets up (right 1, left 2, down 4, up 8).
constexpr uint32_t kFrameMs = 16;
struct PlayedFrame {
  float at[3], saved[3], target[3];
  // The shown object's clip time and length.
  float time, length;
  uint32_t action, flags, point;
};
constexpr uint32_t kPlayedFrames = 300;
struct Played {
  uint32_t loaded;
  PlayedFrame frames[kPlayedFrames];
};

class LevelPlayer final : public LevelScratch {
 public:
  LevelPlayer() { SetUp(); }
  void TestBody() override {}

  Played Play(const std::vector<uint8_t>& bytes, uint32_t press_frame, uint32_t mask) {
    Played played{};
    InstallPlayStandIns();
    // The scratch has no controllers to rumble: the arrival's rumble does nothing, and the
    // console library finds no device when the rumble stops.
    FakeAt(sym::game::StartRumble, [](u32, u32, u32) {});
    FakeAt<u32(u32), Convention::kStdcall>(sym::game::SdkXGetDevices.address,
                                           [](u32) { return 0u; });
    played.loaded = LoadLevelThroughShell(1, bytes);
    if (played.loaded != 1) return played;
    const std::pair<uint32_t, uint32_t> layout[] = {{game::kStepRightMask, 1},
                                                    {game::kStepLeftMask, 2},
                                                    {game::kStepDownMask, 4},
                                                    {game::kStepUpMask, 8}};
    for (const auto& [at, bits] : layout) env().Store<u32>(at, bits);
    Env g = env();
    const game::Shell s = g[game::CurrentShell(g)];
    const uint32_t level = s.scene().Get().address, record = s.game_record().Get().address;
    const uint32_t objects = g[g[game::kWorldRootPointer]].object_table().Get().address;
    const game::ActorRecord a = g[s.game_record().Get()];
    for (uint32_t f = 0; f < kPlayedFrames; ++f) {
      s.buttons() = f == press_frame ? g.Load<u32>(mask) : 0;
      Method(sym::game::SceneAdvanceClock.address, level, {kFrameMs});
      Method(sym::game::SceneStep.address, level);
      Method(sym::game::GameRecordStep.address, record);
      Method(sym::game::SceneRender.address, level);
      PlayedFrame& p = played.frames[f];
      std::memcpy(p.at, mem + a.position().Address(), 12);
      std::memcpy(p.saved, mem + a.position_a().Address(), 12);
      std::memcpy(p.target, mem + a.position_b().Address(), 12);
      const uint32_t shown = Method(sym::game::GetTableEntryWithFallback.address, record);
      p.time = static_cast<float>(g.Call(sym::game::HandleGetAnimationTime, objects, shown));
      p.length = static_cast<float>(g.Call(sym::game::HandleGetFloatValue, objects, shown, 0u));
      p.action = a.index();
      p.flags = a.flags();
      p.point = a.spot();
    }
    return played;
  }
};

// What `load` makes in a child process, copied back; nothing when the child failed.
template <class Result, class Load>
std::optional<Result> InChild(Load load) {
  const std::optional<std::vector<uint8_t>> words =
      platform::testing::BytesFromChild([&]() -> std::optional<std::vector<uint8_t>> {
        const Result result = load();
        if (::testing::Test::HasFailure()) return std::nullopt;
        std::vector<uint8_t> out(sizeof result);
        std::memcpy(out.data(), &result, sizeof result);
        return out;
      });
  if (!words || words->size() != sizeof(Result)) return std::nullopt;
  Result result;
  std::memcpy(&result, words->data(), sizeof result);
  return result;
}

std::optional<Loaded> LoadInChild(const std::vector<uint8_t>& bytes) {
  return InChild<Loaded>([&] { return (new LevelReader)->Read(bytes); });
}

std::optional<ShellLoaded> ShellLoadInChild(const std::vector<uint8_t>& bytes) {
  return InChild<ShellLoaded>([&] { return (new ShellLoader)->Load(bytes); });
}

TEST(LevelFile, LoadsThroughTheLevelRunToItsEnd) {
  const std::vector<uint8_t> bytes = LevelFileBytes();
  ASSERT_GT(bytes.size(), 4u);
  const std::optional<Loaded> loaded = LoadInChild(bytes);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->level_value, kLevelFileVersion);
  EXPECT_EQ(loaded->members_made, 0x7FFu);
  // Every member found its chunk where the one before it ended: the last error is the world
  // render states' (set outside a camera update), not the stream's end of data, which a
  // member looking for its chunk past the others' would leave.
  EXPECT_EQ(loaded->error_module, 1u);
  EXPECT_EQ(loaded->error_code, game::kErrorNotInCameraUpdate);
  EXPECT_EQ(loaded->at_end, 1u);

  // The room: its world box the room's own, from the floor to the walls' tops; a floor and
  // four walls of two triangles each.
  EXPECT_STREQ(loaded->world_name, kRoomName);
  const float box[6] = {kRoomHalf, kWallHeight, kRoomHalf, -kRoomHalf, 0, -kRoomHalf};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(loaded->box[i], box[i]) << i;
  EXPECT_EQ(loaded->vertices, 20u);
  EXPECT_EQ(loaded->triangles, 10u);
}

TEST(LevelFile, HoldsThePathAndTheLights) {
  const std::vector<uint8_t> bytes = LevelFileBytes();
  const std::optional<Loaded> loaded = LoadInChild(bytes);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->paths, 1u);
  ASSERT_EQ(loaded->path_point_count, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(loaded->path_points[i][k], kPathPoints[i][k]) << i;
  }
  // The light chunk carries the two lights, the lamp second; level 1's load makes the light
  // list's three default lights and keeps none of the chunk's.
  EXPECT_EQ(loaded->lights, 3u);
  const std::optional<std::vector<uint8_t>> chunk = Chunk(bytes, game::kLightChunk);
  ASSERT_TRUE(chunk);
  ASSERT_EQ(chunk->size(), 2 * game::LightDesc::kSize);
  const uint8_t* lamp = chunk->data() + game::LightDesc::kSize;
  EXPECT_EQ(Word(lamp, 8), 2u);
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(Float(lamp, 16 + 4 * k), kLampPosition[k]) << k;
  EXPECT_EQ(Float(lamp, 68), kLampRadius);
}

// The mover child moves along the level's path, started by the read as the movers' reset
// starts it, with its trigger and action; the camera controller holds the zone turning its frame
// over the room.
TEST(LevelFile, HoldsAMoverOnThePathWithItsTriggerAndACameraZone) {
  const std::optional<Loaded> loaded = LoadInChild(LevelFileBytes());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->mover_path, game::kFirstPathId);
  EXPECT_EQ(loaded->mover_flags,
            game::kMoverStartWhenReset | game::kMoverRunning | game::kMoverFirstPlacement);
  EXPECT_EQ(loaded->element_kind, game::kElementMoverPhase);
  EXPECT_EQ(loaded->element_state, game::kElementArmed);
  EXPECT_EQ(loaded->element_phase, kTriggerPhase);
  EXPECT_EQ(loaded->element_items, 1u);
  EXPECT_EQ(loaded->item_kind, game::kItemClearQueue);
  EXPECT_EQ(loaded->zones, 1u);
  EXPECT_EQ(loaded->zone_kind, kTurnZoneKind);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(loaded->zone_box[i], kCameraZoneBox[i]) << i;
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(loaded->zone_frame[i], kCameraZoneFrame[i]) << i;
  EXPECT_EQ(loaded->zone_rate, kCameraZoneRate);
}

// The level objects' billboards come back with their places, sizes, colours and models, in
// the order they were made: each one's quad lit by its colour in every corner, and its id in
// list A's range, where the level objects' lookup by id finds it.
TEST(LevelFile, HoldsTheBillboards) {
  const std::optional<Loaded> loaded = LoadInChild(LevelFileBytes());
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->billboards, 3u);
  EXPECT_EQ(loaded->billboard_models, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(loaded->billboard[i][k], kBillboardPositions[i][k]);
    EXPECT_EQ(loaded->billboard[i][3], kBillboardSize[0]);
    EXPECT_EQ(loaded->billboard[i][4], kBillboardSize[1]);
    EXPECT_EQ(loaded->billboard_colour[i], kBillboardColour)
        << std::hex << loaded->billboard_colour[i];
    for (uint32_t v = 0; v < 4; ++v)
      EXPECT_EQ(loaded->billboard_prelight[i][v], kBillboardColour) << "corner " << v;
    EXPECT_GE(loaded->billboard_id[i], kListAFirstId) << std::hex << loaded->billboard_id[i];
    EXPECT_LE(loaded->billboard_id[i], kListALastId) << std::hex << loaded->billboard_id[i];
    EXPECT_EQ(loaded->billboard_found[i], 1u);
  }
  EXPECT_NE(loaded->billboard_id[0], loaded->billboard_id[1]);
  EXPECT_NE(loaded->billboard_id[1], loaded->billboard_id[2]);
}

// The shell's level loader builds level 1's path from the ledger's level tables, reads the
// file through the level run's load and the level objects' reader, and places the actor at
// the level's start; the actor's load reads a model for each action the ledger names from the
// level stream, after the members (a model missing there would take the level objects' bytes),
// and the object the actor is shown by has one.
TEST(LevelFile, TheShellsLevelLoaderLoadsLevel1) {
  const std::optional<ShellLoaded> shell_loaded = ShellLoadInChild(LevelFileBytes());
  ASSERT_TRUE(shell_loaded);
  const ShellLoaded& loaded = *shell_loaded;
  EXPECT_EQ(loaded.answer, 1u);
  EXPECT_EQ(loaded.opened, 1u);
  EXPECT_EQ(loaded.scene_made, 1u);
  EXPECT_EQ(loaded.level, 1u);
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(loaded.actor[k], kStartPoint[k]) << k;
  EXPECT_GE(PlayerModelActions().size(), 1u);
  EXPECT_EQ(loaded.action_models, PlayerModelActions().size());
  EXPECT_EQ(loaded.shown_model, 1u);
}

// Each action the actor's load reads a model for can be taken: its object plays its model of
// two morph targets as its one clip (kind 8), for one morph key's span, k x (2 - 1), and its
// entry's key names the hierarchy clip (kind 2) the load read after the model, as long. Its
// model keeps the triangle the disc wrote.
TEST(LevelFile, TheActorsActionsHaveClipsOfALengthAndKeys) {
  const std::optional<ShellLoaded> shell_loaded = ShellLoadInChild(LevelFileBytes());
  ASSERT_TRUE(shell_loaded);
  const ShellLoaded& loaded = *shell_loaded;
  const std::vector<uint32_t> actions = PlayerModelActions();
  ASSERT_GE(actions.size(), 1u);
  ASSERT_LE(actions.size(), std::size(loaded.actions));
  const float span = PlayerClipLength();
  ASSERT_GT(span, 0.0f);
  for (size_t i = 0; i < actions.size(); ++i) {
    const ShellLoaded::Action& a = loaded.actions[i];
    SCOPED_TRACE(a.action);
    EXPECT_EQ(a.action, actions[i]);
    EXPECT_EQ(a.kind, game::kObjectSingleClip);
    EXPECT_EQ(a.length, span * (2 - 1));
    ASSERT_TRUE(ActionHasEntry(a.action));
    EXPECT_NE(a.key, 0xFFFFFFFFu);
    EXPECT_EQ(a.clip_kind, game::kResourceKind2);
    EXPECT_EQ(a.clip_length, span);
    // The triangle as the disc wrote it: three corners, not a line that draws nothing.
    EXPECT_EQ(std::vector<uint32_t>(a.indices, a.indices + 3), (std::vector<uint32_t>{0, 2, 1}));
  }
}

// The level's texture dictionary comes in first and is current; the level objects'
// simulated body comes back with its sparks, its model and the dictionary's texture.
TEST(LevelFile, HoldsItsTextureDictionaryAndASimulatedBody) {
  const std::vector<uint8_t> bytes = LevelFileBytes();
  const std::optional<Loaded> loaded = LoadInChild(bytes);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->dictionary_texture, 1u);
  EXPECT_EQ(loaded->bodies, 1u);
  EXPECT_EQ(loaded->body_sparks, kBodySparks);
  EXPECT_EQ(loaded->body_texture, 1u);
  EXPECT_EQ(loaded->body_model, 1u);
  // The level has no body library: no chunk of the library's type, which the library's reader,
  // the level stream's last, would take for one.
  const std::vector<uint8_t>& library = testing::FullLedgerAt(game::kLibraryChunkType).value;
  ASSERT_EQ(library.size(), 4u);
  EXPECT_FALSE(Chunk(bytes, Word(library.data(), 0)));
}

// The world holder's two words name the start child and its point, as the actor's placement
// reads them; the child list carries the child with its two points.
TEST(LevelFile, HoldsTheActorsStart) {
  const std::optional<Loaded> loaded = LoadInChild(LevelFileBytes());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->children, 2u);
  EXPECT_EQ(loaded->start_point, 0u);
  ASSERT_EQ(loaded->start_points, kStartPatches) << std::hex << loaded->start_child;
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(loaded->start[k], kStartPoint[k]) << k;
  // The strips side by side, each the other's neighbour across the edge they share.
  const uint32_t none = 0xFFFFFFFF;
  const uint32_t neighbours[kStartPatches][4] = {{1, none, none, none}, {none, none, 0, none}};
  for (uint32_t p = 0; p < kStartPatches; ++p) {
    SCOPED_TRACE(p);
    for (uint32_t k = 0; k < 3; ++k)
      EXPECT_EQ(loaded->start_patches[p][k], kStartPatchPoints[p][k]);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(loaded->start_neighbours[p][i], neighbours[p][i]);
  }
  EXPECT_EQ(loaded->placed, 1u);
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(loaded->actor[k], kStartPoint[k]) << k;
}

// A press to one side, once the level's ring effect has run its course, moves the actor from
// the start to the neighbouring strip's point: while its action's clip plays it stands between
// where it was (its saved place) and that point (its target) by the clip's time over its
// length, and once the clip has ended it stands at the target, on the floor. A press to the
// other side, towards the -x wall, leaves it where it is.
TEST(LevelFile, APressMovesTheActorAlongTheFloorToTheNextPoint) {
  const std::vector<uint8_t> bytes = LevelFileBytes();
  constexpr uint32_t kPressFrame = 200;
  uint32_t moved = 0;
  for (const uint32_t mask : {game::kStepDownMask, game::kStepUpMask}) {
    SCOPED_TRACE(mask);
    const std::optional<std::vector<uint8_t>> words =
        platform::testing::BytesFromChild([&]() -> std::optional<std::vector<uint8_t>> {
          const Played played = (new LevelPlayer)->Play(bytes, kPressFrame, mask);
          if (::testing::Test::HasFailure()) return std::nullopt;
          std::vector<uint8_t> out(sizeof played);
          std::memcpy(out.data(), &played, sizeof played);
          return out;
        });
    ASSERT_TRUE(words && words->size() == sizeof(Played));
    auto played = std::make_unique<Played>();
    std::memcpy(played.get(), words->data(), sizeof(Played));
    ASSERT_EQ(played->loaded, 1u);
    const PlayedFrame* f = played->frames;
    for (uint32_t i = 0; i < kPressFrame; ++i) {
      SCOPED_TRACE(i);
      for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(f[i].at[k], kStartPoint[k]);
    }
    const float* neighbour = kStartPatchPoints[1];
    if (f[kPressFrame].target[0] != neighbour[0]) {
      for (uint32_t i = kPressFrame; i < kPlayedFrames; ++i) {
        SCOPED_TRACE(i);
        for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(f[i].at[k], kStartPoint[k]);
      }
      continue;
    }
    ++moved;
    uint32_t moving = 0, ended = kPlayedFrames;
    for (uint32_t i = kPressFrame; i < kPlayedFrames; ++i) {
      SCOPED_TRACE(i);
      const PlayedFrame& p = f[i];
      if ((p.flags & 1) == 0) {
        ended = i;
        break;
      }
      ++moving;
      ASSERT_GT(p.length, 0.0f);
      const double r = double{p.time} / double{p.length};
      for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(p.target[k], neighbour[k]);
        EXPECT_EQ(p.saved[k], kStartPoint[k]);
        EXPECT_NEAR(p.at[k], p.saved[k] + (p.target[k] - p.saved[k]) * r, 1e-4) << k;
      }
    }
    EXPECT_GT(moving, 2u);
    ASSERT_LT(ended, kPlayedFrames);
    for (uint32_t i = ended; i < kPlayedFrames; ++i) {
      SCOPED_TRACE(i);
      for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(f[i].at[k], neighbour[k]) << k;
      EXPECT_EQ(f[i].point, 1u);
    }
  }
  EXPECT_EQ(moved, 1u);
}

}  // namespace
}  // namespace qv::game_start::level_file_test
