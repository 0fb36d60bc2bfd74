// The game's level readers on the game's test fixtures, for the fuzz targets and the seeds
// of their corpora (fuzz_game_corpus_generator).

#include "fuzz/game_readers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/file_functions.h"
#include "engine/core/string_functions.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "fuzz/game_fixture_run.h"
#include "game/bodies/billboard_objects.h"
#include "game/bodies/image_data.h"
#include "game/bodies/level_objects_manager.h"
#include "game/bodies/level_render_states.h"
#include "game/bodies/testing/billboard_fixture.h"
#include "game/bodies/testing/body_list_fixture.h"
#include "game/bodies/testing/level_objects_fixture.h"
#include "game/camera/camera_stream.h"
#include "game/camera/camera_zones.h"
#include "game/camera/light_list.h"
#include "game/camera/testing/camera_life_fixture.h"
#include "game/camera/testing/light_fixture.h"
#include "game/camera/testing/memory_streams.h"
#include "game/camera/testing/path_list_fixture.h"
#include "game/commands/child_records.h"
#include "game/commands/testing/child_list_fixture.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/common/pack_archive.h"
#include "game/common/testing/pack_fixture.h"
#include "game/objects/object_records.h"
#include "game/objects/object_state.h"
#include "game/objects/testing/table_fixture.h"
#include "game/records/level_object_manager.h"
#include "game/records/world_root.h"
#include "game/shell/mirror_textures.h"
#include "game/shell/proc_textures.h"
#include "game/shell/testing/texture_effect_fixture.h"
#include "game/shell/texture_effect_stream.h"
#include "game/testing/game_fixture.h"
#include "game/testing/stream_bytes.h"
#include "runtime/guest_strings.h"
#include "runtime/memory.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::fuzz {
namespace {

using game::GuestMemset;
using game::testing::Fake;
using game::testing::GameFixture;
using game::testing::WithMemoryStreams;
using qv::testing::ChunkBytes;

// Inputs past this are cut: the readers see the stream's size, and a larger one only
// slows the fuzzer down.
constexpr size_t kMaxStreamBytes = 0x10000;

struct Input {
  uint8_t variant = 0;
  Bytes stream;
};

Input Split(std::span<const uint8_t> input) {
  Input in;
  // An empty stream still has a buffer for the fixture to plant it from.
  in.stream.reserve(1);
  if (input.empty()) return in;
  in.variant = input[0];
  const size_t n = std::min(input.size() - 1, kMaxStreamBytes);
  in.stream.assign(input.begin() + 1, input.begin() + 1 + static_cast<std::ptrdiff_t>(n));
  return in;
}

Bytes WithVariant(uint8_t variant, const Bytes& stream) {
  Bytes out{variant};
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// The level data versions the readers tell apart, 0x1000 to 0x101F.
u32 VersionOf(uint8_t variant) {
  return 0x1000 + (variant & 0x1F);
}

// A reader on its served game fixture (fuzz/game_fixture_run.h): Begin(variant) makes the
// owner the reader fills, ReadStream(stream) reads the input's stream into it and End()
// releases all it holds; for the seeds, Begin(kSeedVariant), Write(seeds) and End().
template <class Derived, class Fixture>
class ReaderRun : public ServedFixture<Fixture> {
 public:
  void Read(const Input& in) {
    Derived& d = static_cast<Derived&>(*this);
    d.Begin(in.variant);
    const u32 stream = d.OpenRead(in.stream);
    d.ReadStream(stream);
    d.Close(stream);
    d.End();
  }
  std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    Once([&] {
      Derived& d = static_cast<Derived&>(*this);
      d.Begin(Derived::kSeedVariant);
      d.Write(seeds);
      d.End();
    });
    return seeds;
  }

 protected:
  // The body on this fixture, made for it alone.
  template <class Body>
  void Once(Body body) {
    Derived& d = static_cast<Derived&>(*this);
    this->Make(d);
    this->PutBack();
    body();
    this->CheckAfterInput();
    this->TakeDown(d);
  }
};

// ---- The light list ----------------------------------------------------------------------

// Level 11 and level 25 keep the chunk's records; another level drops them.
constexpr u32 kLightLevels[3] = {11, 25, 4};

class LightRun : public ReaderRun<LightRun, WithMemoryStreams<game::testing::LightFixture>> {
 public:
  static constexpr uint8_t kSeedVariant = 0;
  void Begin(uint8_t variant) {
    OpenStreamModule();
    Env g = env();
    list_ = g.Call(sym::game::CrtOperatorNew, u32{game::LightList::kSize});
    CallThiscall(sym::game::LightListConstruct.address, list_);
    CallThiscall(sym::game::LightListInit.address, list_);
    g.Store<u32>(game::kCurrentLevelNumber, kLightLevels[variant % 3]);
  }
  void ReadStream(u32 stream) { Call(sym::game::LightListRead.address, stream); }
  void Write(std::vector<Seed>& seeds) {
    // The three default lights the read makes without a stream, and one of each kind.
    Call(sym::game::LightListRead.address, 0u);
    seeds.push_back({"defaults", WithVariant(0, Written())});
    for (const u32 kind : {0u, 1u, 2u, 3u}) Call(sym::game::LightListCreate.address, kind, 0u);
    seeds.push_back({"each_kind", WithVariant(0, Written())});
    seeds.push_back({"each_kind_dropped", WithVariant(2, Written())});
  }
  void End() {
    Call(sym::game::LightListClear.address);
    Call(sym::game::LightListDelete.address, 1u);
    CloseStreamModule();
    // The fakes' logs, put back as the set-up left them.
    type_of.clear();
    moves.clear();
    turns.clear();
    cone_radians.clear();
  }

