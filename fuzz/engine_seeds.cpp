/*
 * Builds small, valid engine objects in guest memory and saves what the engine's writers make of
 * them as starting inputs for the fuzz targets. One function serves one target: it runs a lambda
 * on that target's fixture, makes the objects by named guest calls or direct stores, serializes
 * them to a memory stream and hands the bytes to EmitSeed. The selector passed there has to agree
 * with the target's own dispatch, or the chunk reaches a reader of another kind. Objects are torn
 * down in the same lambda, holders before what they refer to.
 */
#include "fuzz/engine_seeds.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/fonts/font.h"
#include "engine/testing/collision_fixture.h"
#include "engine/testing/keyframe_fixture.h"
#include "engine/testing/morph_fixture.h"
#include "engine/testing/object_2d_fixture.h"
#include "engine/testing/skin_fixture.h"
#include "engine/testing/texture_fixture.h"
#include "engine/testing/worlds_fixture.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/models.h"
#include "fuzz/engine_stream_harness.h"
#include "fuzz/reader_fixtures.h"

namespace qv::fuzz {
namespace {

// The selector is one raw byte in front of the chunk, which is why the targets read data[0] and
// pass on data + 1. Opening the file truncates it, so a second seed of the same name in a folder
// replaces the first; names must differ within a target.
void EmitSeed(const std::filesystem::path& folder, const std::string& name, uint8_t selector,
              const std::vector<uint8_t>& chunk) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / ("seed_" + name), std::ios::binary);
  out.put(static_cast<char>(selector));
  out.write(reinterpret_cast<const char*>(chunk.data()),
            static_cast<std::streamsize>(chunk.size()));
}

using Models = EngineHarness<testing::WorldsFixture>;

// What the writer puts on a memory stream for the object.
template <class Engine>
std::vector<uint8_t> Written(Engine& engine, const char* writer, uint32_t object) {
  // Serves writers that take the object first and the stream second. The extension writers take
  // the stream first and the object third, so their callers open and close the memory stream
  // themselves.
  const uint32_t out = engine.OpenMemoryWrite();
  engine.Call(writer, {object, out});
  return engine.CloseMemory(out);
}

// A geometry of one triangle over three vertices with the morph targets, positions set.
template <class Engine>
uint32_t NewGeometry(Engine& engine, uint32_t targets) {
  // GeometryCreate gets three vertices and one triangle. The new geometry already counts as having
  // one morph target, hence only targets - 1 are added and nothing is added for one.
  const uint32_t geometry = engine.Call("game::GeometryCreate", {3, 1, 0});
  if (targets > 1) engine.Call("game::GeometryAddMorphTargets", {geometry, targets - 1});
  const game::Geometry geo = game::GeometryAt(engine.env(), geometry);
  for (uint32_t t = 0; t < targets; ++t) {
    // Nine floats are three vertices of x, y and z. Adding t keeps the targets apart: the last
    // vertex is (6, 7, 8) in target 0 and (7, 8, 9) in target 1.
    const uint32_t positions = engine.env()[geo.TargetAt(t)].positions();
    for (uint32_t v = 0; v < 9; ++v) {
      engine.env().template Store<f32>(positions + 4 * v, static_cast<float>(v + t));
    }
  }
  // Vertices are set before the unlock, which closes the editing of the geometry; callers get it
  // unlocked.
  engine.Call("game::TriangleSetVertices", {geometry, geo.TriangleAt(0).address, 0, 1, 2});
  engine.Call("game::GeometryUnlock", {geometry});
  return geometry;
}

// The skin and collision fixtures' own makers of what their writers take.
class SkinSeeds final : public testing::SkinFixture {
 public:
  // The fixture is a GoogleTest class, so TestBody must be defined before the class can be
  // instantiated outside a test. Up and Down open the protected SetUp and TearDown to the code
  // that runs the seeds.
  void TestBody() override {}
  void Up() { SetUp(); }
  void Down() { TearDown(); }
  using SkinFixture::CloseMemory;
  using SkinFixture::NewGeometryOf;
  using SkinFixture::OpenMemoryWrite;
  using SkinFixture::PlantBytes;
  using SkinFixture::PlantWords;
  // Has the same shape as the harness's Call, so that with OpenMemoryWrite and CloseMemory this
  // class also fits the Engine parameter of Written.
  uint32_t Call(std::string_view name, const std::vector<uint32_t>& words) {
    return CallNamed(name, words);
  }
};

