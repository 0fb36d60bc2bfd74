// User data on the engine's own objects: attached to their registries, carried by their
// copies and their streams.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/grow_arrays.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/model_fixture.h"
#include "engine/transforms/frames.h"
#include "engine/utilities/user_data.h"
#include "symbols/engine/worlds.h"

namespace qv::user_data_objects_test {
namespace {

using game::UserDataObject;
using testing::ChunkBytes;

// World sectors have no registry of their own yet: their registration answers an offset.
s32 SectorRegister(s32, u32, u32, u32, u32) {
  // Attaching gives up at the first negative registration result, so an offset of 0 lets it go on
  // to the next type. No test here puts arrays on a world sector, so the offset is not used for
  // one.
  return 0;
}
s32 SectorStreams(u32, u32, u32, u32) {
  return 0;
}
s32 LightStreams(Env& g, u32 id, u32 read, u32 write, u32 size) {
  // Unlike the two sector fakes, this one hands the three functions on to the light registry, so
  // that a light's extension does carry the user-data chunk when it is written and read.
  return game::PluginRegistrySetStreamFns(g, game::LightRegistry(), id, game::PluginStreamFn{read},
                                          game::PluginStreamFn{write}, game::PluginSizeFn{size});
}

// How the test makes, copies and destroys an object of one type; an empty clone copies
// through the type's registry into a new object. Streams carry the registry's extension.
struct ObjectType {
  // Pasted into function names, as in "game::" + "Frame" + "AddNamedArray", so it must match their
  // spelling exactly.
  const char* type;
  // Selects the word holding this type's user-data offset, which Payload loads.
  UserDataObject kind;
  uint32_t registry;
  const char* clone;
  const char* destroy;
};

class UserDataObjects : public testing::ModelFixture {
 protected:
  void RegisterPlugins() override {
    {
      // The batch object is destroyed at the closing brace, before the attach call that needs the
      // fakes.
      FakeBatch batch(*this);
      InstallFakeAt(sym::game::WorldSectorRegisterPlugin.address, Cdecl<SectorRegister>);
      InstallFakeAt(sym::game::WorldSectorSetPluginStreamFns.address, Cdecl<SectorStreams>);
      InstallFakeAt(sym::game::LightSetPluginStreamFns.address, Cdecl<LightStreams>);
    }
    // The answer is 1 only when no registration came back negative, so a type that fails to attach
    // shows up here and not first in a later comparison.
    ASSERT_EQ(CallNamed("game::NamedArraysAttach", {}), 1u);
  }