 private:
  template <class... A>
  u32 Call(u32 entry, const A&... args) {
    return CallThiscall(entry, list_, args...);
  }
  Bytes Written() {
    const u32 stream = OpenWrite();
    Call(sym::game::LightListWrite.address, stream);
    return CloseWrite(stream);
  }
  u32 list_ = 0;
};

// ---- The camera controller's zones -------------------------------------------------------

// The generations of the zone record, newest first.
constexpr u32 kZoneVersions[5] = {0x1015, 0x1012, 0x100F, 0x1007, 0x1006};

class ZoneRun : public ReaderRun<ZoneRun, WithMemoryStreams<game::testing::CameraLifeFixture>> {
 public:
  static constexpr uint8_t kSeedVariant = 0;
  void Begin(uint8_t variant) {
    OpenStreamModule();
    CallCdecl(sym::game::CameraCreateForWorld.address, kWorld, 0u);
    Env g = env();
    g[game::CurrentWorldRoot(g)].level_version() = kZoneVersions[variant % 5];
  }
  void ReadStream(u32 stream) { Call(sym::game::CameraControllerStreamRead.address, stream); }
  void Write(std::vector<Seed>& seeds) {
    seeds.push_back({"settings_only", WithVariant(0, Written())});
    AddZone(1, 0);
    AddZone(game::kSpotZoneKind, 3);
    seeds.push_back({"two_zones", WithVariant(0, Written())});
  }
  void End() {
    Call(sym::game::RemoveAllCameraZones.address);
    CallCdecl<void>(sym::game::CameraStateDestroy.address);
    CloseStreamModule();
    rasters.clear();
    near_clips.clear();
    far_clips.clear();
    projections.clear();
    windows.clear();
    look_ats.clear();
    clears.clear();
    world_parameters.clear();
    freed_sectors.clear();
  }

 private:
  template <class... A>
  u32 Call(u32 entry, const A&... args) {
    return CallThiscall(entry, controller, args...);
  }
  Bytes Written() {
    const u32 stream = OpenWrite();
    Call(sym::game::CameraControllerStreamWrite.address, stream);
    return CloseWrite(stream);
  }
  // A zone of the kind added from a description with numbered spots.
  void AddZone(s32 kind, u32 spots) {
    Env g = env();
    const u32 at = Allocate(game::CameraZone::kSize);
    for (u32 i = 0; i < game::CameraZone::kSize; i += 4) g.Store<u32>(at + i, 0);
    const game::CameraZone d = g[Guest<game::CameraZone>{at}];
    d.kind() = kind;
    for (u32 i = 0; i < 6; ++i) g.Store<f32>(d.box() + 4 * i, 10.0f + static_cast<f32>(i));
    for (u32 i = 0; i < 12; ++i) {
      g.Store<f32>(d.matrix() + 4 * (i + i / 3), 20.0f + static_cast<f32>(i));
    }
    u32 first = 0;
    for (u32 i = spots; i > 0; --i) {
      const u32 spot = g.Call(game::EngineMemory(g).allocate(), game::CameraSpot::kSize);
      const game::CameraSpot s = g[Guest<game::CameraSpot>{spot}];
      for (u32 w = 0; w < game::CameraSpot::kSize; w += 4) g.Store<u32>(spot + w, 0);
      s.number() = i;
      s.speed() = 0.5f * static_cast<f32>(i);
      s.next() = first;
      first = spot;
    }
    d.first_spot() = first;
    d.spot_count() = spots;
    Call(sym::game::AddCameraZone.address, at);
  }
};

// ---- The path list -----------------------------------------------------------------------

class PathRun : public ReaderRun<PathRun, game::testing::PathListFixture> {
 public:
  // The current point form; the writer's list is also read where the old one is.
  static constexpr uint8_t kSeedVariant = 0x1F;
  void Begin(uint8_t variant) { SetVersion(VersionOf(variant)); }
  void ReadStream(u32 stream) { List("game::EntryListRead", stream); }
  void Write(std::vector<Seed>& seeds) {
    using game::testing::HostPoint;
    using game::testing::OracleVec;
    const std::vector<OracleVec> four = {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 2}};
    const std::vector<HostPoint> two = {{{1, 2, 3}, 10.0f, 20.0f, 0.0f},
                                        {{4, 6, 3}, -5.0f, 2.5f, 1.0f}};
    MakePointPath(two, 1);
    MakeStoredCurvePath(four, 2);
    MakeNamedCurvePath(four, "d:\\paths\\fly.spl", 1);
    const qv::fuzz::Bytes bytes = Written();
    seeds.push_back({"each_kind", WithVariant(0x1F, bytes)});
    seeds.push_back({"each_kind_old_points", WithVariant(0x00, bytes)});
  }
  void End() {
    List("game::EntryListClear");
    copies.clear();
  }

 private:
  qv::fuzz::Bytes Written() {
    const u32 stream = OpenWrite();
    List("game::EntryListWrite", stream);
    return CloseWrite(stream);
  }
};

// ---- The texture-effect table ------------------------------------------------------------

