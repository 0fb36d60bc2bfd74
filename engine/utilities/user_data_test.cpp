/*
 * Tests the user-data lists on plain blocks of memory, without the engine's object types, by
 * calling the game functions by name and checking results, raw slots, stream bytes and live
 * blocks. The fixture gives each type an offset of its own, and its helpers construct a list
 * there, add arrays through the geometry functions and write or read payloads. Allocation failures
 * are injected by position, so those tests depend on the order in which the code allocates. Tests
 * that allocate end by destroying their lists and comparing the number of live blocks with the one
 * taken at set-up.
 */
#include "engine/utilities/user_data.h"

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"
#include "engine/testing/registry_calls.h"
#include "symbols/engine/core.h"
#include "symbols/engine/utilities.h"

namespace qv::user_data_test {
namespace {

using testing::ChunkBytes;
using testing::RegistryCall;

// Records each registration call with its arguments and answers with the next scripted result, so
// a test can make any one step fail.
struct Registries : testing::RegistryScript {
  s32 Plugin(s32 size, u32 id, u32 ctor, u32 dtor, u32 copy) {
    return Next("plugin", {static_cast<uint32_t>(size), id, ctor, dtor, copy});
  }
  s32 Streams(u32 id, u32 read, u32 write, u32 size) {
    return Next("streams", {id, read, write, size});
  }
};

// The order is that of UserDataObject, so an index here also selects the type's offset word; the
// attach test relies on the same order for its calls.
constexpr const char* kTypes[] = {"Geometry", "WorldSector", "Frame",  "Camera",
                                  "Light",    "Material",    "Texture"};

class UserData : public testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Each type's data at an offset of its own.
    for (uint32_t k = 0; k < 7; ++k) {
      // Geometry gets 8, world sectors 16 and so on up to 56 for textures. A list takes 8 bytes,
      // so the last one ends at 64, inside the 80 bytes of NewObject.
      env().Store<u32>(game::UserDataOffsetWord(static_cast<game::UserDataObject>(k)), 8 + 8 * k);
    }
    Close(OpenMemoryRead(ChunkBytes().Word(0).bytes()));  // the stream pool's first block
    // Taken after the stream pool has its block, which would otherwise count as a leak in the
    // first test that opens a stream.
    baseline = LiveBlocks();
  }
  // Every block since set-up given back.
  void ExpectAllFreed() { EXPECT_EQ(LiveBlocks(), baseline); }

  // Only the 8 bytes of the list are constructed; the rest of the block is never used as a real
  // engine object.
  uint32_t NewObject(uint32_t offset = kOffset) {
    const uint32_t object = Allocate(80);
    CallNamed("game::UserDataPluginConstruct", {object, offset, 8});
    return object;
  }
  // Releases what the list owns but not the object's block, so tests can still look at the list
  // afterwards or read into it again.
  void Destroy(uint32_t object, uint32_t offset = kOffset) {
    CallNamed("game::UserDataPluginDestruct", {object, offset, 8});
  }
  game::UserDataList List(uint32_t object, uint32_t offset = kOffset) {
    return env()[Guest<game::UserDataList>{object + offset}];
  }
  // Reads the slot directly, 16 bytes per array, so cleared slots can be inspected too. The
  // block's address is loaded on each call, which keeps this right after the list has grown.
  game::UserDataArray Slot(uint32_t object, uint32_t i) {
    return env()[Guest<game::UserDataArray>{List(object).arrays() + 16 * i}];
  }
  // Through the geometry family, whose offset is kOffset.
  int32_t Add(uint32_t object, const char* name, int32_t type, int32_t count) {
    const uint32_t n = name != nullptr ? PlantString(name) : 0;
    // The cast back to signed makes a failed add compare equal to -1.
    return static_cast<int32_t>(
        CallNamed("game::GeometryAddNamedArray",
                  {object, n, static_cast<uint32_t>(type), static_cast<uint32_t>(count)}));
  }
  void Remove(uint32_t object, uint32_t i) {
    EXPECT_EQ(CallNamed("game::GeometryUserDataArrayRemove", {object, i}), object);
  }
  uint32_t Count(uint32_t object) {
    return CallNamed("game::GeometryUserDataArrayCount", {object});
  }
  uint32_t Get(uint32_t object, uint32_t i) {
    return CallNamed("game::GeometryUserDataArrayGet", {object, i});
  }
  // A null text passes address 0, which leaves the string missing.
  void SetString(uint32_t array, uint32_t i, const char* text) {
    CallNamed("game::UserDataArraySetString", {array, i, text ? PlantString(text) : 0});
  }
  // Address 0 gives an empty text, the same as a string with no characters, so tests that need a
  // missing string compare the address with 0.
  std::string Text(uint32_t address) {
    std::string s;
    while (address != 0 && env().Load<u8>(address) != 0)
      s.push_back(static_cast<char>(env().Load<u8>(address++)));
    return s;
  }