class CollisionSeeds final : public testing::CollisionFixture {
 public:
  void TestBody() override {}
  void Up() { SetUp(); }
  void Down() { TearDown(); }
  using CollisionFixture::CloseMemory;
  using CollisionFixture::OpenMemoryWrite;
  using CollisionFixture::PlantWords;
  uint32_t Call(std::string_view name, const std::vector<uint32_t>& words) {
    return CallNamed(name, words);
  }
  // Plants the grid's mesh in guest memory and returns the guest address of the collision data
  // made from it, ready to be stored in an object's field.
  uint32_t GridData() { return CreateData(PlantMesh(testing::GridMesh(4, 3, 7))); }
};

}  // namespace

// The objects are first written alone and then, where a model needs them, put together and written
// again as a whole. Camera and light therefore have no frame yet in their own seeds but do have
// one in the model's.
void EngineModelsSeeds(const std::filesystem::path& folder) {
  RunOnce<testing::WorldsFixture>([&](Models& engine) {
    {
      const uint32_t out = engine.OpenMemoryWrite();
      engine.Call("game::StreamWriteStringChunk", {engine.PlantString("a part's name"), out});
      const std::vector<uint8_t> text = engine.CloseMemory(out);
      // The same bytes serve two selectors, since both string readers take the same chunk.
      EmitSeed(folder, "string", 0, text);
      EmitSeed(folder, "string_bounded", 1, text);
    }

    // A root with two children, the first with a child of its own.
    const uint32_t root = engine.Call("game::FrameCreate", {});
    const uint32_t a = engine.Call("game::FrameCreate", {});
    const uint32_t b = engine.Call("game::FrameCreate", {});
    const uint32_t a1 = engine.Call("game::FrameCreate", {});
    engine.Call("game::FrameAddChild", {root, b});
    engine.Call("game::FrameAddChild", {root, a});
    engine.Call("game::FrameAddChild", {a, a1});
    {
      // The list record is a pair of zeroed words planted here; FrameListFromHierarchy fills it,
      // and IntListFreeData gives back what it gathered once the list is written.
      const uint32_t list = engine.PlantWords({0, 0});
      engine.Call("game::FrameListFromHierarchy", {list, root});
      const uint32_t out = engine.OpenMemoryWrite();
      engine.Call("game::FrameListStreamWrite", {list, out});
      EmitSeed(folder, "frame_list", 2, engine.CloseMemory(out));
      engine.Call("game::IntListFreeData", {list});
    }

    const uint32_t camera = engine.Call("game::CameraCreate", {});
    EmitSeed(folder, "camera", 3, Written(engine, "game::CameraStreamWrite", camera));
    const uint32_t light = engine.Call("game::LightCreate", {0x80});
    engine.Call("game::LightSetRadius", {light, testing::Word(5.0f)});
    EmitSeed(folder, "light", 4, Written(engine, "game::LightStreamWrite", light));

    // Two targets, so that the chunk carries a morph target beyond the one a plain geometry has.
    // The geometry stays alive after this seed because both model parts below share it.
    const uint32_t geometry = NewGeometry(engine, 2);
    EmitSeed(folder, "geometry_morphed", 5, Written(engine, "game::GeometryStreamWrite", geometry));
    const uint32_t material = engine.Call("game::MaterialCreate", {});
    EmitSeed(folder, "material", 6, Written(engine, "game::MaterialStreamWrite", material));
    {
      const uint32_t list = engine.PlantWords({0, 0, 0});
      engine.Call("game::MaterialListInit", {list});
      // The same material goes in twice, which gives the written list a repeated entry rather than
      // two distinct ones.
      engine.Call("game::MaterialListAppend", {list, material});
      engine.Call("game::MaterialListAppend", {list, material});
      EmitSeed(folder, "material_list", 7, Written(engine, "game::MaterialListStreamWrite", list));
      engine.Call("game::MaterialListFree", {list});
    }
    // The creating reference is dropped only after the list that also held the material has been
    // freed.
    engine.Call("game::MaterialRelease", {material});

    // A model on the hierarchy: parts on the root and on a child sharing the geometry, the
    // light on a child and the camera on the root.
    const uint32_t model = engine.Call("game::ModelCreate", {});
    // The hierarchy's root is stored straight into the model's record, and must be there before
    // the model is written, as the parts, light and camera sit on frames below or at that root.
    engine.env()[Guest<game::Model>{model}].frame() = Guest<game::Frame>{root};
    for (const uint32_t frame : {root, a1}) {
      const uint32_t part = engine.Call("game::ModelPartCreate", {});
      engine.Call("game::ModelPartSetGeometry", {part, geometry, 0});
      engine.Call("game::ModelPartSetFrame", {part, frame});
      engine.Call("game::ModelAddPart", {model, part});
      // One part seed is enough: only the part on the root is written alone, after its geometry
      // and frame are set. The part on a1 shows up just in the model's seed.
      if (frame == root) {
        EmitSeed(folder, "model_part", 8, Written(engine, "game::ModelPartStreamWrite", part));
      }
    }
    engine.Call("game::ObjectSetFrame", {light, b});
    engine.Call("game::ModelAddLight", {model, light});
    engine.Call("game::ObjectSetFrame", {camera, root});
    engine.Call("game::ModelAddCamera", {model, camera});
    EmitSeed(folder, "model", 9, Written(engine, "game::ModelStreamWrite", model));
    // Parts, light and camera were added to the model and get no destroy calls of their own. The
    // model goes first because its parts still use the geometry; the reference from NewGeometry is
    // released last.
    engine.Call("game::ModelDestroy", {model});
    engine.Call("game::GeometryRelease", {geometry});

    // Six floats, the upper corner (4, 2, 1) and then the lower corner at the origin. A plain 0
    // works for the latter because its bits are those of 0.0f.
    const uint32_t box =
        engine.PlantWords({testing::Word(4), testing::Word(2), testing::Word(1), 0, 0, 0});
    const uint32_t world = engine.Call("game::WorldCreate", {box});
    EmitSeed(folder, "world", 10, Written(engine, "game::WorldStreamWrite", world));
    engine.Call("game::WorldDestroy", {world});
  });
}