class TextureEffectRun : public ReaderRun<TextureEffectRun, game::testing::TextureEffectFixture> {
 public:
  static constexpr uint8_t kSeedVariant = 0;
  void Begin(uint8_t) {}
  void ReadStream(u32 stream) { Call(sym::game::TextureEffectStreamRead.address, stream); }
  void Write(std::vector<Seed>& seeds) {
    seeds.push_back({"empty", WithVariant(0, Written())});
    Call(sym::game::TextureEffectAdd.address);
    // A texture record named as the texture read's fake makes them.
    Env g = env();
    const u32 texture = Allocate(88);
    GuestMemset(g, texture, 0, 88);
    WriteGuestCString(g, texture + 16, "abc");
    Call(sym::game::TextureEffectAddTexture.address, texture);
    seeds.push_back({"two_entries", WithVariant(0, Written())});
  }
  void End() {
    Call(sym::game::TextureEffectClear.address);
    log.clear();
  }

 private:
  template <class... A>
  u32 Call(u32 entry, const A&... args) {
    return CallThiscall(entry, table, args...);
  }
  Bytes Written() {
    const u32 stream = OpenWrite();
    Call(sym::game::TextureEffectStreamWrite.address, stream);
    return CloseWrite(stream);
  }
};

// ---- The child list ----------------------------------------------------------------------

class ChildListRun : public ReaderRun<ChildListRun, game::testing::ChildListFixture> {
 public:
  void Begin(uint8_t variant) { Version(VersionOf(variant)); }
  void ReadStream(u32 stream) { Call("game::ChildListRead", stream); }
  // The children and the list of ids, freed as the list's owner frees them.
  void End() {
    Call<void>("game::ChildListFreeAll");
    if (Owner().listed_ids() != 0) {
      Env g = env();
      g.Call(game::EngineMemory(g).free(), u32{Owner().listed_ids()});
      Owner().listed_ids() = 0;
    }
    log.clear();
    stopped_sounds.clear();
  }
  // Each on a fresh fixture.
  static std::vector<Seed> Seeds() {
    std::vector<Seed> seeds = {ChildListRun().Added()};
    for (const u32 version : {0x100Eu, 0x101Fu}) seeds.push_back(ChildListRun().Laid(version));
    return seeds;
  }

 private:
  // Children the list makes, one with keyed motion, written in the current version.
  Seed Added() {
    Seed seed;
    Once([&] {
      Version(0x101F);
      Call("game::ChildListAdd");
      GiveKeyedMotion(Find(Call("game::ChildListAdd")), 3);
      seed = {"added_children", WithVariant(0x1F, Written())};
      End();
    });
    return seed;
  }
  // A level's child laid by hand, with a mover, a block, a key table and every element and
  // item kind, read and written back.
  Seed Laid(u32 version) {
    Seed seed;
    Once([&] {
      Version(version);
      const u32 stream = OpenRead(LaidChunk(version));
      Call("game::ChildListRead", stream);
      Close(stream);
      seed = {"level_child_" + game::testing::Hex(version),
              WithVariant(static_cast<uint8_t>(version & 0x1F), Written())};
      End();
    });
    return seed;
  }
  Bytes Written() {
    const u32 stream = OpenWrite();
    Call("game::ChildListWrite", stream);
    return CloseWrite(stream);
  }
  // The payload words of each item kind and the words of each element kind the reader takes.
  static constexpr u32 kItemWords[10] = {4, 10, 4, 4, 6, 4, 0, 7, 5, 5};
  static constexpr u32 kElementWords[5] = {2, 4, 3, 1, 1};
  static Bytes Element(u32 kind, std::initializer_list<u32> item_kinds) {
    game::testing::Bytes e;
    e.U(0xE0 + kind).U(kind).U(0x99).U(0x16).U(static_cast<u32>(item_kinds.size()));
    for (u32 i = 0; i < kElementWords[kind]; ++i) e.U(0xA0 + i);
    for (const u32 k : item_kinds) {
      e.U(0x10 + k).U(0x44).U(k);
      for (u32 i = 0; i < kItemWords[k]; ++i) e.U(0x100 * (k + 1) + i);
      e.U(0xDE1A + k);
    }
    return e.b;
  }
  Bytes MatrixChunk() {
    const u32 m = PoolMatrix(1, 7.5f, 3);
    const u32 stream = OpenWrite();
    CallCdecl(sym::game::MatrixStreamWrite.address, m, stream);
    CallCdecl(sym::game::MatrixDestroy.address, m);
    return CloseWrite(stream);
  }
  Bytes LaidChunk(u32 version) {
    game::testing::Bytes child;
    child.U(game::kFirstChildId).U(0xB0).U(game::kNoTarget).U(0xFFFFFFFF).U(1).U(1).U(1);
    child.Append(MatrixChunk());
    if (version >= 0x100E) child.U(7).U(8);
    if (version >= 0x1010) child.U(0xFFFFFFFF).U(0);
    child.U(4).B('d').B('r').B('u').B('m').B(0);
    child.U(0x8000003).U(4).U(2).U(1).U(0).F(0.25f).F(-1.0f).F(0.0f).U(1).U(0).Fill(26, 0x300);
    child.Fill(6, 0x600);
    for (u32 i = 0; i < 6; ++i) child.F(10.0f + static_cast<f32>(i));
    child.F(0.5f).F(0.25f).F(0.125f).U(0x77);
    if (version >= 0x100D) child.U(0x1D);
    // A key table naming the child itself, then the elements.
    child.U(1).U(0x51).H(0x52).U(0x53).B(1).U(game::kFirstChildId).F(1).F(0).F(0);
    Bytes elements;
    for (const Bytes& e : {Element(0, {0, 1, 2, 3, 4}), Element(1, {5, 6}), Element(2, {7, 8, 9}),
                           Element(3, {}), Element(4, {6})}) {
      elements.insert(elements.end(), e.begin(), e.end());
    }
    child.U(1).U(static_cast<u32>(elements.size())).Append(elements);
    child.U(0).U(0).U(0);
    game::testing::Bytes payload;
    payload.U(1).U(game::kFirstChildId + 1).Append(child.b);
    return ChunkBytes().Chunk(game::kChildListChunk, payload.b).bytes();
  }
};