  std::vector<uint8_t> Write(uint32_t object, uint32_t offset = kOffset) {
    const uint32_t stream = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::UserDataPluginStreamWrite", {stream, 0, object, offset, 8}), stream);
    return CloseMemory(stream);
  }
  uint32_t Size(uint32_t object, uint32_t offset = kOffset) {
    return CallNamed("game::UserDataPluginStreamSize", {object, offset, 8});
  }
  // The list read's own result, with the object's list as it leaves it.
  uint32_t ReadList(uint32_t object, const std::vector<uint8_t>& bytes) {
    const uint32_t stream = OpenMemoryRead(bytes);
    // The list travels in eax and not on the stack. The register is set right before the call
    // because other calls return their results in it.
    ctx.eax = object + kOffset;
    const uint32_t result = CallNamed("game::UserDataListStreamRead", {stream});
    Close(stream);
    // Any non-zero result counts as success and is folded to 1.
    return result == 0 ? 0 : 1;
  }

  // Must equal the value SetUp stores for geometry, 8 + 8 * 0, since Add, Remove, Count and Get
  // find the list through that word.
  static constexpr uint32_t kOffset = 8;
  uint32_t baseline = 0;
  Registries registries;
};

TEST_F(UserData, AttachRegistersSevenTypesInOrderAndStopsAtTheFirstNegativeResult) {
  {
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::EngineRegisterPlugin.address, &registries, &Registries::Engine);
    for (const char* t : kTypes) {
      const std::string type(t);
      const uint32_t reg = SymbolNamed("game::" + type + "RegisterPlugin");
      const uint32_t fns = SymbolNamed("game::" + type + "SetPluginStreamFns");
      if (type == "Frame" || type == "Camera" || type == "Texture" || type == "Geometry" ||
          type == "Material") {
        FakeMethodAt(reg, &registries, &Registries::Plugin);
        FakeMethodAt(fns, &registries, &Registries::Streams);
      } else {
        FakeMethodAt(reg, &registries, &Registries::Plugin);
        FakeMethodAt(fns, &registries, &Registries::Streams);
      }
    }
  }
  const RegistryCall plugin{
      "plugin",
      {8, 0x11F, sym::game::UserDataPluginConstruct.address,
       sym::game::UserDataPluginDestruct.address, sym::game::UserDataPluginCopy.address}};
  const RegistryCall streams{
      "streams",
      {0x11F, sym::game::UserDataPluginStreamRead.address,
       sym::game::UserDataPluginStreamWrite.address, sym::game::UserDataPluginStreamSize.address}};
  // One engine call and then a plugin call and a streams call for each of seven types make 15
  // calls in all.
  std::vector<RegistryCall> all = {
      {"engine",
       {0, 0x11F, sym::game::UserDataModuleOpen.address, sym::game::UserDataModuleClose.address}}};
  for (int k = 0; k < 7; ++k) {
    all.push_back(plugin);
    all.push_back(streams);
  }
  EXPECT_EQ(sym::game::UserDataModuleOpen.address, 0x1B1270u);
  // Runs 0 to 14 make that call fail; run 15 has no failure and is the only one where attaching
  // answers 1.
  for (size_t failing = 0; failing <= all.size(); ++failing) {
    registries.calls.clear();
    registries.results.clear();
    // Each step gets a different result, from 0x100 up to 0x138, so a stored word shows which call
    // it came from.
    for (size_t i = 0; i < all.size(); ++i) registries.results.push_back(0x100 + 4 * int32_t(i));
    if (failing < all.size()) registries.results[failing] = -1;
    // Fills the 14 result words, two per type, with a mark that reveals the ones attaching did not
    // write.
    for (uint32_t w = 0x34E6D4; w <= 0x34E708; w += 4) env().Store<u32>(w, 0xAAAA);
    EXPECT_EQ(CallNamed("game::NamedArraysAttach", {}), failing == all.size() ? 1u : 0u);
    // The failing call is itself made, hence the 1 added; none may follow it.
    const size_t made = failing == all.size() ? all.size() : failing + 1;
    EXPECT_EQ(registries.calls, std::vector<RegistryCall>(all.begin(), all.begin() + made))
        << "failing " << failing;
    for (size_t step = 1; step < all.size(); ++step) {
      const uint32_t word = 0x34E6D4 + 4 * static_cast<uint32_t>(step - 1);
      // A negative result is stored before attaching gives up. With failing at 3, steps 1 and 2
      // leave 0x104 and 0x108, step 3 leaves 0xFFFFFFFF, and the words from step 4 on keep 0xAAAA.
      const uint32_t want = step < made ? static_cast<uint32_t>(registries.results[step]) : 0xAAAA;
      EXPECT_EQ(env().Load<u32>(word), want) << "failing " << failing << " step " << step;
    }
  }
}