void EngineTexturesSeeds(const std::filesystem::path& folder) {
  RunOnce<testing::TextureFixture>([&](EngineHarness<testing::TextureFixture>& engine) {
    // A 2 x 2 image of 8 bits with its palette.
    const uint32_t image = engine.Call("game::ImageCreate", {2, 2, 8});
    // The pixels need their memory before the image can be written; their values are not set here,
    // as the seed is about the shape of the chunk.
    engine.Call("game::ImageAllocatePixels", {image});
    EmitSeed(folder, "image", 0, Written(engine, "game::ImageStreamWrite", image));
    engine.Call("game::ImageDestroy", {image});

    const uint32_t dictionary = engine.Call("game::TexDictCreate", {});
    // Names of one, two and three characters give the dictionary string chunks of different
    // lengths.
    for (const char* name : {"a", "bb", "ccc"}) {
      const uint32_t raster = engine.Call("game::RasterCreate", {4, 4, 32, 4});
      const uint32_t texture = engine.Call("game::TextureCreate", {raster});
      engine.Call("game::TextureSetName", {texture, engine.PlantString(name)});
      engine.Call("game::TexDictAddTexture", {dictionary, texture});
      // True for "a" alone, whose terminator is at index 1, so a single texture seed is written.
      // The test needs names of at least one character, since index 1 of an empty one lies past
      // its end.
      if (name[1] == 0) {
        EmitSeed(folder, "texture", 1, Written(engine, "game::TextureStreamWrite", texture));
      }
    }
    EmitSeed(folder, "dictionary", 2, Written(engine, "game::TexDictStreamWrite", dictionary));
    // The textures were handed to the dictionary, so destroying it is the only teardown they get.
    engine.Call("game::TexDictDestroy", {dictionary});
  });
}