// ---- The billboards -----------------------------------------------------------------------

class BillboardRun
    : public ReaderRun<BillboardRun, WithMemoryStreams<game::testing::BillboardFixture>> {
 public:
  // Written with their models, and read where the chunk holds none.
  static constexpr uint8_t kSeedVariant = 0x14;
  void Begin(uint8_t variant) { env().Store<u32>(game::kLevelDataVersionWord, VersionOf(variant)); }
  void ReadStream(u32 stream) {
    CallCdecl<u32>(sym::game::BillboardsStreamRead.address, stream, kWorld);
  }
  void Write(std::vector<Seed>& seeds) {
    // Three billboards at their places.
    const struct {
      f32 width, height;
      u32 colour, mode;
      f32 x, y, z;
    } three[] = {{8.0f, 4.0f, 0x01020304, 0, 1.0f, 2.0f, 3.0f},
                 {2.0f, 6.0f, 0x0A0B0C0D, 1, -4.0f, 5.0f, 0.5f},
                 {12.0f, 1.0f, 0xFFEEDDCC, 7, 10.0f, 0.0f, -3.0f}};
    const u32 position = Allocate(12);
    for (const auto& b : three) {
      const u32 node = Create(Template(b.width, b.height, b.colour, b.mode));
      env().Store<f32>(position, b.x);
      env().Store<f32>(position + 4, b.y);
      env().Store<f32>(position + 8, b.z);
      CallCdecl<u32>(sym::game::BillboardSetPosition.address, node, position);
    }
    const u32 stream = OpenWrite();
    CallCdecl<u32>(sym::game::BillboardsStreamWrite.address, stream);
    const Bytes bytes = CloseWrite(stream);
    seeds.push_back({"three_with_models", WithVariant(0x14, bytes)});
    seeds.push_back({"three_read_without_models", WithVariant(0x13, bytes)});
  }
  void End() {
    DestroyAll();
    log.clear();
    world_of.clear();
    parts.clear();
    marker_of.clear();
  }

 private:
  static constexpr u32 kWorld = 0x5000;
};

// ---- The simulated bodies ------------------------------------------------------------------

class BodyRun : public ReaderRun<BodyRun, WithMemoryStreams<game::testing::BodyListFixture>> {
 public:
  static constexpr uint8_t kSeedVariant = 0x13;
  void Prepare() { FakeEngine(); }
  void Begin(uint8_t variant) {
    OpenStreamModule();
    env().Store<u32>(game::kLevelDataVersionWord, VersionOf(variant));
  }
  void ReadStream(u32 stream) {
    CallCdecl<u32>(sym::game::SimBodiesStreamRead.address, stream, game::testing::kListWorld);
  }
  void Write(std::vector<Seed>& seeds) {
    // Two serial bodies with textures around a fixed one, which the chunk leaves out.
    PlantTemplate(2, 3);
    const u32 first = Spawn();
    SpawnFixed();
    PlantTemplate(1, 1);
    const u32 second = Spawn();
    BodyOf(first).texture() = 0x7E01;
    BodyOf(second).texture() = 0x7E02;
    const u32 stream = OpenWrite();
    CallCdecl<u32>(sym::game::SimBodyLevelChunkWrite.address, stream);
    const Bytes bytes = CloseWrite(stream);
    seeds.push_back({"two_bodies", WithVariant(0x13, bytes)});
    seeds.push_back({"two_bodies_read_as_0x100B", WithVariant(0x0B, bytes)});
  }
  void End() {
    DestroyAll();
    CloseStreamModule();
    log.clear();
  }

 private:
  void FakeEngine() {
    // The engine routines the chunk reaches beyond the bodies, as the chunk's tests fake
    // them: a texture is one word in a chunk of type 6, the model build gives the body back.
    word_ = Allocate(4);
    Add<u32(u32, u32)>("game::TextureStreamWrite", [this](Env& e, u32 texture, u32 stream) {
      e.Store<u32>(word_, texture);
      if (e.Call(sym::game::StreamWriteChunkHeader, stream, 6u, 4u, 0x33002u, 0xFFFFu) == 0) {
        return 0u;
      }
      return e.Call(sym::game::StreamWrite, stream, word_, 4u);
    });
    Add<u32(u32)>("game::TextureStreamRead", [this](Env& e, u32 stream) {
      e.Store<u32>(word_, 0);
      e.Call(sym::game::StreamRead, stream, word_, 4u);
      return e.Load<u32>(word_);
    });
    Add<u32(u32, u32)>("game::SimBodyBuildModel", [](u32, u32 body) { return body; });
    Add<void(u32, u32)>("game::SimBodySetFrameMatrix", [](u32, u32) {});
    Add<void(u32)>("game::SimBodyApplyTexture", [](u32) {});
  }
  u32 word_ = 0;
};

// ---- The object table's object chunk ------------------------------------------------------