TEST_F(UserData, AddReusesTheHighestClearedSlotAndCountSkipsClearedOnes) {
  const uint32_t o = NewObject();
  EXPECT_EQ(Add(o, "a", 1, 2), 0);
  EXPECT_EQ(List(o).count(), 1);
  EXPECT_EQ(Add(o, nullptr, 2, 1), 1);
  Remove(o, 0);
  // Removing clears the slot in place and does not shift later arrays down, so the indices callers
  // hold for them stay valid.
  EXPECT_EQ(Slot(o, 0).values(), 0u);
  EXPECT_EQ(Slot(o, 0).name(), 0u);
  EXPECT_EQ(Add(o, "b", 1, 1), 0);
  // The cleared slot was taken, so the list did not grow.
  EXPECT_EQ(List(o).count(), 2);
  EXPECT_EQ(Text(Slot(o, 0).name()), "b");
  EXPECT_EQ(Slot(o, 1).name(), 0u);
  EXPECT_EQ(Add(o, "c", 3, 2), 2);
  // Slots 0 and 2 cleared: the next add takes slot 2.
  Remove(o, 0);
  Remove(o, 2);
  EXPECT_EQ(Count(o), 1u);
  // A cleared slot inside the list still has an address, here 2 * 16 bytes into the block; only an
  // index outside the list gives 0.
  EXPECT_EQ(Get(o, 2), List(o).arrays() + 32);
  EXPECT_EQ(Get(o, 3), 0u);
  EXPECT_EQ(Get(o, 0xFFFFFFFF), 0u);
  EXPECT_EQ(Add(o, "d", 1, 1), 2);
  EXPECT_EQ(Add(o, "e", 1, 1), 0);
  EXPECT_EQ(Count(o), 3u);
  Remove(o, 1);
  EXPECT_EQ(Count(o), 2u);
  EXPECT_EQ(CallNamed("game::UserDataArrayGetType", {Get(o, 0)}), 1u);
  Destroy(o);
  // The count and the pointer are both reset, so the list is empty again and not left pointing at
  // freed slots.
  EXPECT_EQ(List(o).count(), 0);
  EXPECT_EQ(List(o).arrays(), 0u);
  ExpectAllFreed();
}