  // Three types need a fixture helper or an argument. The call built from the name serves frames,
  // cameras and materials, whose create functions are called with none.
  uint32_t Create(const ObjectType& t) {
    const std::string type = t.type;
    if (type == "Geometry") return NewGeometry();
    if (type == "Light") return CallNamed("game::LightCreate", {0x81});
    if (type == "Texture") return CallNamed("game::TextureCreate", {0});
    return CallNamed("game::" + type + "Create", {});
  }
  // A new object with two arrays: "speed", two strings of which the first is "fast", and an
  // unnamed one of one integer, 42; 0 when a step fails.
  uint32_t WithArrays(const ObjectType& t) {
    const std::string type = t.type;
    const uint32_t object = Create(t);
    // AddNamedArray answers the new array's index, so on a fresh object the first add must give 0
    // and the second 1. Type 3 is strings and type 1 integers.
    if (object == 0 ||
        CallNamed("game::" + type + "AddNamedArray", {object, PlantString("speed"), 3, 2}) != 0) {
      return 0;
    }
    CallNamed("game::UserDataArraySetString", {Get(t, object, 0), 0, PlantString("fast")});
    if (CallNamed("game::" + type + "AddNamedArray", {object, 0, 1, 1}) != 1) return 0;
    // The array is looked up by index after the add, since growing the list may move its slot
    // block.
    CallNamed("game::UserDataArraySetInt", {Get(t, object, 1), 0, 42});
    return object;
  }
  uint32_t Copy(const ObjectType& t, uint32_t source) {
    if (t.clone != nullptr) return CallNamed(t.clone, {source});
    const uint32_t copy = Create(t);
    Env g = env();
    // The destination comes before the source and must already be a created object, because this
    // call fills in plugin data and does not make the object.
    game::PluginsCopy(g, Guest<game::PluginRegistry>{t.registry}, copy, source);
    return copy;
  }
  std::vector<uint8_t> Write(const ObjectType& t, uint32_t object) {
    const uint32_t stream = OpenMemoryWrite();
    Env g = env();
    // Only the extension is written, not the object's own chunk, so Read can apply it to an object
    // from Create.
    EXPECT_NE(game::PluginsWriteExtension(g, Guest<game::PluginRegistry>{t.registry},
                                          Guest<game::Stream>{stream}, object)
                  .address,
              0u);
    return CloseMemory(stream);
  }
  uint32_t Read(const ObjectType& t, const std::vector<uint8_t>& bytes) {
    const uint32_t stream = OpenMemoryRead(bytes);
    const uint32_t object = Create(t);
    Env g = env();
    EXPECT_NE(game::PluginsReadExtension(g, Guest<game::PluginRegistry>{t.registry},
                                         Guest<game::Stream>{stream}, object)
                  .address,
              0u);
    Close(stream);
    return object;
  }
  // Gives the user-data bytes without a chunk header, by calling the plugin's writer at the offset
  // that attaching stored for the type. Two equal payloads mean equal names, types, counts and
  // values in the same slots.
  std::vector<uint8_t> Payload(const ObjectType& t, uint32_t object) {
    const uint32_t offset = env().Load<u32>(game::UserDataOffsetWord(t.kind));
    const uint32_t stream = OpenMemoryWrite();
    CallNamed("game::UserDataPluginStreamWrite", {stream, 0, object, offset, 8});
    return CloseMemory(stream);
  }
  uint32_t Get(const ObjectType& t, uint32_t object, uint32_t i) {
    return CallNamed("game::" + std::string(t.type) + "UserDataArrayGet", {object, i});
  }
};

// An empty part would be found in any non-empty buffer, so the callers pass a complete chunk,
// header included.
bool Contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

TEST_F(UserDataObjects, EveryTypeCarriesItsArraysThroughItsCopyAndItsStream) {
  const ObjectType types[] = {
      {"Geometry", UserDataObject::kGeometry, game::kGeometryRegistry, nullptr,
       "game::GeometryDestroy"},
      {"Frame", UserDataObject::kFrame, game::kFrameRegistry, "game::FrameCloneHierarchy",
       "game::FrameDestroy"},
      {"Camera", UserDataObject::kCamera, game::kCameraRegistry, "game::CameraClone",
       "game::CameraDestroy"},
      {"Light", UserDataObject::kLight, game::kLightRegistry, nullptr, "game::LightDestroy"},
      {"Material", UserDataObject::kMaterial, game::kMaterialRegistry, "game::MaterialClone",
       "game::MaterialRelease"},
      {"Texture", UserDataObject::kTexture, game::kTextureRegistry, nullptr,
       "game::TextureDestroy"},
  };

  // Two arrays. The first has a name of 6 bytes with its terminator, type 3, count 2, then a
  // string of 5 bytes and a length of 0 for the string never set. The second has name length 0,
  // type 1, count 1 and the value 42.
  const std::vector<uint8_t> golden = ChunkBytes()
                                          .Words({2, 6})
                                          .Bytes(std::vector<uint8_t>{'s', 'p', 'e', 'e', 'd', 0})
                                          .Words({3, 2, 5})
                                          .Bytes(std::vector<uint8_t>{'f', 'a', 's', 't', 0})
                                          .Words({0, 0, 1, 1, 42})
                                          .bytes();
  const std::vector<uint8_t> chunk = ChunkBytes().Chunk(game::kUserDataPlugin, golden).bytes();
  for (const ObjectType& t : types) {
    SCOPED_TRACE(t.type);
    const std::string type = t.type;
    const uint32_t source = WithArrays(t);
    ASSERT_NE(source, 0u);
    ASSERT_EQ(Payload(t, source), golden);

    const uint32_t copy = Copy(t, source);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(Payload(t, copy), golden);
    // Equal payloads could also come from a shared pointer, so the addresses must differ: the copy
    // has a string of its own.
    EXPECT_NE(CallNamed("game::UserDataArrayGetString", {Get(t, copy, 0), 0}),
              CallNamed("game::UserDataArrayGetString", {Get(t, source, 0), 0}));
    // Destroying the copy first proves the ownership: if it shared storage with the source, the
    // payload check that follows would read freed memory.
    CallNamed(t.destroy, {copy});
    EXPECT_EQ(Payload(t, source), golden);

    const std::vector<uint8_t> bytes = Write(t, source);
    // The extension may hold chunks of other plugins too, so the user-data chunk is searched for
    // and not compared with the whole.
    EXPECT_TRUE(Contains(bytes, chunk));
    const uint32_t read = Read(t, bytes);
    ASSERT_NE(read, 0u);
    EXPECT_EQ(CallNamed("game::" + type + "UserDataArrayCount", {read}), 2u);
    EXPECT_EQ(Payload(t, read), golden);
    CallNamed(t.destroy, {read});
    CallNamed(t.destroy, {source});
  }
}

// A type written as its own chunk by its writer, whose header carries the size function's
// answer, and the reader of that chunk, which starts after the header its caller found.
struct ChunkType {
  ObjectType object;
  // The chunk id that StreamFindChunk looks for before the reader is called.
  uint32_t chunk;
  const char* size;
  const char* write;
  const char* read;
};

// Here the user data travels inside the object's full chunk, so the size, write and read functions
// of each type must agree about the extension.
TEST_F(UserDataObjects, EveryTypeWithAChunkCarriesItsArraysThroughItsOwnWriterAndReader) {
  const ChunkType types[] = {
      {{"Geometry", UserDataObject::kGeometry, game::kGeometryRegistry, nullptr,
        "game::GeometryDestroy"},
       0x0F,
       "game::GeometryStreamSize",
       "game::GeometryStreamWrite",
       "game::GeometryStreamRead"},
      {{"Frame", UserDataObject::kFrame, game::kFrameRegistry, nullptr, "game::FrameDestroy"},
       0x0E,
       "game::FrameListStreamSize",
       "game::FrameListStreamWrite",
       "game::FrameListStreamRead"},
      {{"Camera", UserDataObject::kCamera, game::kCameraRegistry, nullptr, "game::CameraDestroy"},
       0x05,
       "game::CameraStreamSize",
       "game::CameraStreamWrite",
       "game::CameraStreamRead"},
      {{"Light", UserDataObject::kLight, game::kLightRegistry, nullptr, "game::LightDestroy"},
       0x12,
       "game::LightStreamSize",
       "game::LightStreamWrite",
       "game::LightStreamRead"},
      {{"Material", UserDataObject::kMaterial, game::kMaterialRegistry, nullptr,
        "game::MaterialRelease"},
       0x07,
       "game::MaterialStreamSize",
       "game::MaterialStreamWrite",
       "game::MaterialStreamRead"},
  };
  for (const ChunkType& c : types) {
    const ObjectType& t = c.object;
    SCOPED_TRACE(t.type);
    const std::string type = t.type;
    const bool frames = type == "Frame";
    const uint32_t source = WithArrays(t);
    ASSERT_NE(source, 0u);
    const std::vector<uint8_t> payload = Payload(t, source);

    // Frames are written and read as a list of one.
    const uint32_t list = PlantWords({0, 0});
    if (frames) {
      // The call fills the two zeroed list words from the source frame and answers the list
      // itself.
      ASSERT_EQ(CallNamed("game::FrameListFromHierarchy", {list, source}), list);
    }
    const uint32_t written = frames ? list : source;
    const uint32_t out = OpenMemoryWrite();
    ASSERT_EQ(CallNamed(c.write, {written, out}), written);
    const std::vector<uint8_t> bytes = CloseMemory(out);
    // The size function leaves out the 12-byte chunk header, so an answer of 100 means 112 bytes
    // in the stream.
    EXPECT_EQ(bytes.size(), 12 + CallNamed(c.size, {written}));
    // The list's array is given back before the frame reader fills the same two words again; the
    // source frame itself stays alive.
    if (frames) CallNamed("game::IntListFreeData", {list});
    ASSERT_TRUE(Contains(bytes, ChunkBytes().Chunk(game::kUserDataPlugin, payload).bytes()));

    // Handed its header too, the reader's search for the struct chunk steps over the
    // whole object: the cause of NULL reads of a writer's output.
    const auto read_from = [&](uint32_t stream) {
      if (!frames) return CallNamed(c.read, {stream});
      const game::IntList l = env()[Guest<game::IntList>{list}];
      // The count is looked at only after the read has succeeded, as the order of the || operands
      // ensures.
      if (CallNamed(c.read, {stream, list}) != list || s32{l.count()} != 1) return 0u;
      const uint32_t frame = env().Load<u32>(l.array());
      // The frame's address is taken out first, because freeing the list's data gives up the array
      // that holds it.
      CallNamed("game::IntListFreeData", {list});
      return frame;
    };
    const uint32_t whole = OpenMemoryRead(bytes);
    EXPECT_EQ(read_from(whole), 0u);
    Close(whole);

    const uint32_t in = OpenMemoryRead(bytes);
    // This consumes the header and leaves the stream at the chunk's contents, where the reader has
    // to start.
    ASSERT_NE(CallNamed("game::StreamFindChunk", {in, c.chunk, 0, 0}), 0u);
    const uint32_t read = read_from(in);
    Close(in);
    ASSERT_NE(read, 0u);
    // A reader must make a new object; getting the source back would let the payload comparison
    // pass without having read anything.
    EXPECT_NE(read, source);
    EXPECT_EQ(Payload(t, read), payload);
    CallNamed(t.destroy, {read});
    CallNamed(t.destroy, {source});
  }
}

}  // namespace
}  // namespace qv::user_data_objects_test