class ObjectRun : public ReaderRun<ObjectRun, game::testing::TableFixture> {
 public:
  static constexpr uint8_t kSeedVariant = 0x1F;
  void Begin(uint8_t variant) {
    PlantScene(kWorld);
    T().load_state() = 2;
    E()[Guest<game::WorldRoot>{scene}].level_version() = VersionOf(variant);
  }
  void Prepare() { fakes_.emplace(this); }
  void ReadStream(u32 stream) {
    CallThiscall(sym::game::ObjectTableStreamRead.address, table, stream, 0x6600u, 1u, 0u);
  }
  void Close(u32 stream) { CallCdecl(sym::game::StreamClose.address, stream, 0u); }
  void Write(std::vector<Seed>& seeds) {
    // Three objects, two sharing a model name, so that one model is stored for both.
    AddObject("rock", 0x2000002, 0xA1);
    AddObject("tree", 0x2000004, 0xB1);
    AddObject("rock", 0x2000006, 0xC1);
    const u32 stream = OpenWrite();
    CallThiscall(sym::game::ObjectTableStreamWrite.address, table, stream, 1u);
    const Bytes bytes = CloseWrite(stream);
    seeds.push_back({"three_objects", WithVariant(0x1F, bytes)});
    seeds.push_back({"three_objects_embedding_version", WithVariant(0x00, bytes)});
  }
  void End() {
    for (const u32 list : {T().resources().Address(), T().objects().Address()}) {
      CallThiscall<void>(sym::game::ObjectListRemoveAll.address, list);
    }
    deleted.clear();
    copies.clear();
  }
  void Finish() { fakes_.reset(); }

 private:
  static constexpr u32 kWorld = 0x6200;

  using Method0 = Fake<u32(u32), Convention::kThiscall>;
  using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;
  // The object's own methods the chunk calls, as the chunk's tests fake them: a model is one
  // word of the stream, and a state record whose model name is "bad" does not apply.
  struct Fakes {
    explicit Fakes(ObjectRun* owner) : t(owner) {}
    ObjectRun* t;
    std::optional<FakeBatch> batch{std::in_place, *t};
    Method0 construct{sym::game::ObjectConstruct.address, [t = t](Env& g, u32 self) {
                        std::memset(g.mem + self, 0, game::Object::kSize);
                        t->O(self).vtable() = t->object_vtable;
                        return self;
                      }};
    Method0 destroy{sym::game::ObjectDestroy.address, [](u32) { return 0u; }};
    Method0 record_init{sym::game::ObjectStateConstruct.address, [](Env& g, u32 self) {
                          std::memset(g.mem + self, 0, game::ObjectState::kSize);
                          return self;
                        }};
    Fake<void(u32, u32), Convention::kThiscall> fill{
        sym::game::ObjectSaveState.address, [t = t](Env& g, u32 self, u32 record) {
          const game::ObjectState r = g[Guest<game::ObjectState>{record}];
          std::memcpy(g.mem + r.model_name().Address(), g.mem + t->O(self).model_name().Address(),
                      32);
          r.handle() = u32{t->O(self).handle()};
        }};
    Fake<void(u32)> fix_order{sym::game::ObjectStateFromLittleEndian.address, [](u32) {}};
    Fake<void(u32), Convention::kThiscall> reset{sym::game::ObjectReset.address,
                                                 [t = t](u32 self) { t->O(self).model() = 0; }};
    Fake<u32(u32, u32, u32, u32), Convention::kThiscall> create{
        sym::game::ObjectCreateModelFromStream.address,
        [t = t](Env& g, u32 self, u32 stream, u32, u32) {
          const u32 word = t->Allocate(4);
          g.Call(sym::game::StreamRead, stream, word, 4u);
          t->O(self).model() = g.Load<u32>(word);
          return u32{t->O(self).model()};
        }};
    Method1 release{sym::game::ObjectRelease.address, [t = t](u32 self, u32) {
                      t->O(self).model() = 0;
                      return 1u;
                    }};
    Fake<u32(u32, u32, u32), Convention::kThiscall> copy_from{
        sym::game::ObjectCopyFrom131F2.address, [t = t](u32 self, u32 other, u32) {
          t->O(self).model() = u32{t->O(other).model()};
          return 1u;
        }};
    Fake<u32(u32, u32, u32, u32, u32, u32, u32), Convention::kThiscall> apply{
        sym::game::ObjectRestoreState.address,
        [t = t](Env& g, u32 self, u32 record, u32, u32, u32, u32, u32) {
          const game::ObjectState r = g[Guest<game::ObjectState>{record}];
          std::memcpy(g.mem + t->O(self).model_name().Address(), g.mem + r.model_name().Address(),
                      32);
          t->O(self).handle() = u32{r.handle()};
          return t->Text(r.model_name().Address()) == "bad" ? 0u : 1u;
        }};
    Method1 write_model{sym::game::ObjectWriteModel.address, [t = t](Env& g, u32 self, u32 stream) {
                          const u32 word = t->Allocate(4);
                          g.Store<u32>(word, t->O(self).model());
                          return g.Call(sym::game::StreamWrite, stream, word, 4u) != 0 ? 1u : 0u;
                        }};
    Fake<void(u32), Convention::kThiscall> on_insert{sym::game::ObjectAfterInsert.address,
                                                     [](u32) {}};
    bool built = (batch.reset(), true);
  };
  std::optional<Fakes> fakes_;
};

// ---- The level-object manager's own chunk --------------------------------------------------

// The level objects as a level reads them through their manager: the billboards' and the
// bodies' chunks found by stand-ins of their readers (each takes its chunk's first two
// words, as the manager's tests have them; their own readers have targets of their own),
// then from version 0x1009 the level's render states, and in mode 27 the sequence's nodes
// looked up. The variant's low five bits give the version (0x1009 to 0x101F), bit 5 the
// game mode, 27 or 33.
constexpr u32 kManagerModes[2] = {27, 33};
constexpr u32 kManagerFirstVersion = 0x1009;