// Selectors follow the order of kReaders in the 2-D objects target, from 0 for a font to 6 for a
// text object. The pictures target numbers the same kinds from 3, so these files do not fit it
// unchanged.
void EngineObjects2DSeeds(const std::filesystem::path& folder) {
  RunOnce<testing::Object2DFixture>([&](EngineHarness<testing::Object2DFixture>& engine) {
    // Returns a new path holding one rectangle; the caller owns it until it is given to a glyph or
    // destroyed.
    const auto rect = [&](float x, float y, float w, float h) {
      const uint32_t path = engine.Call("game::PathCreate", {});
      engine.Call("game::PathRect",
                  {path, testing::Word(x), testing::Word(y), testing::Word(w), testing::Word(h)});
      return path;
    };
    // An outline font whose glyph 'b' is a compact rectangle.
    const uint32_t font = engine.Call("game::FontAllocate", {});
    // f is a view of the guest record, so the assignments through it change the font in guest
    // memory even though f itself is const.
    const game::Font f = engine.env()[Guest<game::Font>{font}];
    f.kind() = 1;
    f.pixel_height() = 16.0f;
    f.baseline() = 12.0f;
    engine.env()[f.GlyphOf(0)].advance() = 0.5f;
    const uint32_t glyph = rect(0, 0, 0.5f, 1);
    // The path is made compact before the glyph takes it. From then on it belongs to the font and
    // goes with FontDestroy, unlike the path made below.
    engine.Call("game::PathMakeCompact", {glyph});
    engine.env()[f.GlyphOf('b')].path() = Guest<game::Path>{glyph};
    EmitSeed(folder, "font", 0, Written(engine, "game::FontStreamWrite", font));
    engine.Call("game::FontDestroy", {font});

    const uint32_t path = rect(1, 2, 3, 4);
    EmitSeed(folder, "path", 1, Written(engine, "game::PathStreamWrite", path));
    const uint32_t paint = engine.Call("game::PaintCreate", {});
    EmitSeed(folder, "paint", 2, Written(engine, "game::PaintStreamWrite", paint));
    const uint32_t shape = engine.Call("game::ShapeCreate", {});
    // One paint fills both paint arguments, so the entry refers to the same object twice. Shape,
    // path and paint must all live until the shape is written and destroyed.
    engine.Call("game::ShapeAddEntry", {shape, path, paint, paint});
    EmitSeed(folder, "shape", 3, Written(engine, "game::Object2DStreamWrite", shape));
    // A group of three hit areas out of order.
    const uint32_t group = engine.Call("game::GroupCreate", {});
    for (const int32_t key : {3, -1, 2}) {
      // The order key travels as a 32-bit word, so -1 is passed as 0xFFFFFFFF and keeps its sign
      // only when read back as signed. The hit areas are the group's children and are destroyed
      // with it.
      engine.Call("game::Object2DSetOrder", {engine.Call("game::GroupCreateChildHitArea", {group}),
                                             static_cast<uint32_t>(key)});
    }
    // The group is closed once its children have their keys, and only then written.
    engine.Call("game::GroupClose", {group});
    EmitSeed(folder, "group", 4, Written(engine, "game::Object2DStreamWrite", group));
    const uint32_t hit = engine.Call("game::HitAreaCreate", {});
    EmitSeed(folder, "hit_area", 5, Written(engine, "game::Object2DStreamWrite", hit));
    engine.Call("game::HitAreaDestroy", {hit});
    // The shape goes before the paint and the path it refers to.
    engine.Call("game::ShapeDestroy", {shape});
    const uint32_t text = engine.Call("game::TextObjectCreate", {0, 0});
    EmitSeed(folder, "text", 6, Written(engine, "game::Object2DStreamWrite", text));
    engine.Call("game::TextObjectDestroy", {text});
    engine.Call("game::GroupDestroy", {group});
    engine.Call("game::PaintDestroy", {paint});
    engine.Call("game::PathDestroy", {path});
  });
}

void EngineAnimationsSeeds(const std::filesystem::path& folder) {
  RunOnce<testing::KeyframeFixture>([&](EngineHarness<testing::KeyframeFixture>& engine) {
    // Kind 1, four keyframes, 2.5 seconds; and the same of no length, whose advance never
    // left its wrap. They are two nodes' keys: the first two name themselves, the second two
    // name them and stand at the end, so that the reader takes them and the player walks them.
    for (const auto& [name, seconds] :
         {std::pair{"animation", 2.5f}, {"animation_no_length", 0.0f}}) {
      const uint32_t animation =
          engine.Call("game::AnimationCreate", {1, 4, 0x40, testing::Word(seconds)});
      const uint32_t keys = engine.env()[Guest<game::Animation>{animation}].keyframes();
      for (uint32_t i = 0; i < 4; ++i) {
        // A keyframe takes 36 bytes and begins with the address of a keyframe. With i % 2, keys 0
        // and 1 hold their own addresses, key 2 (offset 72) holds that of key 0, and key 3 (offset
        // 108) that of key 1.
        engine.env().Store<u32>(keys + 36 * i, keys + 36 * (i % 2));
        // The second word is the key's time: 0, 0, 2.5, 2.5 in the first seed, and 0 throughout in
        // the one of no length.
        engine.env().Store<f32>(keys + 36 * i + 4, i < 2 ? 0.0f : seconds);
      }
      EmitSeed(folder, name, 0, Written(engine, "game::AnimationStreamWrite", animation));
      engine.Call("game::AnimationDestroy", {animation});
    }
  });
}