TEST_F(UserData, AddFailuresLeaveTheListUsable) {
  const uint32_t o = NewObject();
  FailAllocation(1);  // the slot block
  EXPECT_EQ(Add(o, "a", 1, 1), -1);
  EXPECT_EQ(List(o).count(), 0);
  // With no slot in the list yet, the first allocation is the slot block and the second the value
  // block.
  FailAllocation(2);  // the value block: the grown list keeps its new slot, cleared
  EXPECT_EQ(Add(o, "a", 1, 1), -1);
  EXPECT_EQ(List(o).count(), 1);
  EXPECT_EQ(Slot(o, 0).values(), 0u);
  EXPECT_EQ(Slot(o, 0).type(), 0);
  EXPECT_EQ(Count(o), 0u);
  // The cleared slot is reused this time, so no slot block is allocated: the value block comes
  // first and the name second. A refused name does not fail the add.
  FailAllocation(2);  // the name: the array has none
  EXPECT_EQ(Add(o, "a", 1, 1), 0);
  EXPECT_EQ(Slot(o, 0).name(), 0u);
  // Type 5 asks for a value block of 0 bytes.
  EXPECT_EQ(Add(o, "five", 5, 10), 1);
  // An unknown type has element size 0, so 10 elements need 0 bytes. The add still succeeds and
  // takes a slot.
  EXPECT_EQ(BlockSize(Slot(o, 1).values()), 0u);
  EXPECT_EQ(CallNamed("game::UserDataElementSize", {5}), 0u);
  EXPECT_EQ(CallNamed("game::UserDataElementSize", {3}), 4u);
  Destroy(o);
  ExpectAllFreed();
}

TEST_F(UserData, AccessorsAndSetStringOnAFreshStringArray) {
  const uint32_t o = NewObject();
  ASSERT_EQ(Add(o, "s", 3, 3), 0);
  const uint32_t a = Get(o, 0);
  // The string words start cleared: setting one frees nothing that was never allocated.
  SetString(a, 1, "abc");
  EXPECT_EQ(Text(CallNamed("game::UserDataArrayGetString", {a, 1})), "abc");
  EXPECT_EQ(CallNamed("game::UserDataArrayGetString", {a, 0}), 0u);
  // The value's own pointer given back: an equal copy, the old one freed after.
  SetString(a, 1, nullptr);
  // Setting address 0 drops the string "abc"; the block count at the end shows that it was freed.
  EXPECT_EQ(CallNamed("game::UserDataArrayGetString", {a, 1}), 0u);
  SetString(a, 2, "xy");
  // The new copy has to be made before the old string is freed, or it would be copied from
  // released memory.
  CallNamed("game::UserDataArraySetString",
            {a, 2, CallNamed("game::UserDataArrayGetString", {a, 2})});
  EXPECT_EQ(Text(CallNamed("game::UserDataArrayGetString", {a, 2})), "xy");
  EXPECT_EQ(Text(CallNamed("game::UserDataArrayGetName", {a})), "s");
  EXPECT_EQ(CallNamed("game::UserDataArrayGetCount", {a}), 3u);

  ASSERT_EQ(Add(o, nullptr, 2, 2), 1);
  const uint32_t f = Get(o, 1);
  CallNamed("game::UserDataArraySetFloat", {f, 1, std::bit_cast<uint32_t>(1.5f)});
  // Values are plain 4-byte words, so the integer accessor returns the bits of 1.5f without
  // converting them.
  EXPECT_EQ(CallNamed("game::UserDataArrayGetInt", {f, 1}), std::bit_cast<uint32_t>(1.5f));
  // The array's type is not checked either: an integer, -7 here, goes into a float array and comes
  // back unchanged.
  CallNamed("game::UserDataArraySetInt", {f, 0, 0xFFFFFFF9});
  EXPECT_EQ(CallNamed("game::UserDataArrayGetInt", {f, 0}), 0xFFFFFFF9u);
  Env e = env();
  EXPECT_EQ(game::UserDataArrayGetFloat(e, Guest<game::UserDataArray>{f}, 1), 1.5f);
  Destroy(o);
  ExpectAllFreed();
}

