/*
 * Plays the engine for the crystals' tests with guest-heap blocks and host-side maps. SetUp plants
 * the data and installs the fakes; a call from the crystal code then lands in a lambda that may
 * log it, updates the maps or the block, and hands back an address the caller can go on using.
 * Ownership follows the maps: geometries are counted, parts and frames go with their model, and
 * level-object, copied and spawned nodes still alive are freed by TearDown. Objects and planned
 * failures must be set before the call they are to affect, while the log keeps calls in their
 * order.
 */
#include "game/bodies/testing/crystal_fixture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "game/bodies/sim_body_control.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"

namespace qv::game::testing {
namespace {

// One geometry is a single block with its arrays at fixed offsets, whatever counts are asked for.
// The gaps set the limits: 72 bytes each for positions and normals are six vertices of 12 bytes,
// 64 bytes are eight triangles of 8, 24 bytes are six colour words, and the last 40 hold ten
// material addresses. A larger shape would write into the next array.
constexpr u32 kGeometryBlock = 416;
constexpr u32 kMorph = 112;
constexpr u32 kPositions = 144;
constexpr u32 kNormals = 216;
constexpr u32 kTriangleArray = 288;
constexpr u32 kColourArray = 352;
constexpr u32 kMaterialArray = 376;
constexpr u32 kFrameBlock = 96;

}  // namespace

// Fakes of different signatures share one vector because a shared_ptr<void> still remembers how to
// delete the type it was made with.
template <class Sig, Convention C, class F>
void CrystalFixture::Add(const char* name, F body) {
  fakes_.push_back(std::make_shared<Fake<Sig, C>>(testing::SymbolNamed(name), std::move(body)));
}

void CrystalFixture::Log(std::string name, std::vector<u32> args, u32 vector) {
  CrystalCall call{std::move(name), std::move(args), {}};
  // Address 0 means the call has no vector. The floats are copied now, since the guest may reuse
  // that memory before the test reads the log.
  if (vector != 0) {
    for (u32 i = 0; i < 3; ++i) call.vector.push_back(qv::Load<f32>(mem, vector + 4 * i));
  }
  log_.push_back(std::move(call));
}

// Counts down to the one creation that is to fail. With n = 2 the first call leaves 1 and passes,
// the second reaches 0 and is refused, and later calls pass because a count of 0 means no failure
// is planned.
bool CrystalFixture::Refuse(const std::string& kind) {
  auto it = fail_create_.find(kind);
  if (it == fail_create_.end() || it->second == 0) return false;
  return --it->second == 0;
}

// Takes the block through the guest's own allocator pointer, so it lies on the heap the code under
// test uses. Zeroing matters: DestroyModel and the part fakes read a zero word as no frame or no
// geometry.
u32 CrystalFixture::Alloc(u32 size) {
  Env g = env();
  const u32 block = g.Call(GuestFn<u32(u32)>{g.Load<u32>(0x352B70)}, size);
  std::memset(mem + block, 0, size);
  return block;
}

void CrystalFixture::Free(u32 block) {
  Env g = env();
  g.Call(GuestFn<void(u32)>{g.Load<u32>(0x352B74)}, block);
}

// A node is 16 bytes with its body's address in word 0 and its id at offset 4. The body is a
// second, zeroed block, so FreeNode has two blocks to give back.
u32 CrystalFixture::NewNode(u32 id) {
  const u32 node = Alloc(16);
  const u32 body = Alloc(SimBody::kSize);
  Store<u32>(mem, node, body);
  Store<u32>(mem, node + 4, id);
  return node;
}

// The body goes first, because its address can only be read while the node is still allocated.
void CrystalFixture::FreeNode(u32 node) {
  Free(qv::Load<u32>(mem, node));
  Free(node);
}

// Drops one reference and frees at zero. A geometry starts at 1, a part raises it to 2, the
// creator's release leaves 1, and destroying the part frees it. Its listed materials go with it,
// so a material must belong to one geometry only.
void CrystalFixture::ReleaseGeometry(u32 geometry) {
  if (--geometry_refs_[geometry] != 0) return;
  geometry_refs_.erase(geometry);
  const u32 count = qv::Load<u32>(mem, geometry + 36);
  for (u32 i = 0; i < count; ++i) Free(qv::Load<u32>(mem, geometry + kMaterialArray + 4 * i));
  Free(geometry);
}

// Frees the parts with their geometry references, then the frame tree whose root is at offset 4 of
// the model, then the model itself. A work list replaces recursion: a frame's children are queued
// before its own entry and block go.
void CrystalFixture::DestroyModel(u32 model) {
  for (u32 part : parts[model]) {
    if (qv::Load<u32>(mem, part + 24) != 0) ReleaseGeometry(qv::Load<u32>(mem, part + 24));
    Free(part);
  }
  parts.erase(model);
  std::vector<u32> frames;
  if (qv::Load<u32>(mem, model + 4) != 0) frames.push_back(qv::Load<u32>(mem, model + 4));
  while (!frames.empty()) {
    const u32 f = frames.back();
    frames.pop_back();
    for (u32 c : children_[f]) frames.push_back(c);
    children_.erase(f);
    Free(f);
  }
  Free(model);
}

void CrystalFixture::SetUp() {
  SimBodyFixture::SetUp();
  const GameDatum planted[] = {
      DatumF32(0x2BAC54, kAngleScale, "angle scale"),
      DatumF32(0x2BAC68, kBottomApex, "bottom apex factor"),
      DatumF32(0x2BAC70, kPhaseSpacing, "phase spacing"),
      DatumF32(0x2B9D20, kPhasePeriod, "phase period"),
      DatumF32(0x2BAC74, kSpinLimit, "spin limit"),
  };
  PlantGameData(planted);
  Env g = env();
  // Clears the root and the world record, world and manager that lie within its 0x400 bytes. It
  // has to come before the stores below, which link root to world record to world, and root to
  // manager.
  std::memset(mem + kRoot, 0, 0x400);
  g.Store<u32>(0x32FE3C, kRoot);
  g.Store<u32>(kRoot + 20, kWorldRecord);
  g.Store<u32>(kWorldRecord + 4, kWorld);
  g.Store<u32>(kRoot + 36, kManager);

  // Logged before the refusal, so a failed creation still shows in the log. The array fields get
  // guest addresses inside the same block, and the single reference belongs to the caller.
  Add<u32(u32, u32, u32)>("game::GeometryCreate", [this](u32 vertices, u32 triangles, u32 format) {
    Log("GeometryCreate", {vertices, triangles, format});
    if (Refuse("GeometryCreate")) return 0u;
    const u32 geo = Alloc(kGeometryBlock);
    Store<u32>(mem, geo + 8, format);
    Store<u32>(mem, geo + 20, vertices);
    Store<u32>(mem, geo + 32, geo + kMaterialArray);
    Store<u32>(mem, geo + 44, geo + kTriangleArray);
    Store<u32>(mem, geo + 48, geo + kColourArray);
    Store<u32>(mem, geo + 104, geo + kMorph);
    Store<u32>(mem, geo + kMorph + 20, geo + kPositions);
    Store<u32>(mem, geo + kMorph + 24, geo + kNormals);
    geometry_refs_[geo] = 1;
    return geo;
  });
  Add<u32(u32)>("game::GeometryRelease", [this](u32 geo) {
    Log("GeometryRelease", {geo});
    ReleaseGeometry(geo);
    return 1u;
  });
  Add<u32(u32)>("game::GeometryUnlock", [this](u32 geo) {
    Log("GeometryUnlock", {geo});
    return geo;
  });
  // Not logged; the result is read from the triangle itself, three 16-bit vertex indices followed
  // at offset 6 by the material index.
  Add<u32(u32, u32, u32, u32, u32)>("game::TriangleSetVertices",
                                    [this](u32 geo, u32 tri, u32 a, u32 b, u32 c) {
                                      Store<u16>(mem, tri, static_cast<u16>(a));
                                      Store<u16>(mem, tri + 2, static_cast<u16>(b));
                                      Store<u16>(mem, tri + 4, static_cast<u16>(c));
                                      return geo;
                                    });
  // Finds the material in the geometry's list or appends it, then stores its index in the
  // triangle. Setting A, A, B gives indices 0, 0, 1 and a count of 2. Listing each material once
  // also keeps ReleaseGeometry from freeing it twice.
  Add<u32(u32, u32, u32)>("game::TriangleSetMaterial", [this](u32 geo, u32 tri, u32 material) {
    const u32 count = qv::Load<u32>(mem, geo + 36);
    u32 index = 0;
    while (index < count && qv::Load<u32>(mem, geo + kMaterialArray + 4 * index) != material)
      ++index;
    if (index == count) {
      Store<u32>(mem, geo + kMaterialArray + 4 * index, material);
      Store<u32>(mem, geo + 36, count + 1);
    }
    Store<u16>(mem, tri + 6, static_cast<u16>(index));
    return geo;
  });
  // The fixture frees a material only through ReleaseGeometry, once a triangle has put it on a
  // geometry's list.
  Add<u32()>("game::MaterialCreate", [this] {
    Log("MaterialCreate", {});
    if (Refuse("MaterialCreate")) return 0u;
    const u32 material = Alloc(24);
    Store<u32>(mem, material + 4, 0xFFFFFFFF);
    return material;
  });
  Add<u32()>("game::ModelCreate", [this] {
    Log("ModelCreate", {});
    return Refuse("ModelCreate") ? 0u : Alloc(16);
  });
  Add<u32(u32)>("game::ModelDestroy", [this](u32 model) {
    Log("ModelDestroy", {model});
    DestroyModel(model);
    return 1u;
  });
  // From here the model owns the part, and DestroyModel frees it.
  Add<u32(u32, u32)>("game::ModelAddPart", [this](u32 model, u32 part) {
    Log("ModelAddPart", {model, part});
    parts[model].push_back(part);
    return model;
  });
  Add<u32()>("game::ModelPartCreate", [this] {
    Log("ModelPartCreate", {});
    return Refuse("ModelPartCreate") ? 0u : Alloc(80);
  });
  // Meant for a part that no model holds: it does not take the part off a model's list, and
  // DestroyModel would free it again.
  Add<u32(u32)>("game::ModelPartDestroy", [this](u32 part) {
    Log("ModelPartDestroy", {part});
    if (qv::Load<u32>(mem, part + 24) != 0) ReleaseGeometry(qv::Load<u32>(mem, part + 24));
    Free(part);
    return 1u;
  });
  Add<u32(u32, u32)>("game::ModelPartSetFrame", [this](u32 part, u32 frame) {
    Log("ModelPartSetFrame", {part, frame});
    Store<u32>(mem, part + 4, frame);
    return part;
  });
  // The part takes a reference of its own, so the creator can release the geometry afterwards
  // without losing it.
  Add<u32(u32, u32, u32)>("game::ModelPartSetGeometry", [this](u32 part, u32 geo, u32 flags) {
    Log("ModelPartSetGeometry", {part, geo, flags});
    ++geometry_refs_[geo];
    Store<u32>(mem, part + 24, geo);
    return part;
  });
  Add<u32()>("game::FrameCreate", [this] {
    Log("FrameCreate", {});
    if (Refuse("FrameCreate")) return 0u;
    const u32 f = Alloc(kFrameBlock);
    // Writes an identity rotation into the matrix at offset 16: the ones land at 16, 36 and 56,
    // the diagonal of rows 16 bytes apart. The translation row at 64 stays zero from Alloc.
    for (u32 r = 0; r < 3; ++r) Store<f32>(mem, f + 16 + 16 * r + 4 * r, 1.0f);
    Store<u32>(mem, f + 28, kMatrixTypeBits);
    return f;
  });
  // Frees this one frame only; its children stay allocated and have to be destroyed separately.
  Add<u32(u32)>("game::FrameDestroy", [this](u32 f) {
    Log("FrameDestroy", {f});
    Free(f);
    return 1u;
  });
  Add<u32(u32, u32)>("game::FrameAddChild", [this](u32 parent, u32 child) {
    Log("FrameAddChild", {parent, child});
    children_[parent].push_back(child);
    return parent;
  });
  // Parents are left out: a child frame answers with its own matrix alone.
  Add<u32(u32)>("game::FrameGetWorldMatrix", [](u32 f) { return f + 16; });
  Add<u32(u32, u32, u32)>("game::FrameTranslate", [this](Env& e, u32 f, u32 v, u32 op) {
    Log("FrameTranslate", {f, op}, v);
    e.Call(GuestFn<u32(u32, u32, u32)>{testing::SymbolNamed("game::MatrixTranslate")}, f + 16, v,
           op);
    return f;
  });
  Add<u32(u32, u32, u32)>("game::FrameScale", [this](Env& e, u32 f, u32 v, u32 op) {
    Log("FrameScale", {f, op}, v);
    e.Call(GuestFn<u32(u32, u32, u32)>{testing::SymbolNamed("game::MatrixScale")}, f + 16, v, op);
    return f;
  });
  // The log holds words, so the angle is kept as its bits, 1.0f as 0x3F800000, and a test must
  // cast it back. The axis goes into the call's vector.
  Add<u32(u32, u32, f32, u32)>(
      "game::FrameRotate", [this](Env& e, u32 f, u32 axis, f32 angle, u32 op) {
        Log("FrameRotate", {f, std::bit_cast<u32>(angle), op}, axis);
        e.Call(GuestFn<u32(u32, u32, f32, u32)>{testing::SymbolNamed("game::MatrixRotate")}, f + 16,
               axis, angle, op);
        return f;
      });
  Add<u32(u32)>("game::ModelPartsCallbackA", [this](u32 model) {
    Log("ModelPartsCallbackA", {model});
    return model;
  });
  Add<u32(u32, u32)>("game::ModelPartsCallbackB", [this](u32 model, u32 v) {
    Log("ModelPartsCallbackB", {model, v});
    return model;
  });
  Add<u32(u32, u32)>("game::WorldAddModel", [this](u32 world, u32 model) {
    Log("WorldAddModel", {world, model});
    model_world[model] = world;
    return world;
  });
  Add<u32(u32, u32)>("game::WorldRemoveModel", [this](u32 world, u32 model) {
    Log("WorldRemoveModel", {world, model});
    model_world.erase(model);
    return 1u;
  });
  Add<u32(u32)>("game::ModelGetWorld", [this](u32 model) {
    auto it = model_world.find(model);
    return it == model_world.end() ? 0u : it->second;
  });
  Add<u32(u32)>("game::ModelRender", [this](u32 model) {
    Log("ModelRender", {model});
    return model;
  });
  // Walks a copy of the list, since the callback may add or remove parts, and stops at the first
  // callback that returns 0.
  Add<u32(u32, u32, u32)>("game::ModelForAllParts", [this](Env& e, u32 model, u32 cb, u32 data) {
    for (u32 part : std::vector<u32>(parts[model])) {
      if (e.Call(GuestFn<u32(u32, u32)>{cb}, part, data) == 0) break;
    }
    return model;
  });
  // Originals are matched by their map key, copies by the id word in their node, as copies_ is
  // keyed by the id they were copied from. An unknown id gives 0.
  Add<u32(u32, u32), Convention::kThiscall>("game::LevelObjectFindById", [this](u32 m, u32 id) {
    Log("FindById", {m, id});
    for (const auto& [key, node] : objects_) {
      if (key == id) return node;
    }
    for (const auto& [key, list] : copies_) {
      for (u32 node : list) {
        if (qv::Load<u32>(mem, node + 4) == id) return node;
      }
    }
    return 0u;
  });
  // Only ids given to AddLevelObject can be copied. The new node has a zeroed body, not the
  // original's contents, and an id from the counter that spawns share.
  Add<u32(u32, u32), Convention::kThiscall>("game::LevelObjectCloneById", [this](u32 m, u32 id) {
    Log("CloneById", {m, id});
    if (objects_.count(id) == 0) return 0u;
    const u32 node = NewNode(next_id_++);
    copies_[id].push_back(node);
    return node;
  });
  // Copies the whole template into the new node's body and notes the first colour word at that
  // moment, because the caller may recolour the same template for the next spawn.
  Add<u32(u32, u32)>("game::SimBodySpawn", [this](u32 world, u32 body) {
    Log("Spawn", {world, body});
    if (fail_spawn_ != 0 && --fail_spawn_ == 0) return 0u;
    const u32 node = NewNode(next_id_++);
    std::memcpy(mem + qv::Load<u32>(mem, node), mem + body, SimBody::kSize);
    spawn_colours.push_back(qv::Load<u32>(mem, qv::Load<u32>(mem, body + 40)));
    spawned.push_back(node);
    return node;
  });
  // Taken off the live list before it is freed, so that TearDown does not free it a second time.
  Add<void(u32, u32)>("game::SimBodyDestroyInstance", [this](u32 world, u32 node) {
    Log("DestroyInstance", {world, node});
    spawned.erase(std::remove(spawned.begin(), spawned.end(), node), spawned.end());
    FreeNode(node);
  });
  Add<void(u32, u32)>("game::SimBodyCopyTexture", [this](u32 src, u32 dst) {
    Log("CopyTexture", {src, dst});
  });
  Add<u32(u32, u32)>("game::TransformThunk", [this](u32 node, u32 v) {
    Log("Transform", {node}, v);
    return 0u;
  });
  Add<u32(u32, u32)>("game::SimBodyApplyMotionThunk", [this](u32 node, u32 v) {
    Log("ApplyMotion", {node}, v);
    return 0u;
  });
  Add<u32(u32, u32)>("game::SimBodyClearIfRunningThunk", [this](u32 node, u32 flag) {
    Log("ClearIfRunning", {node, flag});
    return 0u;
  });
  Add<u32(u32)>("game::SimBodyRestartThunk", [this](u32 node) {
    Log("Restart", {node});
    return 0u;
  });
  // The word at offset 12 goes into the arguments because the logged vector covers only the three
  // floats before it.
  Add<u32(u32, u32)>("game::SimBodySetSpawnMatrixThunk", [this](u32 node, u32 m) {
    // The matrix's right row.
    Log("SetSpawnMatrix", {node, qv::Load<u32>(mem, m + 12)}, m);
    return 0u;
  });
  Add<u32(u32)>("game::SimBodyPositionThunk", [](Env& e, u32 node) {
    return Guest<SimBody>{e.Load<u32>(node)}.address + 224 + 48;
  });
  // A light stays in the set until LightDestroy, so a test can see which ones are still alive.
  Add<u32(u32)>("game::LightCreate", [this](u32 type) {
    Log("LightCreate", {type});
    if (Refuse("LightCreate")) return 0u;
    const u32 light = Alloc(32);
    lights.insert(light);
    return light;
  });
  Add<u32(u32)>("game::LightDestroy", [this](u32 light) {
    Log("LightDestroy", {light});
    lights.erase(light);
    Free(light);
    return 1u;
  });
  Add<u32(u32, u32)>("game::WorldAddLight", [this](u32 world, u32 light) {
    Log("WorldAddLight", {world, light});
    return world;
  });
  Add<u32(u32, u32)>("game::WorldRemoveLight", [this](u32 world, u32 light) {
    Log("WorldRemoveLight", {world, light});
    return world;
  });
}

// Nodes are freed while the base fixture still provides the guest heap. Models, geometries and
// lights are not freed here; the test has to destroy them through the code it runs.
void CrystalFixture::TearDown() {
  for (const auto& [id, list] : copies_) {
    for (u32 node : list) FreeNode(node);
  }
  for (const auto& [id, node] : objects_) FreeNode(node);
  for (u32 node : spawned) FreeNode(node);
  copies_.clear();
  objects_.clear();
  spawned.clear();
  fakes_.clear();
  SimBodyFixture::TearDown();
}

// Expects an id not yet added: a second node would replace the first in the map, and TearDown
// could no longer reach it.
void CrystalFixture::AddLevelObject(u32 id) {
  objects_[id] = NewNode(id);
}

// An unknown id is ignored. Copies already made stay findable, but the id can no longer be copied.
void CrystalFixture::RemoveLevelObject(u32 id) {
  auto it = objects_.find(id);
  if (it == objects_.end()) return;
  FreeNode(it->second);
  objects_.erase(it);
}

u32 CrystalFixture::NodeOf(u32 id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? 0 : it->second;
}

std::vector<u32> CrystalFixture::CopiesOf(u32 id) const {
  auto it = copies_.find(id);
  return it == copies_.end() ? std::vector<u32>{} : it->second;
}

std::vector<std::string> CrystalFixture::Names() const {
  std::vector<std::string> out;
  for (const CrystalCall& c : log_) out.push_back(c.name);
  return out;
}

std::vector<CrystalCall> CrystalFixture::CallsOf(const std::string& name) const {
  std::vector<CrystalCall> out;
  for (const CrystalCall& c : log_) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

u32 CrystalFixture::ConstructCrystal(u32 at) {
  return CallThiscall(sym::game::CrystalConstruct.address, at);
}

// Runs construct, setup and create in that order on the caller's memory and returns what the
// create routine answers.
u32 CrystalFixture::MakeCrystal(u32 at, u32 colour, f32 size) {
  ConstructCrystal(at);
  CallThiscall(sym::game::CrystalSetup.address, at, colour, 0.0f, 0.0f, 0.0f, size);
  return CallThiscall(sym::game::CrystalCreate.address, at, kWorld);
}

// Only runs the destructor; the record's memory was chosen by the caller and is not freed here.
void CrystalFixture::DeleteCrystal(u32 crystal) {
  CallThiscall<void>(sym::game::CrystalDestruct.address, crystal);
}

}  // namespace qv::game::testing