void EngineMorphsSeeds(const std::filesystem::path& folder) {
  RunOnce<testing::MorphFixture>([&](EngineHarness<testing::MorphFixture>& engine) {
    // An animation of its tracks whose first has two keys of the duration that go on to each
    // other and whose second, where it has one, a key of its own, written as its seed.
    const auto cycle = [&](const char* name, uint32_t tracks, float duration) {
      // Keys must be allocated for a track before they are set. Only the first track's keys are
      // filled in; the second track's single key stays as allocated.
      const uint32_t animation = engine.Call("game::DeltaAnimationCreate", {tracks});
      engine.Call("game::DeltaAnimationAllocKeys", {animation, 0, 2});
      if (tracks > 1) engine.Call("game::DeltaAnimationAllocKeys", {animation, 1, 1});
      for (uint32_t key = 0; key < 2; ++key) {
        // The last argument is the key that follows: key 0 names 1 and key 1 names 0, so the track
        // never runs out. With a duration of 0 the cycle uses up no time at all.
        engine.Call("game::DeltaAnimationSetKey",
                    {animation, 0, key, testing::Word(0.0f), testing::Word(1.0f),
                     testing::Word(duration), 1 - key});
      }
      EmitSeed(folder, name, 0, Written(engine, "game::DeltaAnimationStreamWrite", animation));
      engine.Call("game::DeltaAnimationDestroy", {animation});
    };
    cycle("morph_animation", 2, 0.5f);
    // A geometry of two morph targets and two delta targets.
    const uint32_t geometry = NewGeometry(engine, 2);
    engine.Call("game::GeometryDeltaTargetsCreate", {geometry, 2});
    EmitSeed(folder, "geometry_delta_targets", 1,
             Written(engine, "game::GeometryStreamWrite", geometry));
    engine.Call("game::GeometryDestroy", {geometry});
    // Keys of no duration that go on to each other, which an advance never got past.
    cycle("morph_animation_timeless_cycle", 1, 0.0f);
    // A geometry of two morph targets whose two segments, in their loop, have no duration.
    const uint32_t looping = NewGeometry(engine, 2);
    engine.Call("game::GeometryMorphSegmentsCreate", {looping, 2});
    for (uint32_t segment = 0; segment < 2; ++segment) {
      // Segment 0 joins targets 0 and 1, segment 1 joins 1 and 0, so both indices stay within the
      // geometry's two targets and the pair closes on itself.
      engine.Call("game::GeometrySetMorphSegment",
                  {looping, segment, segment, 1 - segment, testing::Word(0.0f)});
    }
    EmitSeed(folder, "geometry_timeless_segments", 1,
             Written(engine, "game::GeometryStreamWrite", looping));
    engine.Call("game::GeometryDestroy", {looping});
  });
}

void EngineSkinsSeeds(const std::filesystem::path& folder) {
  RunOnceOn<SkinSeeds>([&](SkinSeeds& engine) {
    // Three vertices on two bones, each vertex weighted to one bone mostly.
    const uint32_t geometry = engine.NewGeometryOf(3, 0);
    // One word per vertex packs four bone indices of a byte each: vertex 1 names bone 1 four
    // times, vertices 0 and 2 name bone 0.
    const uint32_t indices = engine.PlantWords({0, 0x01010101, 0});
    std::vector<uint32_t> weights;
    for (uint32_t v = 0; v < 3; ++v) {
      // The four weights of a vertex add up to 1: 0.75 and three times 0.25 / 3. Three vertices
      // make the 12 words planted below.
      for (uint32_t j = 0; j < 4; ++j) weights.push_back(testing::Word(j == 0 ? 0.75f : 0.25f / 3));
    }
    std::vector<uint32_t> matrices;
    // Two bones of 16 floats each. The values run from 1 to 32, all different, so a misplaced
    // element would show.
    for (uint32_t b = 0; b < 32; ++b) matrices.push_back(testing::Word(1.0f + b));
    const uint32_t skin =
        engine.Call("game::SkinCreate", {3, 2, engine.PlantBytes(weights.data(), 4 * 12), indices,
                                         engine.PlantBytes(matrices.data(), 4 * 32)});
    // The skin must be on the geometry before either write, as both find it through the geometry.
    // It is then destroyed along with it.
    engine.Call("game::GeometrySetSkin", {geometry, skin});
    const uint32_t out = engine.OpenMemoryWrite();
    // Writes the extension's payload alone, for the selector that calls the skin reader directly;
    // the next seed wraps the same skin in a whole geometry chunk.
    engine.Call("game::GeometrySkinStreamWrite", {out, 0, geometry, 0, 4});
    EmitSeed(folder, "skin", 0, engine.CloseMemory(out));
    EmitSeed(folder, "geometry_skinned", 1, Written(engine, "game::GeometryStreamWrite", geometry));
    engine.Call("game::GeometryDestroy", {geometry});
  });
}