TEST_F(UserData, PayloadBytesForEachType) {
  const uint32_t empty = NewObject();
  // An empty list writes nothing at all, not even a count of 0.
  EXPECT_EQ(Size(empty), 0u);
  EXPECT_TRUE(Write(empty).empty());

  // An unnamed string array holding "abc" and a missing string: 28 bytes.
  const uint32_t s = NewObject();
  ASSERT_EQ(Add(s, nullptr, 3, 2), 0);
  SetString(Get(s, 0), 0, "abc");
  SetString(Get(s, 0), 1, nullptr);
  // Five words make 20 bytes, the text with its terminator 4, and the zero length of the missing
  // string 4 more.
  EXPECT_EQ(Size(s), 28u);
  EXPECT_EQ(Write(s), ChunkBytes()
                          .Words({1, 0, 3, 2, 4})
                          .Bytes(std::vector<uint8_t>{'a', 'b', 'c', 0})
                          .Word(0)
                          .bytes());

  const uint32_t n = NewObject();
  ASSERT_EQ(Add(n, "ab", 1, 2), 0);
  CallNamed("game::UserDataArraySetInt", {Get(n, 0), 0, 7});
  CallNamed("game::UserDataArraySetInt", {Get(n, 0), 1, 0xFFFFFFFF});
  ASSERT_EQ(Add(n, "f", 2, 1), 1);
  CallNamed("game::UserDataArraySetFloat", {Get(n, 1), 0, std::bit_cast<uint32_t>(-2.0f)});
  ASSERT_EQ(Add(n, "x", 5, 3), 2);
  // Names are not padded, so the words after them may be unaligned. The float -2 appears as
  // 0xC0000000, and the array of type 5 writes its type and count but no values. The total is 59
  // bytes.
  const std::vector<uint8_t> golden = ChunkBytes()
                                          .Words({3, 3})
                                          .Bytes(std::vector<uint8_t>{'a', 'b', 0})
                                          .Words({1, 2, 7, 0xFFFFFFFF, 2})
                                          .Bytes(std::vector<uint8_t>{'f', 0})
                                          .Words({2, 1, 0xC0000000, 2})
                                          .Bytes(std::vector<uint8_t>{'x', 0})
                                          .Words({5, 3})
                                          .bytes();
  EXPECT_EQ(Size(n), golden.size());
  EXPECT_EQ(Write(n), golden);

  // A list whose only array was removed still writes one cleared array.
  const uint32_t r = NewObject();
  ASSERT_EQ(Add(r, "gone", 1, 4), 0);
  Remove(r, 0);
  // The list's count and then a zero name length, type and count for the cleared slot: four words.
  // Keeping the slot in the stream preserves the indices of later arrays.
  EXPECT_EQ(Size(r), 16u);
  EXPECT_EQ(Write(r), ChunkBytes().Words({1, 0, 0, 0}).bytes());
  for (uint32_t o : {empty, s, n, r}) Destroy(o);
  ExpectAllFreed();
}