class LevelObjectsRun : public ReaderRun<LevelObjectsRun, game::testing::LevelObjectsFixture> {
 public:
  static constexpr uint8_t kSeedVariant = 0x16;
  void Prepare() {
    OpenStreamModule();
    Env g = E();
    const game::WorldRoot root = g[PlantRecord<game::WorldRoot>()];
    holder_ = Allocate(8);
    root.world_holder() = Guest<game::WorldHolder>{holder_};
    g.Store<u32>(game::kWorldRootPointer.address, root.Address());
    manager_ = PlantRecord<game::LevelObjectManager>().address;
    words_ = Allocate(8);
    FakeBatch batch(*this);
    Add<u32(u32), Convention::kThiscall>("game::GetMember1", [](u32) { return kWorld; });
    // Every other id names a node; the read only keeps what it finds.
    Add<u32(u32, u32), Convention::kThiscall>("game::LevelObjectFindById", [](u32, u32 id) {
      return (id & 1) != 0 ? 0u : kNodes + 16 * (id & 0xFF);
    });
    Add<u32(u32, u32)>("game::BillboardsStreamRead", [this](Env& e, u32 stream, u32) {
      return ReadWords(e, stream, kBillboardChunk);
    });
    Add<u32(u32, u32)>("game::SimBodiesStreamRead", [this](Env& e, u32 stream, u32) {
      return ReadWords(e, stream, kBodyChunk);
    });
    Add<u32(u32)>("game::BillboardsStreamWrite", [this](Env& e, u32 stream) {
      return WriteWords(e, stream, kBillboardChunk, 0xB111);
    });
    Add<u32(u32)>("game::SimBodyLevelChunkWrite",
                  [this](Env& e, u32 stream) { return WriteWords(e, stream, kBodyChunk, 0xB0D1); });
  }
  void Begin(uint8_t variant) {
    Env g = E();
    g[game::CurrentWorldRoot(g)].level_version() = kManagerFirstVersion + (variant & 0x1F) % 23;
    g.Store<u32>(game::kCurrentLevelNumber, kManagerModes[(variant >> 5) & 1]);
  }
  void ReadStream(u32 stream) {
    CallThiscall(sym::game::LevelObjectsStreamRead.address, manager_, stream);
  }
  void Write(std::vector<Seed>& seeds) {
    // The render states of a level: two scaled words and a colour.
    Env g = E();
    const game::LevelRenderStates r = g[game::kLevelRenderStates];
    for (u32 i = 0; i < game::LevelRenderStates::kSize; i += 4) {
      g.Store<u32>(game::kLevelRenderStates.address + i, 0x01000000 * (i + 1) + 0x40);
    }
    r.red() = 0x80;
    const u32 stream = OpenWrite();
    CallThiscall(sym::game::LevelObjectsStreamWrite.address, manager_, stream);
    const Bytes bytes = CloseWritten(stream);
    seeds.push_back({"render_states_mode_27", WithVariant(0x16, bytes)});
    seeds.push_back({"render_states_mode_33", WithVariant(0x36, bytes)});
    seeds.push_back({"render_states_read_as_0x1011", WithVariant(0x1F, bytes)});
  }
  void End() {}
  void Finish() { CloseStreamModule(); }

 private:
  // The chunk types of the stand-ins, the manager's tests' own.
  static constexpr u32 kBillboardChunk = 0x26AA611;
  static constexpr u32 kBodyChunk = 0x26AA612;
  static constexpr u32 kWorld = 0x7300;
  static constexpr u32 kNodes = 0x7400;

  u32 ReadWords(Env& e, u32 stream, u32 type) {
    if (e.Call(sym::game::StreamFindChunk, stream, type, 0u, 0u) == 0) return 0;
    return e.Call(sym::game::StreamRead, stream, words_, 8u) == 8 ? 1u : 0u;
  }
  u32 WriteWords(Env& e, u32 stream, u32 type, u32 first) {
    e.Store<u32>(words_, first);
    e.Store<u32>(words_ + 4, first + 1);
    if (e.Call(sym::game::StreamWriteChunkHeader, stream, type, 8u, 0x33002u, 0xFFFFu) == 0) {
      return 0;
    }
    return e.Call(sym::game::StreamWrite, stream, words_, 8u) == 8 ? 1u : 0u;
  }
  u32 holder_ = 0;
  u32 manager_ = 0;
  u32 words_ = 0;
};

// ---- The object table's clip resources ---------------------------------------------------