void EngineCollisionSeeds(const std::filesystem::path& folder) {
  RunOnceOn<CollisionSeeds>([&](CollisionSeeds& engine) {
    // The data of a grid of 4 x 3 cells with its tree, on an object at offset 4.
    const uint32_t object = engine.PlantWords({0, engine.GridData()});
    const uint32_t out = engine.OpenMemoryWrite();
    engine.Call("game::CollisionDataStreamWrite", {out, 0, object, 4, 4});
    EmitSeed(folder, "collision_data", 0, engine.CloseMemory(out));
    engine.Call("game::CollisionDataRelease", {object, 4, 4});
  });
}

void EnginePatchesSeeds(const std::filesystem::path& folder) {
  RunOnce<PatchReaders>([&](EngineHarness<PatchReaders>& engine) {
    // One quad patch over 16 points with one texture set, its geometry made by the mesh.
    const uint32_t mesh = engine.QuadMesh();
    // The mesh is written before its geometry is asked for, so this seed holds the mesh by itself.
    EmitSeed(folder, "mesh", 0, Written(engine, "game::PatchMeshStreamWrite", mesh));
    const uint32_t geometry = engine.Call("game::PatchMeshGetGeometry", {mesh});
    engine.Call("game::PatchMeshUnlock", {mesh});
    // Without a geometry only the mesh seed is written, and the mesh is still destroyed.
    if (geometry != 0) {
      const uint32_t out = engine.OpenMemoryWrite();
      engine.Call("game::PatchGeometryStreamWrite", {out, 0, geometry, 0, 8});
      EmitSeed(folder, "geometry_extension", 1, engine.CloseMemory(out));
      const uint32_t whole = engine.OpenMemoryWrite();
      engine.Call("game::GeometryStreamWrite", {geometry, whole});
      EmitSeed(folder, "geometry", 2, engine.CloseMemory(whole));
    }
    // The geometry was obtained from the mesh and gets no release of its own here; destroying the
    // mesh is the whole teardown.
    engine.Call("game::PatchMeshDestroy", {mesh});
  });
}

void EngineVisibilitySeeds(const std::filesystem::path& folder) {
  RunOnce<VisibilityReaders>([&](EngineHarness<VisibilityReaders>& engine) {
    // Sector i of n sees i and i +- 1; the world has visibility.
    for (const uint32_t selector : {0u, 3u}) {
      const uint32_t n = 1u << selector;
      std::vector<uint32_t> sectors;
      const uint32_t world = engine.RowWorld(n, 2, sectors);
      engine.WorldRecord(world).has_visibility() = 1;
      for (uint32_t i = 0; i < n; ++i) {
        // One bit per sector, and eight sectors at most, so one byte holds a set. Sector 3 gets 7
        // << 3 >> 1 = 28, bits 2 to 4; sector 7 gets 448, which the mask cuts to 0xC0, bits 6 and
        // 7.
        engine.GiveSet(sectors[i], static_cast<int32_t>(i),
                       {static_cast<uint8_t>((7u << i >> 1) & 0xFF)});
      }
      const uint32_t out = engine.OpenMemoryWrite();
      // World and sector payloads go to one stream, the world's first and then the sectors' in row
      // order, so a reader has to take them in that order.
      engine.Call("game::PvsWorldStreamWrite", {out, 0, world, 0, 0});
      for (uint32_t s : sectors) engine.Call("game::PvsSectorStreamWrite", {out, 0, s, 0, 0});
      EmitSeed(folder, "sectors_" + std::to_string(n), static_cast<uint8_t>(selector),
               engine.CloseMemory(out));
      // Each sector's set is given back by the extension's own destructor, after the last write
      // that needs it.
      for (uint32_t s : sectors) engine.Call("game::PvsSectorDestruct", {s, 0, 0});
    }
  });
}

}  // namespace qv::fuzz