TEST_F(UserData, EveryTypeCarriesItsArraysThroughACopyAndAStream) {
  for (uint32_t k = 0; k < 7; ++k) {
    const std::string type = kTypes[k];
    SCOPED_TRACE(type);
    const uint32_t offset = 8 + 8 * k;
    const uint32_t source = NewObject(offset);
    const uint32_t name = PlantString("speed");
    ASSERT_EQ(CallNamed("game::" + type + "AddNamedArray", {source, name, 3, 2}), 0u);
    uint32_t a = CallNamed("game::" + type + "UserDataArrayGet", {source, 0});
    // This lookup goes through the type's own function, so it fails if that function uses another
    // type's offset word.
    ASSERT_EQ(a, List(source, offset).arrays());
    SetString(a, 0, "fast");
    SetString(a, 1, nullptr);
    ASSERT_EQ(CallNamed("game::" + type + "AddNamedArray", {source, 0, 1, 1}), 1u);
    // The second add may have moved the slot block, so the address taken before it must not be
    // used again.
    a = CallNamed("game::" + type + "UserDataArrayGet", {source, 0});  // the grown block
    CallNamed("game::UserDataArraySetInt",
              {CallNamed("game::" + type + "UserDataArrayGet", {source, 1}), 0, 42});
    const std::vector<uint8_t> golden = ChunkBytes()
                                            .Words({2, 6})
                                            .Bytes(std::vector<uint8_t>{'s', 'p', 'e', 'e', 'd', 0})
                                            .Words({3, 2, 5})
                                            .Bytes(std::vector<uint8_t>{'f', 'a', 's', 't', 0})
                                            .Words({0, 0, 1, 1, 42})
                                            .bytes();
    EXPECT_EQ(Write(source, offset), golden);

    const uint32_t copy = NewObject(offset);
    EXPECT_EQ(CallNamed("game::UserDataPluginCopy", {copy, source, offset, 8}), copy);
    const uint32_t ca = CallNamed("game::" + type + "UserDataArrayGet", {copy, 0});
    EXPECT_NE(env().Load<u32>(ca), env().Load<u32>(a));  // names in new allocations
    EXPECT_NE(CallNamed("game::UserDataArrayGetString", {ca, 0}),
              CallNamed("game::UserDataArrayGetString", {a, 0}));
    EXPECT_EQ(Write(copy, offset), golden);
    Destroy(copy, offset);
    // The source must be unharmed by the destruction of its copy, which holds only if no name,
    // string or value block is shared.
    EXPECT_EQ(Write(source, offset), golden);

    const uint32_t read = NewObject(offset);
    const uint32_t stream = OpenMemoryRead(golden);
    EXPECT_EQ(CallNamed("game::UserDataPluginStreamRead",
                        {stream, static_cast<uint32_t>(golden.size()), read, offset, 8}),
              stream);
    Close(stream);
    EXPECT_EQ(CallNamed("game::" + type + "UserDataArrayCount", {read}), 2u);
    EXPECT_EQ(Write(read, offset), golden);
    EXPECT_EQ(CallNamed("game::" + type + "UserDataArrayRemove", {read, 0}), read);
    // Slot 0 is cleared and the integer array stays in slot 1.
    EXPECT_EQ(CallNamed("game::" + type + "UserDataArrayCount", {read}), 1u);
    Destroy(read, offset);
    Destroy(source, offset);
  }
  ExpectAllFreed();
}

TEST_F(UserData, CopyGoesOnPastFailedAllocations) {
  const uint32_t source = NewObject();
  ASSERT_EQ(Add(source, "name", 3, 2), 0);
  SetString(Get(source, 0), 0, "one");
  SetString(Get(source, 0), 1, "two");
  const uint32_t copy = NewObject();
  // Slot block, then the name: refused; the value block and strings are made.
  FailAllocation(2);
  CallNamed("game::UserDataPluginCopy", {copy, source, kOffset, 8});
  EXPECT_EQ(Slot(copy, 0).name(), 0u);
  EXPECT_EQ(Text(CallNamed("game::UserDataArrayGetString", {Get(copy, 0), 1})), "two");
  // The second string refused.
  FailAllocation(5);
  // The destination still holds arrays from the copy before. They are released and replaced, as
  // the final block count confirms.
  CallNamed("game::UserDataPluginCopy", {copy, source, kOffset, 8});
  EXPECT_EQ(Text(Slot(copy, 0).name()), "name");
  EXPECT_EQ(Text(CallNamed("game::UserDataArrayGetString", {Get(copy, 0), 0})), "one");
  // The refused string is left as 0, which the accessors and the destructor both accept, while the
  // first string stays.
  EXPECT_EQ(CallNamed("game::UserDataArrayGetString", {Get(copy, 0), 1}), 0u);
  // No slot block: the copy holds no slot.
  FailAllocation(1);
  CallNamed("game::UserDataPluginCopy", {copy, source, kOffset, 8});
  // The count must drop to 0 with the missing block, or later calls would walk slots that do not
  // exist.
  EXPECT_EQ(List(copy).count(), 0);
  EXPECT_EQ(Count(copy), 0u);
  Destroy(copy);
  Destroy(source);
  ExpectAllFreed();
}