// The clip chunk read into a fresh table through the real record reader: the level data
// version (the variant's low five bits) says whether every record carries its animation, and
// the variant's bit 5 whether the records are loaded; the engine's animations are a word's
// chunk each, as the chunk's round-trip test has them, each a guest block of its own.
class ResourceRun : public ReaderRun<ResourceRun, game::testing::TableFixture> {
 public:
  static constexpr uint8_t kSeedVariant = 0x2A;
  void Prepare() {
    PlantTextAt(game::kKind2TextA, ".anm");
    PlantTextAt(game::kKind2TextB, ".ANM");
    PlantTextAt(game::kKind16TextA, ".dlt");
    PlantTextAt(game::kKind16TextB, ".DLT");
    folder_ = PlantText("d:\\clips\\");
    fakes_.emplace(this);
    game::EngineFiles(E()).open() = fakes_->open_file.fn();
  }
  void Begin(uint8_t variant) {
    PlantScene(kWorld);
    E()[Guest<game::WorldRoot>{scene}].level_version() = VersionOf(variant);
    load_ = (variant >> 5) & 1;
  }
  void ReadStream(u32 stream) {
    CallThiscall(sym::game::ObjectTableReadResources.address, table, stream, folder_, load_);
  }
  void Close(u32 stream) { CallCdecl(sym::game::StreamClose.address, stream, 0u); }
  void Write(std::vector<Seed>& seeds) {
    // Two clips of one file, which share its animation, and one of a key table.
    struct Clip {
      const char* file;
      const char* name;
      u32 handle;
      u32 kind;
    };
    for (const Clip& c : {Clip{"walk.anm", "walk", 0x2800002, game::kResourceKind2},
                          Clip{"walk.anm", "walk fast", 0x2800004, game::kResourceKind2},
                          Clip{"jump.dlt", "jump", 0x2800006, game::kResourceKind16}}) {
      const game::Resource r = R(AddClip(c.file, c.name, c.handle));
      r.kind() = c.kind;
      (c.kind == game::kResourceKind2 ? r.kind2_object() : r.kind16_object()) = c.handle + 0x100;
    }
    const u32 stream = OpenWrite();
    CallThiscall(sym::game::ObjectTableWriteClips.address, table, stream, 0u);
    const Bytes bytes = CloseWrite(stream);
    // Written as a level after the embedding versions, read as one of them too.
    seeds.push_back({"three_clips", WithVariant(0x2A, bytes)});
    seeds.push_back({"three_clips_not_loaded", WithVariant(0x0A, bytes)});
    seeds.push_back({"three_clips_read_as_embedding", WithVariant(0x20, bytes)});
    CallThiscall<void>(sym::game::ObjectListRemoveAll.address, T().resources().Address());
  }
  void End() {
    CallThiscall(sym::game::ObjectTableReleaseResources.address, table);
    for (const u32 list : {T().resources().Address(), T().objects().Address()}) {
      CallThiscall<void>(sym::game::ObjectListRemoveAll.address, list);
    }
    deleted.clear();
    copies.clear();
  }
  void Finish() { fakes_.reset(); }

 private:
  static constexpr u32 kWorld = 0x6200;

  // An animation of the engine: the word of its chunk, kept in a guest block.
  static u32 ReadAnimation(Env& g, u32 stream) {
    const u32 block = g.Call(sym::game::CrtMalloc, 4u);
    if (block == 0) return 0;
    if (g.Call(sym::game::StreamRead, stream, block, 4u) != 4) {
      g.Call(sym::game::CrtFree, block);
      return 0;
    }
    return block;
  }
  // The seeds' animations: a chunk of the engine's type holding the animation's word.
  template <u32 kType>
  static u32 WriteAnimation(Env& g, u32 animation, u32 stream) {
    const u32 word = g.Call(sym::game::CrtMalloc, 4u);
    g.Store<u32>(word, animation);
    const bool written =
        g.Call(sym::game::StreamWriteChunkHeader, stream, kType, 4u, 0x33002u, 0xFFFFu) != 0 &&
        g.Call(sym::game::StreamWrite, stream, word, 4u) != 0;
    g.Call(sym::game::CrtFree, word);
    return written ? 1u : 0u;
  }
  struct Fakes {
    explicit Fakes(ResourceRun* owner) : t(owner) {}
    ResourceRun* t;
    std::optional<FakeBatch> batch{std::in_place, *t};
    Fake<u32(u32, u32)> write_hierarchy{sym::game::AnimationStreamWrite.address,
                                        WriteAnimation<27>};
    Fake<u32(u32, u32)> write_keys{sym::game::DeltaAnimationStreamWrite.address,
                                   WriteAnimation<30>};
    Fake<u32(u32)> read_hierarchy{sym::game::AnimationStreamRead.address, ReadAnimation};
    Fake<u32(u32)> read_keys{sym::game::DeltaAnimationStreamRead.address, ReadAnimation};
    Fake<u32(u32)> destroy_hierarchy{sym::game::AnimationDestroy.address, [](Env& g, u32 block) {
                                       g.Call(sym::game::CrtFree, block);
                                       return 1u;
                                     }};
    // The key table's destroyer answers 0 when it has destroyed.
    Fake<u32(u32)> destroy_keys{sym::game::KeyTableDestroy.address, [](Env& g, u32 block) {
                                  g.Call(sym::game::CrtFree, block);
                                  return 0u;
                                }};
    // An animation file by name: found, an animation of its own.
    Fake<u32(u32)> load_by_name{sym::game::LoadHierarchyAnimationByName.address,
                                [](Env& g, u32) { return g.Call(sym::game::CrtMalloc, 4u); }};
    // The disc holds no key-table file.
    Fake<u32(u32, u32)> open_file{[](u32, u32) { return 0u; }};
    // The records read are built with the planted clips' class.
    Fake<u32(u32), Convention::kThiscall> construct{
        sym::game::ClipResourceInit.address, [t = t](Env& g, u32 self) {
          std::memset(g.mem + self, 0, game::Resource::kSize);
          t->R(self).vtable() = t->clip_vtable;
          return self;
        }};
    bool built = (batch.reset(), true);
  };
  u32 folder_ = 0;
  u32 load_ = 0;
  std::optional<Fakes> fakes_;
};

// ---- The PACK archive --------------------------------------------------------------------

