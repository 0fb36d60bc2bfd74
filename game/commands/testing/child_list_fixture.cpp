/*
 * Runs the child-list code against real engine matrices, memory streams and heap blocks, while
 * sound, object, level-object and path calls end in fakes. The lookup fakes answer from maps
 * filled by PlantObject and PlantLevelObject, and the acting ones write to log. What Block and
 * PoolMatrix hand out is released by the code under test, so it comes from the engine's own heap
 * and pool and not from Allocate. TearDown therefore frees the children while the modules and
 * fakes still stand.
 */
#include "game/commands/testing/child_list_fixture.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "engine/transforms/matrix.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/table.h"

namespace qv::game::testing {

// Pads to eight digits, so 0x55 is logged as 00000055; expected lines in tests need the zeros.
std::string Hex(u32 v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

void ChildListFixture::SetUp() {
  GameFixture::SetUp();
  OpenStreamModule();
  matrix_block_ = Allocate(MatrixModule::kSize);
  // The block is passed as an offset from kEngineGlobals. The subtraction is unsigned, so a block
  // below that base wraps round and still adds back to the right address. If opening fails, the
  // assertion leaves SetUp at once and nothing below is planted.
  ASSERT_NE(CallCdecl(sym::game::MatrixModuleOpen.address, kEngineGlobals,
                      matrix_block_ - kEngineGlobals, u32{0}),
            0u);
  Env g = env();
  const WorldRoot root = g[PlantRecord<WorldRoot>()];
  table = PlantRecord<ObjectTable>().address;
  root.object_table() = Guest<ObjectTable>{table};
  const u32 holder = Allocate(8);
  // The world word sits at offset 4 of the holder, which is why eight bytes are allocated for one
  // value.
  g.Store<u32>(holder + 4, kWorld);
  root.world_holder() = Guest<WorldHolder>{holder};
  level_objects = Allocate(64);
  root.level_objects() = Guest<LevelObjectManager>{level_objects};
  paths = Allocate(48);
  root.path_list() = Guest<EntryList>{paths};
  model_trees = Allocate(64);
  root.model_trees() = Guest<TextureEffectTable>{model_trees};
  root.level_version() = 0x100E;
  g.Store<u32>(kWorldRootPointer.address, root.Address());
  owner = g[PlantRecord<ChildListOwner>()].Address();
  Owner().next_child_id() = kFirstChildId;

  // The tables, with their case labels in the routines' order and a word naming no case.
  const auto release = [&](u32 at, std::initializer_list<u32> c) {
    // Takes nine labels in address order and spreads them over eleven entries: entry 6 gets the
    // ninth label, entry 7 the seventh, and entries 8 and 9 share the eighth. For the head items
    // that is 0x5538B at 6, 0x5534F at 7 and 0x5536E at both 8 and 9. A list of fewer than nine
    // labels would be read past its end.
    const std::vector<u32> v(c);
    PlantJumpTableAt(at, {v[0], v[1], v[2], v[3], v[4], v[5], v[8], v[6], v[7], v[7], AnyValue(1)});
  };
  release(kChildReleaseHeadItems,
          {0x5528C, 0x552AE, 0x552D0, 0x552F2, 0x55311, 0x55330, 0x5534F, 0x5536E, 0x5538B});
  release(kChildReleaseLaterItems,
          {0x558A3, 0x558CE, 0x558F9, 0x55924, 0x5594F, 0x55977, 0x5599F, 0x559C7, 0x559ED});
  release(kChildFreeAllItems,
          {0x548BD, 0x548DF, 0x54901, 0x54923, 0x54942, 0x54961, 0x54980, 0x5499F, 0x549BC});
  PlantJumpTableAt(kChildReadElements, {0x58A2A, 0x58A87, 0x58B20, 0x58B8E, 0x58BD7, AnyValue(2)});
  PlantJumpTableAt(kChildReadItems, {0x58D02, 0x58D7A, 0x58E47, 0x58EBF, 0x58F8B, 0x59025, 0x5909D,
                                     0x590B5, 0x5913E, 0x591A5, AnyValue(3)});
  PlantJumpTableAt(kChildWriteElements, {0x5A51F, 0x5A546, 0x5A56A, 0x5A58E, 0x5A5B2, AnyValue(4)});
  PlantJumpTableAt(kChildWriteItems, {0x5A649, 0x5A67C, 0x5A6AF, 0x5A6F6, 0x5A729, 0x5A75C, 0x5A78F,
                                      0x5A79E, 0x5A7CF, 0x5A802, AnyValue(5)});
  PlantJumpTableAt(kChildCloneElements, {0x5621C, 0x56253, 0x5628A, 0x562BE, 0x562F2, AnyValue(6)});
  PlantJumpTableAt(kChildCloneItems, {0x563A4, 0x563DB, 0x56412, 0x56458, 0x5649E, 0x564E4, 0x5652A,
                                      0x56539, 0x5657F, 0x565C2, AnyValue(7)});
  PlantTextAt(kChildDefaultSoundName, "amb");
  PlantTextAt(kChildCloneNameSuffix, "2");

  // The fakes go into the dispatcher together, once.
  FakeBatch batch(*this);
  using C = Convention;
  Keep(new Fake<u32(u32, u32)>(sym::game::StopSoundHandle.address, [this](u32 record, u32 cue) {
    log.push_back("stop " + Hex(record) + " " + Hex(cue));
    stopped_sounds.push_back(record);
    return 0xFFFFFFFFu;
  }));
  Keep(new Fake<void(u32, u32)>(sym::game::AudioLoadRequest.address,
                                [this](Env& e, u32 name, u32 record) {
                                  std::string text;
                                  // The name is a zero-terminated string in guest memory, so it is
                                  // copied byte by byte through the environment.
                                  for (u32 a = name; e.Load<u8>(a) != 0; ++a)
                                    text += char(e.Load<u8>(a));
                                  log.push_back("sound " + text + " " + Hex(record));
                                  // Marks the record's first word, so a test can tell a record
                                  // that went through loading from an untouched one.
                                  e.Store<u32>(record, 0x55);
                                }));
  // The top byte decides: 0x2000100 is an object handle, 0x7000005 is not. Handles for PlantObject
  // should start with 02 to pass here.
  Keep(new Fake<u32(u32, u32), C::kThiscall>(
      sym::game::IsObjectHandle.address, [](u32, u32 id) { return (id >> 24) == 2 ? 1u : 0u; }));
  Keep(new Fake<u32(u32, u32), C::kThiscall>(sym::game::HandleExists.address, [this](u32 t, u32 h) {
    EXPECT_EQ(t, table);
    return objects.count(h) != 0 ? 1u : 0u;
  }));
  // Throws for a handle that was not planted, where ObjectFromHandle below answers 0, so this fake
  // counts on the caller having checked the handle.
  Keep(new Fake<u32(u32, u32), C::kThiscall>(sym::game::HandleGetModel.address, [this](u32, u32 h) {
    return env()[Guest<Object>{objects.at(h)}].model();
  }));
  Keep(new Fake<u32(u32, u32, u32), C::kThiscall>(
      sym::game::ModelTreeForAllParts.address, [this](u32 self, u32 model, u32 parameter) {
        EXPECT_EQ(self, model_trees);
        log.push_back("visit " + Hex(model) + " " + Hex(parameter));
        return 1u;
      }));
  Keep(new Fake<u32(u32, u32, u32), C::kThiscall>(
      sym::game::HandleSetMatrix.address, [this](Env& e, u32 t, u32 h, u32 m) {
        EXPECT_EQ(t, table);
        log.push_back("place " + Hex(h) + " " + std::to_string(e.Load<f32>(m + 48)) + " " +
                      std::to_string(e.Load<f32>(m + 52)) + " " +
                      std::to_string(e.Load<f32>(m + 56)));
        return 1u;
      }));
  Keep(new Fake<u32(u32, u32), C::kThiscall>(sym::game::LevelObjectFindById.address,
                                             [this](u32 m, u32 id) {
                                               EXPECT_EQ(m, level_objects);
                                               const auto it = level_nodes.find(id);
                                               return it != level_nodes.end() ? it->second : 0u;
                                             }));
  // Reads the id back from offset 4 of the node, where PlantLevelObject stores it, and logs just
  // the first of the vector's floats.
  Keep(new Fake<void(u32, u32, u32), C::kThiscall>(
      sym::game::LevelObjectSetTransform.address, [this](Env& e, u32, u32 node, u32 v) {
        log.push_back("move " + Hex(e.Load<u32>(node + 4)) + " " + std::to_string(e.Load<f32>(v)));
      }));
  // A clone gets the id plus 0x10 and is entered in level_nodes, so LevelObjectFindById finds it
  // afterwards: cloning 0x7000005 gives a node with id 0x7000015. With refuse_level_clone set, the
  // answer is 0 and nothing is planted.
  Keep(new Fake<u32(u32, u32), C::kThiscall>(sym::game::LevelObjectCloneById.address,
                                             [this](u32, u32 id) {
                                               if (refuse_level_clone) return 0u;
                                               return PlantLevelObject(id + 0x10, 0x900);
                                             }));
  // The entry is made from the id's low byte, so id 0x8000005 gives 0x8805, a value to compare and
  // not an address to read.
  Keep(new Fake<u32(u32, u32), C::kThiscall>(sym::game::FindActiveEntryById.address,
                                             [this](u32 p, u32 id) {
                                               EXPECT_EQ(p, paths);
                                               return 0x8800u + (id & 0xFF);
                                             }));
  Keep(new Fake<f64(u32, u32), C::kThiscall>(sym::game::EntryGetFloats.address, [this](u32 p, u32) {
    EXPECT_EQ(p, paths);
    return f64{kPathLength};
  }));
  Keep(new Fake<u32(u32, u32), C::kThiscall>(sym::game::ObjectFromHandle.address,
                                             [this](u32, u32 h) {
                                               const auto it = objects.find(h);
                                               return it != objects.end() ? it->second : 0u;
                                             }));
  Keep(new Fake<u32(u32, u32, u32, u32), C::kThiscall>(
      sym::game::ObjectSetInWorld.address, [this](u32 object, u32 world, u32 attach, u32 keep) {
        log.push_back("out " + Hex(object) + " " + Hex(world) + " " + Hex(attach) + " " +
                      Hex(keep));
        return 0u;
      }));
  Keep(new Fake<u32(u32)>(sym::game::ModelPartsCallbackA.address, [this](u32 model) {
    log.push_back("parts " + Hex(model));
    return 0u;
  }));
  Keep(new Fake<u32(u32, u32)>(sym::game::ModelPartsCallbackB.address, [this](u32 model, u32 m) {
    log.push_back("listed " + Hex(model) + " " + Hex(m));
    return 0u;
  }));
  // Adds before returning, so the first duplicate is 0x2000102 and the next 0x2000104. The new
  // handle is not entered in objects, so HandleExists denies it unless the test plants it.
  Keep(new Fake<u32(u32, u32), C::kThiscall>(sym::game::ObjectTableDuplicate.address,
                                             [this](u32 t, u32 h) {
                                               EXPECT_EQ(t, table);
                                               log.push_back("duplicate " + Hex(h));
                                               return next_duplicate += 2;
                                             }));
}

void ChildListFixture::TearDown() {
  // Has to come first: freeing the children gives their matrices back to the pool, which must
  // still be open, and reaches the fakes.
  Call<void>("game::ChildListFreeAll");
  // The id block hangs on the owner and not on a child, so it is released separately, through the
  // engine's own free hook. Zero means no block was made.
  if (Owner().listed_ids() != 0) {
    Env g = env();
    g.Call(EngineMemory(g).free(), u32{Owner().listed_ids()});
  }
  CallCdecl(sym::game::MatrixModuleClose.address, kEngineGlobals, u32{0}, u32{0});
  CloseStreamModule();
  fakes_.clear();
  GameFixture::TearDown();
}

std::vector<u32> ChildListFixture::Ids() {
  std::vector<u32> ids;
  for (u32 c = Owner().first_child(); c != 0; c = N(c).next()) ids.push_back(N(c).id());
  return ids;
}

u32 ChildListFixture::Block(u32 size) {
  Env g = env();
  return g.Call(EngineMemory(g).allocate(), size);
}

// The map entry is what makes the handle exist for the fakes; planting the same handle again
// replaces the object they see.
u32 ChildListFixture::PlantObject(u32 handle) {
  const Object o = env()[PlantRecord<Object>()];
  o.model() = Allocate(16);
  o.handle() = handle;
  objects[handle] = o.Address();
  return o.Address();
}

// A node is two words, the data address and the id. The model is stored at both offset 40 and
// offset 208 of the data, and the latter sets the block's size of 212.
u32 ChildListFixture::PlantLevelObject(u32 id, u32 model) {
  const u32 node = Allocate(8);
  const u32 data = Allocate(212);
  env().Store<u32>(node, data);
  env().Store<u32>(node + 4, id);
  env().Store<u32>(data + 40, model);
  env().Store<u32>(data + 208, model);
  level_nodes[id] = node;
  return node;
}

u32 ChildListFixture::PoolMatrix(f32 x, f32 y, f32 z) {
  Env g = env();
  const u32 m = g.Call(sym::game::MatrixCreate);
  // Writes all sixteen words, so nothing the pool left in the matrix shows through.
  for (u32 i = 0; i < 16; ++i) g.Store<f32>(m + 4 * i, 0.0f);
  // A step of 20 bytes is one row and one column: offsets 0, 20 and 40 are the rotation's
  // diagonal. The last word, at 60, stays 0.
  for (u32 i = 0; i < 3; ++i) g.Store<f32>(m + 20 * i, 1.0f);
  // This word holds type bits and not a float, so it is written after the zeroing.
  g.Store<u32>(m + 12, kMatrixTypeBits);
  g.Store<f32>(m + 48, x);
  g.Store<f32>(m + 52, y);
  g.Store<f32>(m + 56, z);
  return m;
}

// Builds record, data and key array as three separate heap blocks and returns their addresses, so
// a test can look at them after the child is changed. For count 3, keys 0 and 2 get matrices at x
// 1 and 3, and key 1 gets none.
ChildListFixture::KeyedBlocks ChildListFixture::GiveKeyedMotion(u32 child, s32 count) {
  const ChildListNode c = N(child);
  c.motion_flag() = 1;
  c.motion_kind() = kMotionKeyed;
  KeyedBlocks b{Block(ChildMotion::kSize), Block(kKeyedBlockSize), 0};
  // A negative count allocates as if it were 0 but is stored in the record unchanged, so -1 is
  // kept there as 0xFFFFFFFF.
  const u32 n = count > 0 ? static_cast<u32>(count) : 0;
  b.keys = Block(ChildKey::kSize * (n > 0 ? n : 1));
  const ChildMotion r = env()[Guest<ChildMotion>{b.record}];
  r.type() = kMotionTypeKeys;
  r.count() = static_cast<u32>(count);
  r.data() = b.data;
  env().Store<u32>(b.data, b.keys);
  // For a count of 0 or less the loop below writes nothing, so this clears the one key that is
  // still allocated; otherwise its matrix word would hold whatever the heap block contained.
  env()[Guest<ChildKey>{b.keys}].matrix() = 0;
  for (u32 i = 0; i < n; ++i) {
    env()[Guest<ChildKey>{b.keys + ChildKey::kSize * i}].matrix() =
        i % 2 == 0 ? PoolMatrix(1.0f + i, 2, 3) : 0;
  }
  c.motion() = b.record;
  return b;
}

std::vector<f32> ChildListFixture::Floats(u32 at, u32 count) {
  std::vector<f32> v;
  for (u32 i = 0; i < count; ++i) v.push_back(env().Load<f32>(at + 4 * i));
  return v;
}

}  // namespace qv::game::testing
