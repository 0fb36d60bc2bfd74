/*
 * Stands in for the engine side of the billboard tests: fake routines build real records in guest
 * memory while host-side maps remember what those records own. A billboard call reaches a fake,
 * which logs its arguments, allocates or edits guest blocks, and updates parts, children_ or
 * geometry_blocks_, which the destroying fakes later walk to free everything. The read helpers
 * follow the same offsets the fakes write, so the layouts on both sides have to change together.
 * Streams are not faked: the model read and write fakes call the engine's stream routines, so
 * SetUp opens the stream module before a test runs and TearDown closes it.
 */
#include "game/bodies/testing/billboard_fixture.h"

#include <algorithm>
#include <cstring>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/engine_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"
#include "symbols/table.h"

namespace qv::game::testing {
namespace {

constexpr u32 kScratch = 0x11800000;
constexpr u32 kTemplate = kScratch;
constexpr u32 kCamera = kScratch + 0x100;
constexpr u32 kCameraFrame = kScratch + 0x200;
constexpr u32 kStreamData = kScratch + 0x400;
constexpr u32 kStreamBytes = kScratch + 0x1000;
constexpr u32 kMaterial = 0x0A7E0000;
constexpr u32 kFrameSize = 164;
constexpr u32 kModelSize = 48;
constexpr u32 kPartSize = 112;
constexpr u32 kModelChunk = 16;

// Writes 1.0 at byte offsets 0, 20 and 40, the diagonal of a matrix with 16-byte rows. Offset 12,
// the fourth word of the first row, holds flags rather than a float, so it is stored as an integer
// after the clear.
void Identity(Env& g, u32 m) {
  std::memset(g.mem + m, 0, 64);
  for (u32 r = 0; r < 3; ++r) g.Store<f32>(m + 20 * r, 1.0f);
  g.Store<u32>(m + 12, 0x20003);
}

}  // namespace

template <class Sig, class F>
void BillboardFixture::Add(const char* name, F body) {
  AddAt<Sig>(SymbolNamed(name), std::move(body));
}

template <class Sig, class F>
void BillboardFixture::AddAt(u32 entry, F body) {
  // The vector holds shared_ptr<void>, yet make_shared keeps the right deleter, so fakes of
  // different signatures can be owned together until TearDown clears them.
  fakes_.push_back(std::make_shared<Fake<Sig>>(entry, std::move(body)));
}

u32 BillboardFixture::Alloc(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void BillboardFixture::Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

u32 BillboardFixture::NewFrame(Env& g) {
  const u32 f = Alloc(g, kFrameSize);
  // The block comes from the engine's allocator with no promise about its contents, so it is
  // cleared before the matrix at offset 16 is set.
  std::memset(mem + f, 0, kFrameSize);
  Identity(g, f + 16);
  return f;
}

void BillboardFixture::DestroyFrame(Env& g, u32 frame) {
  // Recursion adds and erases map entries for the children, but std::map keeps references to other
  // elements valid, so the vector being walked here stays intact. The parent's own entry goes only
  // after the loop.
  for (const u32 child : children_[frame]) DestroyFrame(g, child);
  children_.erase(frame);
  Free(g, frame);
}

void BillboardFixture::UnrefGeometry(Env& g, u32 geometry) {
  // The count starts at 1 in GeometryCreate, rises to 2 when a part takes the geometry and drops
  // to 1 when the creator releases it. Destroying the model then brings it to 0, and only that
  // last step frees the five data blocks and the geometry.
  const s16 references = static_cast<s16>(g.Load<s16>(geometry + 14) - 1);
  g.Store<s16>(geometry + 14, references);
  if (references > 0) return;
  for (const u32 block : geometry_blocks_[geometry]) Free(g, block);
  geometry_blocks_.erase(geometry);
  Free(g, geometry);
}

u32 BillboardFixture::NewModel(Env& g) {
  const u32 m = Alloc(g, kModelSize);
  std::memset(mem + m, 0, kModelSize);
  return m;
}

void BillboardFixture::SetUp() {
  GameFixture::SetUp();
  const GameDatum data[] = {
      DatumWords(0x2BABD0, {kBillboardIdBase}, "first id of list A"),
      DatumF32(0x2BA028, kBillboardDivisor, "billboard size divisor"),
      DatumWords(0x2BABEC, {kBillboardChunkTypeValue}, "billboard chunk type"),
  };
  PlantGameData(data);
  PlantImageData(qv::testing::StreamImageData());
  // A failed ASSERT returns from SetUp at once, so neither the list words nor the fakes are set up
  // in that case.
  ASSERT_EQ(CallCdecl<u32>(sym::game::StreamModuleOpen.address, kEngineGlobals,
                           qv::testing::kStreamModuleBlockOffset, 4u),
            kEngineGlobals);
  Env g = env();
  for (const u32 w : {kBillboardListHead, kBillboardCount, kBillboardIdCounter}) g.Store<u32>(w, 0);
  g.Store<u32>(kLevelDataVersionWord, 0x1014);
  camera = kCamera;
  // Clears 0x300 bytes from scratch + 0x100 up to scratch + 0x400, which covers the camera and its
  // frame and ends exactly where the stream data begins. It has to precede the two writes that
  // follow.
  std::memset(mem + kCamera, 0, 0x300);
  g.Store<u32>(kCamera + 4, kCameraFrame);
  Identity(g, kCameraFrame + 16);

  // The fakes go into the dispatcher together, once.
  FakeBatch batch(*this);
  Add<u32(u32, u32, u32)>("game::GeometryCreate", [this](Env& e, u32 v, u32 t, u32 format) {
    Log("GeometryCreate", {v, t, format});
    // The refusal is logged but comes before the first allocation, so a failed creation leaves
    // nothing to free.
    if (fail_geometry) return 0u;
    const u32 geo = Alloc(e, 108);
    std::memset(mem + geo, 0, 108);
    // For a quad with v = 4 and t = 2 the blocks take 16 bytes of triangles, 16 of colours, 32 of
    // texture coordinates and 48 of positions, plus the 28-byte target that points to the
    // positions.
    const u32 triangles = Alloc(e, 8 * t);
    const u32 prelight = Alloc(e, 4 * v);
    const u32 uv = Alloc(e, 8 * v);
    const u32 target = Alloc(e, 28);
    const u32 positions = Alloc(e, 12 * v);
    std::memset(mem + target, 0, 28);
    e.Store<u32>(target + 20, positions);
    e.Store<u32>(geo + 8, format);
    e.Store<s16>(geo + 14, 1);
    e.Store<s32>(geo + 16, static_cast<s32>(t));
    e.Store<s32>(geo + 20, static_cast<s32>(v));
    e.Store<u32>(geo + 44, triangles);
    e.Store<u32>(geo + 48, prelight);
    e.Store<u32>(geo + 52, uv);
    e.Store<u32>(geo + 104, target);
    // This list is what UnrefGeometry frees; a block allocated above but left out of it would
    // leak.
    geometry_blocks_[geo] = {triangles, prelight, uv, target, positions};
    return geo;
  });
  Add<u32(u32)>("game::GeometryRelease", [this](Env& e, u32 geo) {
    Log("GeometryRelease", {geo});
    UnrefGeometry(e, geo);
    return 1u;
  });
  Add<u32(u32, u32)>("game::GeometryLock", [this](u32 geo, u32 flags) {
    Log("GeometryLock", {geo, flags});
    return geo;
  });
  Add<u32(u32)>("game::GeometryUnlock", [this](u32 geo) {
    Log("GeometryUnlock", {geo});
    return geo;
  });
  Add<u32(u32, u32, u32, u32, u32)>(
      "game::TriangleSetVertices", [this](Env& e, u32 geo, u32 tri, u32 a, u32 b, u32 c) {
        // Logs the triangle's index instead of its address, so that tests need not know where the
        // heap put it: an address 8 bytes past the array's start is logged as 1.
        Log("TriangleSetVertices", {geo, (tri - e.Load<u32>(geo + 44)) / 8, a, b, c});
        e.Store<u16>(tri, static_cast<u16>(a));
        e.Store<u16>(tri + 2, static_cast<u16>(b));
        e.Store<u16>(tri + 4, static_cast<u16>(c));
        return tri;
      });
  Add<u32()>("game::MaterialCreate", [this] {
    Log("MaterialCreate", {kMaterial});
    return kMaterial;
  });
  Add<u32(u32, u32, u32)>("game::TriangleSetMaterial", [this](Env& e, u32 geo, u32 tri, u32 m) {
    Log("TriangleSetMaterial", {geo, (tri - e.Load<u32>(geo + 44)) / 8, m});
    return tri;
  });
  Add<u32()>("game::ModelCreate", [this](Env& e) {
    const u32 m = fail_model ? 0 : NewModel(e);
    Log("ModelCreate", {m});
    return m;
  });
  Add<u32(u32)>("game::ModelDestroy", [this](Env& e, u32 m) {
    Log("ModelDestroy", {m});
    // Indexing creates an empty entry for a model that has no parts, and the erase below removes
    // it again. Frames are freed through the model's root frame, not through the parts, so a frame
    // shared by both is freed once.
    for (const u32 part : parts[m]) {
      UnrefGeometry(e, e.Load<u32>(part + 24));
      Free(e, part);
    }
    parts.erase(m);
    marker_of.erase(m);
    // A model from ModelCreate has a zero frame word until something stores a frame there, so zero
    // means there is no frame to destroy.
    if (e.Load<u32>(m + 4) != 0) DestroyFrame(e, e.Load<u32>(m + 4));
    Free(e, m);
    return 1u;
  });
  Add<u32(u32)>("game::ModelClone", [this](Env& e, u32 source) {
    Log("ModelClone", {source});
    if (fail_clone) return 0u;
    // The clone gets a fresh identity frame but no parts and no marker. GeometryOf throws for it
    // until a part is added.
    const u32 m = NewModel(e);
    e.Store<u32>(m + 4, NewFrame(e));
    return m;
  });
  Add<u32()>("game::FrameCreate", [this](Env& e) {
    const u32 f = NewFrame(e);
    Log("FrameCreate", {f});
    return f;
  });
  Add<u32(u32, u32)>("game::FrameAddChild", [this](u32 parent, u32 child) {
    Log("FrameAddChild", {parent, child});
    children_[parent].push_back(child);
    return parent;
  });
  Add<u32()>("game::ModelPartCreate", [this](Env& e) {
    const u32 p = Alloc(e, kPartSize);
    std::memset(mem + p, 0, kPartSize);
    Log("ModelPartCreate", {p});
    return p;
  });
  AddAt<u32(u32)>(sym::game::ModelPartDestroy.slot, [this](Env& e, u32 p) {
    Log("ModelPartDestroy", {p});
    if (e.Load<u32>(p + 24) != 0) UnrefGeometry(e, e.Load<u32>(p + 24));
    Free(e, p);
    return 1u;
  });
  Add<u32(u32, u32)>("game::ModelPartSetFrame", [this](Env& e, u32 p, u32 f) {
    Log("ModelPartSetFrame", {p, f});
    e.Store<u32>(p + 4, f);
    return p;
  });
  Add<u32(u32, u32, u32)>("game::ModelPartSetGeometry", [this](Env& e, u32 p, u32 geo, u32 keep) {
    Log("ModelPartSetGeometry", {p, geo, keep});
    e.Store<u32>(p + 24, geo);
    // The part takes its own reference, so the creator still has to release the one it got from
    // GeometryCreate.
    e.Store<s16>(geo + 14, static_cast<s16>(e.Load<s16>(geo + 14) + 1));
    return p;
  });
  Add<u32(u32, u32)>("game::ModelAddPart", [this](u32 m, u32 p) {
    Log("ModelAddPart", {m, p});
    parts[m].push_back(p);
    return m;
  });
  Add<u32(u32)>("game::ModelPartsCallbackA", [this](u32 m) {
    Log("ModelPartsCallbackA", {m});
    return m;
  });
  Add<u32(u32, u32)>("game::ModelPartsCallbackB", [this](u32 m, u32 flag) {
    Log("ModelPartsCallbackB", {m, flag});
    return m;
  });
  Add<u32(u32, u32, u32)>("game::ModelForAllParts", [this](Env& e, u32 m, u32 cb, u32 word) {
    Log("ModelForAllParts", {m, cb, word});
    // Walks a copy, so a callback may add or remove parts of this model without invalidating the
    // loop.
    const std::vector<u32> list = parts[m];
    for (const u32 p : list) {
      if (e.Call(GuestFn<u32(u32, u32)>{cb}, p, word) == 0) break;
    }
    return m;
  });
  Add<u32(u32)>("game::ModelGetWorld", [this](u32 m) {
    // Uses find so that a query adds no entry, and returns 0 for a model in no world. Queries are
    // not logged.
    const auto it = world_of.find(m);
    return it == world_of.end() ? 0u : it->second;
  });
  Add<u32(u32, u32)>("game::WorldAddModel", [this](u32 w, u32 m) {
    Log("WorldAddModel", {w, m});
    world_of[m] = w;
    return w;
  });
  Add<u32(u32, u32)>("game::WorldRemoveModel", [this](u32 w, u32 m) {
    Log("WorldRemoveModel", {w, m});
    world_of.erase(m);
    return w;
  });
  Add<u32(u32)>("game::ModelRender", [this](u32 m) {
    Log("ModelRender", {m});
    return m;
  });
  Add<u32(u32, u32, u32)>("game::FrameTranslate", [this](Env& e, u32 f, u32 v, u32 op) {
    Log("FrameTranslate", {f, e.Load<u32>(v), e.Load<u32>(v + 4), e.Load<u32>(v + 8), op});
    // Offset 64 is the translation row, 48 bytes into the matrix at offset 16. The vector replaces
    // the old translation whatever op says: two calls with (1, 0, 0) leave 1, not 2.
    for (u32 k = 0; k < 3; ++k) e.Store<f32>(f + 64 + 4 * k, e.Load<f32>(v + 4 * k));
    return f;
  });
  // Every frame is a root here: its world matrix is its modelling matrix.
  Add<u32(u32)>("game::FrameGetWorldMatrix", [](u32 f) { return f + 16; });
  Add<u32(u32, u32, u32)>("game::FrameTransform", [this](Env& e, u32 f, u32 m, u32 op) {
    Log("FrameTransform", {f, m, op});
    // Replaces all 64 bytes, including any translation set earlier; op is only logged.
    std::memcpy(mem + f + 16, mem + m, 64);
    (void)e;
    return f;
  });
  Add<u32(u32, u32)>("game::CameraTestSphere", [this](Env& e, u32 cam, u32 sphere) {
    Log("CameraTestSphere", {cam, e.Load<u32>(sphere), e.Load<u32>(sphere + 4),
                             e.Load<u32>(sphere + 8), e.Load<u32>(sphere + 12)});
    // The call carries no frame, so a culled frame is recognised by its translation matching the
    // sphere's centre bit for bit. The radius is not compared, and two models at the same place
    // are culled together.
    for (const u32 f : culled) {
      if (std::memcmp(mem + f + 64, mem + sphere, 12) == 0) return 0u;
    }
    return 2u;
  });
  Add<u32(u32, u32)>("game::ModelStreamWrite", [this](Env& e, u32 m, u32 stream) {
    Log("ModelStreamWrite", {m, stream});
    if (fail_model_write) return 0u;
    // The marker is given on the first write and then kept, so writing a model twice yields the
    // same four bytes, and a model read from a stream writes back the marker it came with.
    if (marker_of.count(m) == 0) marker_of[m] = next_marker++;
    const u32 word = kStreamData + 0x20;
    e.Store<u32>(word, marker_of[m]);
    // The length in the header has to equal the 4 payload bytes written next, or a reader would
    // lose its place in the stream.
    e.Call(sym::game::StreamWriteChunkHeader, stream, kModelChunk, 4u, 0x33002u, 0xFFFFu);
    e.Call(sym::game::StreamWrite, stream, word, 4u);
    return stream;
  });
  Add<u32(u32)>("game::ModelStreamRead", [this](Env& e, u32 stream) {
    const u32 word = kStreamData + 0x20;
    // Cleared first so that a read which delivers nothing gives marker 0 instead of one left by an
    // earlier call. Only the payload is read here, so the caller must already have consumed the
    // chunk header.
    e.Store<u32>(word, 0);
    e.Call(sym::game::StreamRead, stream, word, 4u);
    const u32 marker = e.Load<u32>(word);
    Log("ModelStreamRead", {marker});
    if (marker == kUnreadableModel) return 0u;
    const u32 m = NewModel(e);
    e.Store<u32>(m + 4, NewFrame(e));
    marker_of[m] = marker;
    return m;
  });
}

void BillboardFixture::TearDown() {
  CallCdecl<u32>(sym::game::StreamModuleClose.address, kEngineGlobals,
                 qv::testing::kStreamModuleBlockOffset, 4u);
  fakes_.clear();
  GameFixture::TearDown();
}

// There is one template record in scratch memory and the result is a view of it, so a second call
// overwrites the first template.
Billboard BillboardFixture::Template(f32 width, f32 height, u32 colour, u32 mode) {
  std::memset(mem + kTemplate, 0, Billboard::kSize);
  const Billboard t = env()[Guest<Billboard>{kTemplate}];
  t.width() = width;
  t.height() = height;
  t.colour() = colour;
  t.facing_mode() = mode;
  return t;
}

std::vector<u32> BillboardFixture::ListNodes() {
  std::vector<u32> nodes;
  for (u32 n = Head(); n != 0; n = NodeOf(n).next()) nodes.push_back(n);
  return nodes;
}

std::vector<u32> BillboardFixture::ListIds() {
  std::vector<u32> ids;
  for (const u32 n : ListNodes()) ids.push_back(NodeOf(n).id());
  return ids;
}

u32 BillboardFixture::GeometryOf(u32 model) {
  // Both at() calls throw std::out_of_range when the model is unknown or has no parts, so a wrong
  // model fails the test instead of reading a stray address.
  return env().Load<u32>(parts.at(model).at(0) + 24);
}

std::vector<f32> BillboardFixture::Corners(u32 model) {
  // Goes from the geometry through its target at 104 to the positions at 20; twelve floats are
  // four corners of x, y and z.
  const u32 positions = env().Load<u32>(env().Load<u32>(GeometryOf(model) + 104) + 20);
  std::vector<f32> out;
  for (u32 i = 0; i < 12; ++i) out.push_back(env().Load<f32>(positions + 4 * i));
  return out;
}

std::vector<u32> BillboardFixture::Colours(u32 model) {
  const u32 prelight = env().Load<u32>(GeometryOf(model) + 48);
  std::vector<u32> out;
  for (u32 i = 0; i < 4; ++i) out.push_back(env().Load<u32>(prelight + 4 * i));
  return out;
}

std::vector<f32> BillboardFixture::Modelling(u32 model) {
  std::vector<f32> out;
  // Element 3 is the flag word and elements 12 to 14 are the translation.
  for (u32 i = 0; i < 16; ++i) out.push_back(env().Load<f32>(FrameOf(model) + 16 + 4 * i));
  return out;
}

std::vector<std::string> BillboardFixture::Names() const {
  std::vector<std::string> out;
  for (const BillboardCall& c : log) out.push_back(c.name);
  return out;
}

std::vector<BillboardCall> BillboardFixture::CallsOf(const std::string& name) const {
  std::vector<BillboardCall> out;
  for (const BillboardCall& c : log) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

u32 BillboardFixture::OpenWrite() {
  return CallCdecl<u32>(sym::game::StreamOpen.address, u32{kStreamMemory}, u32{kStreamWrite}, 0u);
}

std::vector<u8> BillboardFixture::CloseWrite(u32 stream) {
  const u32 out = kStreamData + 0x40;
  // Zeroed before the close, so if no buffer is handed back the result is an empty vector.
  // Otherwise the bytes are copied out first and the engine's block is then freed, as it would
  // count as a leak.
  env().Store<u32>(out, 0);
  env().Store<u32>(out + 4, 0);
  CallCdecl<u32>(sym::game::StreamClose.address, stream, out);
  const u32 buffer = env().Load<u32>(out);
  const u32 size = env().Load<u32>(out + 4);
  std::vector<u8> bytes(mem + buffer, mem + buffer + size);
  Env g = env();
  if (buffer != 0) Free(g, buffer);
  return bytes;
}

u32 BillboardFixture::OpenRead(const std::vector<u8>& bytes) {
  // The bytes and their address and size pair sit at fixed scratch addresses, so opening a second
  // read stream overwrites the data of the first.
  std::memcpy(mem + kStreamBytes, bytes.data(), bytes.size());
  env().Store<u32>(kStreamData, kStreamBytes);
  env().Store<u32>(kStreamData + 4, static_cast<u32>(bytes.size()));
  return CallCdecl<u32>(sym::game::StreamOpen.address, u32{kStreamMemory}, u32{kStreamRead},
                        kStreamData);
}

void BillboardFixture::CloseRead(u32 stream) {
  CallCdecl<u32>(sym::game::StreamClose.address, stream, 0u);
}

}  // namespace qv::game::testing