TEST_F(UserData, ReadsThatFailPartWayDestroyCleanly) {
  // Three string arrays; the second ends inside its strings.
  const std::vector<uint8_t> first =
      ChunkBytes().Words({3, 0, 3, 1, 2}).Bytes(std::vector<uint8_t>{'a', 0}).bytes();
  std::vector<uint8_t> bytes = first;
  // The second array promises two strings and gives the first a length of 2, but the stream ends
  // before its bytes.
  const std::vector<uint8_t> second = ChunkBytes().Words({0, 3, 2, 2}).bytes();
  bytes.insert(bytes.end(), second.begin(), second.end());
  const uint32_t o = NewObject();
  EXPECT_EQ(ReadList(o, bytes), 0u);
  // The count already covers all three slots when the read fails, so the slots not reached must be
  // clear for Destroy to pass over them.
  EXPECT_EQ(List(o).count(), 3);
  EXPECT_EQ(Text(CallNamed("game::UserDataArrayGetString", {Get(o, 0), 0})), "a");
  EXPECT_EQ(Slot(o, 2).values(), 0u);
  Destroy(o);
  ExpectAllFreed();

  // Lengths of 0 or less give no text and read no bytes; other types keep no value block.
  const uint32_t p = NewObject();
  // The words are 2 arrays; name length -1, type 3, count 1, string length 0; then name length 0,
  // type 7, count 2. Nothing follows, so the read succeeds only if it asks for no values of type
  // 7.
  EXPECT_EQ(ReadList(p, ChunkBytes().Words({2, 0xFFFFFFFF, 3, 1, 0, 0, 7, 2}).bytes()), 1u);
  EXPECT_EQ(Slot(p, 0).name(), 0u);
  EXPECT_EQ(CallNamed("game::UserDataArrayGetString", {Get(p, 0), 0}), 0u);
  EXPECT_EQ(Slot(p, 1).type(), 7);
  EXPECT_EQ(Slot(p, 1).values(), 0u);
  Destroy(p);

  // Counts whose sizes do not fit 32 bits, and negative ones, fail without allocating.
  const uint32_t q = NewObject();
  const uint32_t before = LiveBlocks();
  // 0x10000000 slots of 16 bytes are 2^32 bytes, which would become 0 in 32 bits and pass for a
  // tiny block.
  EXPECT_EQ(ReadList(q, ChunkBytes().Words({0x10000000, 0}).bytes()), 0u);
  EXPECT_EQ(ReadList(q, ChunkBytes().Words({0xFFFFFFFF}).bytes()), 0u);
  EXPECT_EQ(LiveBlocks(), before);
  EXPECT_EQ(List(q).count(), 0);
  // Here it is the value block: 0x40000000 integers of 4 bytes are again 2^32 bytes. The slot
  // block has been allocated by then, so Destroy has to follow before the next read.
  EXPECT_EQ(ReadList(q, ChunkBytes().Words({1, 0, 1, 0x40000000, 1}).bytes()), 0u);
  Destroy(q);
  EXPECT_EQ(ReadList(q, ChunkBytes().Words({1, 0, 1, 0xFFFFFFFF}).bytes()), 0u);
  Destroy(q);
  ExpectAllFreed();
}

TEST_F(UserData, ListRoutinesTakeTheListInEax) {
  const uint32_t o = NewObject();
  ctx.eax = o + kOffset;
  const uint32_t name = PlantString("r");
  EXPECT_EQ(CallNamed("game::UserDataListAddArray", {name, 1, 3}), 0u);
  // Loaded again before each call, because the call before it may have left its own result in eax.
  ctx.eax = o + kOffset;
  EXPECT_EQ(CallNamed("game::UserDataListCountArrays", {}), 1u);
  ctx.eax = o + kOffset;
  CallNamed("game::UserDataListClearArray", {0});
  ctx.eax = o + kOffset;
  EXPECT_EQ(CallNamed("game::UserDataListCountArrays", {}), 0u);
  ctx.eax = o + kOffset;
  // The cleared slot no longer counts as an array but still takes its 12 bytes after the 4-byte
  // list count.
  EXPECT_EQ(CallNamed("game::UserDataListStreamSize", {}), 16u);
  CallNamed("game::UserDataModuleOpen", {0x500, 0, 0});
  // Opening and closing keep a running count, up by one and back down; closing also hands back the
  // object it was given.
  EXPECT_EQ(env().Load<s32>(game::kUserDataOpenCount), 1);
  EXPECT_EQ(CallNamed("game::UserDataModuleClose", {0x500, 0, 0}), 0x500u);
  EXPECT_EQ(env().Load<s32>(game::kUserDataOpenCount), 0);
  Destroy(o);
  ExpectAllFreed();
}

}  // namespace
}  // namespace qv::user_data_test