class PackRun : public ServedFixture<game::testing::PackFixture> {
 public:
  void Read(const Input& in) {
    files.Put("game.pak", in.stream);
    if (CallNamed("game::PackMount", {PlantString("game.pak"), PlantString("pak\\")}) != 0) {
      ReadEveryEntry();
      CallNamed("game::PackUnmount", {});
    }
  }
  // The pages the archive's file handles live in.
  std::vector<GuestRange> ExtraRanges() {
    return {{game::testing::kPackHandlePages, game::testing::kPackHandleRange}};
  }
  std::vector<Seed> Seeds() {
    struct File {
      std::string name, bytes;
    };
    const std::vector<File> archived = {
        {"levels/b.txt", "bravo"}, {"a.txt", "alpha!"}, {"levels\\c.txt", "one\r\ntwo\nx"}};
    // The header, the files' data, then the directory.
    Bytes out(12, 0), directory;
    for (const File& f : archived) {
      Bytes entry(64, 0);
      std::copy(f.name.begin(), f.name.end(), entry.begin());
      const u32 words[2] = {static_cast<u32>(out.size()), static_cast<u32>(f.bytes.size())};
      std::memcpy(entry.data() + 56, words, 8);
      out.insert(out.end(), f.bytes.begin(), f.bytes.end());
      directory.insert(directory.end(), entry.begin(), entry.end());
    }
    const u32 header[3] = {game::kPackMagic, static_cast<u32>(out.size()),
                           static_cast<u32>(directory.size())};
    std::memcpy(out.data(), header, 12);
    out.insert(out.end(), directory.begin(), directory.end());
    return {{"three_files", WithVariant(0, out)}};
  }

 private:
  // Each entry of the mounted directory through the engine's file functions, as the
  // engine's streams call them: opened by its name under the prefix, read whole, sought
  // about and read again line by line.
  void ReadEveryEntry() {
    Env g = env();
    const game::PackArchive archive = g[Guest<game::PackArchive>{g.Load<u32>(game::kPackState)}];
    const game::FileFunctions table = game::EngineFiles(g);
    const u32 name = Allocate(4 + game::PackEntry::kNameSize + 1);
    const u32 mode = PlantString("rb");
    const u32 buffer = Allocate(0x400);
    const s32 count = archive.count();
    for (s32 i = 0; i < count && i < 64; ++i) {
      const u32 entry = u32{archive.directory()} + game::PackEntry::kSize * static_cast<u32>(i);
      WriteGuestCString(g, name, "pak\\");
      std::memcpy(mem + name + 4, mem + entry, game::PackEntry::kNameSize);
      g.Store<u8>(name + 4 + game::PackEntry::kNameSize, 0);
      const u32 handle = g.Call(table.open(), name, mode);
      if (handle == 0) continue;
      while (g.Call(table.read(), buffer, 1u, 0x400u, handle) == 0x400) {
      }
      g.Call(table.seek(), handle, s32{-3}, 2u);
      g.Call(table.seek(), handle, s32{1}, 1u);
      g.Call(table.seek(), handle, s32{0}, 0u);
      for (u32 lines = 0; lines < 0x400 && g.Call(table.end_test(), handle) == 0; ++lines) {
        if (g.Call(table.read_line(), buffer, 0x40u, handle) == 0) break;
      }
      g.Call(table.close(), handle);
    }
  }
};

// ---- The entries -------------------------------------------------------------------------

template <class R>
void ReadWith(std::span<const uint8_t> input) {
  const Input in = Split(input);
  ServeInput<R>([&](R& run) { run.Read(in); });
}

template <class R>
std::vector<Seed> SeedsOf() {
  R run;
  return run.Seeds();
}

constexpr GameReader kLevelChunkReaders[] = {
    {"lights", ReadWith<LightRun>, SeedsOf<LightRun>},
    {"camera_zones", ReadWith<ZoneRun>, SeedsOf<ZoneRun>},
    {"paths", ReadWith<PathRun>, SeedsOf<PathRun>},
    {"texture_effects", ReadWith<TextureEffectRun>, SeedsOf<TextureEffectRun>},
};
constexpr GameReader kLevelObjectReaders[] = {
    {"billboards", ReadWith<BillboardRun>, SeedsOf<BillboardRun>},
    {"bodies", ReadWith<BodyRun>, SeedsOf<BodyRun>},
    {"objects", ReadWith<ObjectRun>, SeedsOf<ObjectRun>},
    {"level_objects", ReadWith<LevelObjectsRun>, SeedsOf<LevelObjectsRun>},
};
constexpr GameReader kChildListReader = {"child_list", ReadWith<ChildListRun>, ChildListRun::Seeds};
constexpr GameReader kPackReader = {"pack", ReadWith<PackRun>, SeedsOf<PackRun>};
constexpr GameReader kResourceReader = {"resources", ReadWith<ResourceRun>, SeedsOf<ResourceRun>};

}  // namespace

std::span<const GameReader> LevelChunkReaders() {
  return kLevelChunkReaders;
}
std::span<const GameReader> LevelObjectReaders() {
  return kLevelObjectReaders;
}
const GameReader& ChildListReader() {
  return kChildListReader;
}
const GameReader& PackReader() {
  return kPackReader;
}
const GameReader& ResourceReader() {
  return kResourceReader;
}

void ReadBySelector(std::span<const GameReader> readers, std::span<const uint8_t> input) {
  if (input.empty()) return;
  readers[input[0] % readers.size()].read(input.subspan(1));
}

}  // namespace qv::fuzz
