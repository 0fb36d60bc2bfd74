/*
 * Checks the vertex shader code at two levels. The declaration tests feed token lists straight to
 * the parser and compare offsets, strides and constants. The fixture tests plant declarations and
 * functions in guest memory, call the handlers through bound guest addresses with their real
 * calling conventions, and then inspect the device state, the shared tables and the log. Several
 * tests build on state left by their own earlier calls, so the order of calls within a test
 * matters.
 */
#include "d3d/vertex_shaders.h"

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/testing/library_words.h"
#include "d3d/testing/setter_fixture.h"
#include "gpu/core/vertex_elements.h"
#include "runtime/status.h"

namespace qv::d3d::vertex_shaders_test {
namespace {

using namespace testing::words;

// Each handler gets its own synthetic guest address, 0x10 apart; SetUp binds them and CallAt goes
// through them.
constexpr uint32_t kBase = testing::kSyntheticEntries;
constexpr uint32_t kCreate = kBase;
constexpr uint32_t kDelete = kBase + 0x10;
constexpr uint32_t kGetFunction = kBase + 0x20;
constexpr uint32_t kSet = kBase + 0x30;
constexpr uint32_t kConstant1 = kBase + 0x40;
constexpr uint32_t kConstant1Alt = kBase + 0x50;
constexpr uint32_t kConstant4 = kBase + 0x60;
constexpr uint32_t kConstants = kBase + 0x70;
constexpr uint32_t kLoad = kBase + 0x80;
constexpr uint32_t kLoadProgram = kBase + 0x90;
constexpr uint32_t kSelect = kBase + 0xA0;
constexpr uint32_t kConstantMode = kBase + 0xB0;

constexpr uint32_t kEnd = 0xFFFFFFFF;
// Makes the data tokens after it belong to stream s: Stream(1) is 0x20000001.
constexpr uint32_t Stream(uint32_t s) {
  return 0x20000000 | s;
}
// The type sits above bit 16 and the register in the low bits: Data(3, 0x40) is 0x40400003.
constexpr uint32_t Data(uint32_t reg, uint32_t type) {
  return 0x40000000 | type << 16 | reg;
}
// Moves the offset on by n times 4 bytes without an element: SkipDwords(2) adds 8.
constexpr uint32_t SkipDwords(uint32_t n) {
  return 0x50000000 | n << 16;
}
// Bit 27 sets this apart from SkipDwords, and n counts single bytes.
constexpr uint32_t SkipBytes(uint32_t n) {
  return 0x58000000 | n << 16;
}
// Must be followed by four words for each register: Constants(2, 10) is 0x8400000A and takes eight
// words for registers 10 and 11.
constexpr uint32_t Constants(uint32_t count, uint32_t reg) {
  return 0x80000000 | count << 25 | reg;
}
uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

// Works without guest memory or a device, so it covers the parser alone and not the token reading
// in creation.
gpu::VertexShader Parsed(std::vector<uint32_t> tokens) {
  gpu::VertexShader shader;
  shader.declaration = std::move(tokens);
  shader.ParseDeclaration();
  return shader;
}

TEST(VertexDeclaration, StreamsRegistersAndStridesFollowTheTokens) {
  // Type 0x32 takes 12 bytes, so register 3 starts at 12 and its 4 bytes bring the stride to 16.
  // Stream 1 counts from 0 on its own. Register 9 follows the end token and keeps stream -1.
  const gpu::VertexShader s = Parsed(
      {Stream(0), Data(0, 0x32), Data(3, 0x40), Stream(1), Data(7, 0x25), kEnd, Data(9, 0x32)});
  EXPECT_EQ(s.attributes[0].stream, 0);
  EXPECT_EQ(s.attributes[0].offset, 0u);
  EXPECT_EQ(s.attributes[0].format, 0x32u);
  EXPECT_EQ(s.attributes[3].offset, 12u);
  EXPECT_EQ(s.attributes[3].format, 0x40u);
  EXPECT_EQ(s.attributes[7].stream, 1);
  EXPECT_EQ(s.attributes[7].offset, 0u);
  EXPECT_EQ(s.attributes[7].format, 0x25u);
  EXPECT_EQ(s.attributes[9].stream, -1);  // after the end token
  EXPECT_EQ(s.strides[0], 16u);
  EXPECT_EQ(s.strides[1], 4u);
}

TEST(VertexDeclaration, SkipsNoDataTypesAndStreamsNamedTwice) {
  // Stream 0 runs 4, skip 8 to 12, 4 more to 16, skip 2 to 18, 1 byte to 19, nothing for 0x02, and
  // 12 bytes to 31. Stream 2 does not disturb it, so register 6 lands at 31 and the stride is 35.
  // The list has no end token, so its length ends the parse.
  const gpu::VertexShader s =
      Parsed({Stream(0), Data(0, 0x12), SkipDwords(2), Data(1, 0x12), SkipBytes(2), Data(2, 0x14),
              Data(3, 0x02), Data(4, 0x72), Stream(2), Data(5, 0x40), Stream(0), Data(6, 0x40)});
  EXPECT_EQ(s.attributes[1].offset, 4u + 8u);
  EXPECT_EQ(s.attributes[2].offset, 16u + 2u);
  EXPECT_EQ(s.attributes[3].stream, -1);  // type 0x02 keeps the entry and the offset
  EXPECT_EQ(s.attributes[4].offset, 19u);
  EXPECT_EQ(s.attributes[6].offset, 31u);  // stream 0 goes on where it ended
  EXPECT_EQ(s.strides[0], 35u);
  EXPECT_EQ(s.strides[2], 4u);
}

TEST(VertexDeclaration, ConstantTokensAddRegistersWhileTheirWordsLast) {
  // The last token asks for three registers but only three words follow, less than one register,
  // so it adds nothing and the total stays 2 + 1.
  const gpu::VertexShader s =
      Parsed({Constants(2, 10), Bits(1), Bits(2), Bits(3), Bits(4), Bits(5), Bits(6), Bits(7),
              Bits(8), Constants(1, 200), Bits(9), Bits(9), Bits(9), Bits(9), Constants(3, 20),
              Bits(1), Bits(1), Bits(1)});
  ASSERT_EQ(s.constants.size(), 3u);
  EXPECT_EQ(s.constants[0].reg, 10u);
  EXPECT_EQ(s.constants[1].reg, 11u);
  EXPECT_EQ(s.constants[1].value, (gpu::Vec4{5, 6, 7, 8}));
  EXPECT_EQ(s.constants[2].reg, 200u);
  // An empty list is valid input and leaves the stride at 0.
  EXPECT_EQ(Parsed({}).strides[0], 0u);
}

TEST(VertexDeclaration, ElementSizesByType) {
  // With low digit 2 the size grows by 4 bytes per step of the high digit, from 0x12 to 0x42, yet
  // 0x72 takes 12 and not 28. The size therefore cannot be computed from the digits alone.
  const std::pair<uint32_t, uint32_t> sizes[] = {
      {0x12, 4}, {0x22, 8}, {0x32, 12}, {0x42, 16}, {0x40, 4}, {0x16, 4}, {0x15, 2},
      {0x25, 4}, {0x11, 2}, {0x31, 6},  {0x14, 1},  {0x44, 4}, {0x72, 12}};
  for (const auto& [type, size] : sizes) EXPECT_EQ(gpu::GuestElementSize(type), size) << type;
}

class VertexShadersTest : public testing::SetterFixture {
 protected:
  void SetUp() override {
    SetterFixture::SetUp();
    Bind(kCreate, Stdcall<hle_D3DDevice_CreateVertexShader, Entry::kRuntime>);
    Bind(kDelete, Stdcall<hle_D3DDevice_DeleteVertexShader, Entry::kRuntime>);
    Bind(kGetFunction, Stdcall<hle_D3DDevice_GetVertexShaderFunction, Entry::kRuntime>);
    Bind(kSet, Stdcall<hle_D3DDevice_SetVertexShader, Entry::kRuntime>);
    // The constant setters take the register and data address in ecx and edx, hence Fastcall; the
    // other handlers take all their arguments on the stack.
    Bind(kConstant1, Fastcall<hle_D3DDevice_SetVertexShaderConstant1, Entry::kRuntime>);
    Bind(kConstant1Alt, Fastcall<hle_D3DDevice_SetVertexShaderConstant1Alt, Entry::kRuntime>);
    Bind(kConstant4, Fastcall<hle_D3DDevice_SetVertexShaderConstant4, Entry::kRuntime>);
    Bind(kConstants, Fastcall<hle_D3DDevice_SetVertexShaderConstants, Entry::kRuntime>);
    Bind(kLoad, Stdcall<hle_D3DDevice_LoadVertexShader, Entry::kRuntime>);
    Bind(kLoadProgram, Stdcall<hle_D3DDevice_LoadVertexShaderProgram, Entry::kRuntime>);
    Bind(kSelect, Stdcall<hle_D3DDevice_SelectVertexShader, Entry::kRuntime>);
    Bind(kConstantMode, Stdcall<hle_D3DDevice_SetShaderConstantMode, Entry::kRuntime>);
  }

  // A function of n instructions, the last with the end flag; word i of the program is
  // first + i.
  uint32_t PlantFunction(uint32_t n, uint32_t type, uint32_t first = 0x100) {
    // The header word comes first and has the instruction count in its upper half, so the whole
    // function is 4 * n + 1 words.
    std::vector<uint32_t> words{n << 16 | type};
    // Bit 0 is cleared so that no earlier instruction carries the end flag by accident; odd words
    // therefore come out one lower, 0x101 as 0x100.
    for (uint32_t i = 0; i < 4 * n; ++i) words.push_back((first + i) & ~1u);
    // Without this condition an empty function would get the bit in its header, changing the type.
    if (n != 0) words.back() |= 1;
    return PlantBytes(words.data(), static_cast<uint32_t>(words.size() * 4));
  }
  // An empty declaration is passed as a null address. The result is 0 when the handler writes no
  // handle, since the out word is planted as 0.
  uint32_t Create(const std::vector<uint32_t>& declaration, uint32_t function) {
    const uint32_t decl =
        declaration.empty()
            ? 0
            : PlantBytes(declaration.data(), static_cast<uint32_t>(declaration.size() * 4));
    const uint32_t out = Plant<uint32_t>(0).address;
    CallAt(kCreate, {decl, function, out, 0});
    return env().Load<u32>(out);
  }
  // Constant(5) plants 5, 6, 7, 8, so a register's value shows which call wrote it.
  uint32_t Constant(uint32_t base) {
    return PlantFloats({static_cast<float>(base), static_cast<float>(base + 1),
                        static_cast<float>(base + 2), static_cast<float>(base + 3)});
  }

  gpu::DeviceState& state = *GetDeviceState();
};

TEST_F(VertexShadersTest, CreationReadsTheDeclarationUpToItsEndOrATokenBudget) {
  const app::testing::LogCapture log(1);
  // The three zero tokens are counted like others and the end token is stored, giving 6. Data(1,
  // 0x32) comes after it and is not read, so the stride stays at 12.
  const uint32_t six =
      Create({Stream(0), Data(0, 0x32), 0, 0, 0, kEnd, Data(1, 0x32)}, PlantFunction(3, 0x7));
  EXPECT_EQ(six & 1, 1u);
  EXPECT_EQ(vertexShaders.at(six)->declaration.size(), 6u);
  EXPECT_EQ(vertexShaders.at(six)->program.size(), 12u);
  EXPECT_EQ(vertexShaders.at(six)->type, 7u);
  EXPECT_EQ(vertexShaders.at(six)->strides[0], 12u);
  EXPECT_TRUE(log.Has("d3d: vertex shader " +
                      [&] {
                        // The handle comes from the allocator, so the expected line has to be
                        // built at run time.
                        char text[16];
                        std::snprintf(text, sizeof text, "%08X", six);
                        return std::string(text);
                      }() +
                      ", 6 decl tokens, 3 instructions, type 7"))
      << log.Text();

  // 1100 tokens without an end token: reading stops at the limit of 1024.
  std::vector<uint32_t> endless(1100, 0);
  const uint32_t cut = Create(endless, 0);
  EXPECT_EQ(vertexShaders.at(cut)->declaration.size(), 1024u);
  EXPECT_TRUE(vertexShaders.at(cut)->program.empty());

  // A null out-address: the record is made, no handle is written.
  const size_t before = vertexShaders.size();
  CallAt(kCreate, {0, 0, 0, 0});
  EXPECT_EQ(vertexShaders.size(), before + 1);
}

TEST_F(VertexShadersTest, GetVertexShaderFunctionAnswersSizeQueriesAndSmallBuffers) {
  const uint32_t handle = Create({kEnd}, PlantFunction(2, 0x5));
  // The capacity of 1000 is ample, so the null data address alone makes the next call a size
  // query.
  const uint32_t size = Plant<uint32_t>(1000).address;
  EXPECT_EQ(CallAt(kGetFunction, {handle, 0, size}).eax, 0u);
  EXPECT_EQ(env().Load<u32>(size), 36u);

  const uint32_t data = Allocate(64);
  // One byte short of 36: the call must refuse, report the size and leave the buffer untouched.
  env().Store<u32>(size, 35);
  EXPECT_EQ(CallAt(kGetFunction, {handle, data, size}).eax, status::kMoreData);
  EXPECT_EQ(env().Load<u32>(size), 36u);
  EXPECT_EQ(env().Load<u32>(data), 0u);

  // Relies on the refused call having stored 36, which is now the capacity and an exact fit.
  EXPECT_EQ(CallAt(kGetFunction, {handle, data, size}).eax, 0u);
  EXPECT_EQ(env().Load<u32>(data), 2u << 16 | 5);
  EXPECT_EQ(env().Load<u32>(data + 4), 0x100u);
  // The last of 8 words, at 4 + 4 * 7: 0x107 loses bit 0 in planting and regains it as the end
  // flag.
  EXPECT_EQ(env().Load<u32>(data + 32), 0x107u);

  const uint32_t empty = Create({kEnd}, 0);
  CallAt(kGetFunction, {empty, data, size});
  EXPECT_EQ(env().Load<u32>(size), 0u);
}

TEST_F(VertexShadersTest, SetVertexShaderTakesCodesHandlesAndTheirConstants) {
  // Register 200 lies past the constant file, so setting this shader also runs the path that skips
  // such constants.
  const uint32_t handle = Create(
      {Constants(1, 10), Bits(1), Bits(2), Bits(3), Bits(4), Constants(1, 200), 0, 0, 0, 0, kEnd},
      PlantFunction(2, 0));
  // Bit 0 is clear, so the value is stored as it is and no record is looked up.
  CallAt(kSet, {0x142});  // a vertex format code
  EXPECT_EQ(state.vertex_shader_handle, 0x142u);
  EXPECT_EQ(state.vertex_shader, nullptr);

  CallAt(kSet, {handle});
  EXPECT_EQ(state.vertex_shader, vertexShaders.at(handle));
  EXPECT_EQ(state.vertex_constants[10], (gpu::Vec4{1, 2, 3, 4}));
  // Memory grows to just the two slots loaded, and type 0 is marked as 1 to differ from an empty
  // slot.
  ASSERT_EQ(programSlotType.size(), 2u);
  EXPECT_EQ(programSlotType[0], 1u);
  EXPECT_EQ(programMemory[0], 0x100u);

  const app::testing::LogCapture log(1);
  // An odd value counts as a handle. The shader set before must go, although no record replaces
  // it.
  CallAt(kSet, {0x12345});
  EXPECT_EQ(state.vertex_shader_handle, 0x12345u);
  EXPECT_EQ(state.vertex_shader, nullptr);
  EXPECT_TRUE(log.Has("d3d: SetVertexShader with unknown handle 00012345")) << log.Text();
}

TEST_F(VertexShadersTest, ConstantSettersStopAtRegister191) {
  // 191 is the last register and takes the value; the call for 192 has to leave it as it is.
  CallAt(kConstant1, 191, Constant(1), {});
  CallAt(kConstant1Alt, 192, Constant(5), {});
  EXPECT_EQ(state.vertex_constants[191], (gpu::Vec4{1, 2, 3, 4}));

  std::vector<float> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(static_cast<float>(i + 10));
  // Four registers from 190 would reach 193, so just 190 and 191 are written.
  CallAt(kConstant4, 190, PlantFloats(sixteen), {});
  EXPECT_EQ(state.vertex_constants[190][0], 10.0f);
  EXPECT_EQ(state.vertex_constants[191][0], 14.0f);

  const auto before = state.vertex_constants;
  // Three words do not fill a register, so nothing changes.
  CallAt(kConstants, 0, PlantFloats(sixteen), {3});
  EXPECT_EQ(state.vertex_constants, before);
  // 9 / 4 gives 2 registers; the ninth word is dropped and register 6 keeps its old value.
  CallAt(kConstants, 4, PlantFloats(sixteen), {9});  // two whole registers
  EXPECT_EQ(state.vertex_constants[4][0], 10.0f);
  EXPECT_EQ(state.vertex_constants[5][3], 17.0f);
  EXPECT_EQ(state.vertex_constants[6], before[6]);
}

TEST_F(VertexShadersTest, ProgramLoadsStayInsideTheConsolesProgramMemory) {
  const app::testing::LogCapture log(1);
  const uint32_t ten = PlantFunction(10, 3);
  // 126 + 10 = 136 fills program memory to its last slot, and type 3 is marked as 4.
  CallAt(kLoadProgram, {ten, 126});
  ASSERT_EQ(programSlotType.size(), 136u);
  EXPECT_EQ(programSlotType[135], 4u);
  EXPECT_EQ(programMemory[4 * 126], 0x100u);
  EXPECT_TRUE(log.Has("d3d: LoadVertexShaderProgram at 126, 10 instructions, type 3"));

  // 127 is one slot too far. 0xFFFFFFF8 + 10 would wrap to 2 in 32 bits and pass, so it checks
  // that the sum is 64-bit.
  for (const uint32_t slot : {127u, 0xFFFFFFF8u}) CallAt(kLoadProgram, {ten, slot});
  EXPECT_TRUE(log.Has("d3d: LoadVertexShaderProgram at 127 of 10 instructions left out"));
  EXPECT_TRUE(log.Has("d3d: LoadVertexShaderProgram at 4294967288 of 10 instructions left out"));
  EXPECT_EQ(programSlotType.size(), 136u);

  const uint32_t handle = Create({kEnd}, PlantFunction(4, 1));
  // Both vectors are emptied together so that the growth seen next comes from this load; 132 + 4
  // is again exactly 136.
  programSlotType.clear();
  programMemory.clear();
  CallAt(kLoad, {handle, 132});
  EXPECT_EQ(programSlotType.size(), 136u);
  for (const uint32_t slot : {133u, 0xFFFFFFFEu}) CallAt(kLoad, {handle, slot});
  EXPECT_EQ(programSlotType.size(), 136u);
  char line[96];
  std::snprintf(line, sizeof line, "d3d: LoadVertexShader %08X at 133 of 4 instructions left out",
                handle);
  EXPECT_TRUE(log.Has(line)) << log.Text();
  // No record has this handle; it takes the same path as a record without a program.
  CallAt(kLoad, {0x999, 0});
  EXPECT_TRUE(log.Has("d3d: LoadVertexShader 00000999 at 0 has no program"));
}

TEST_F(VertexShadersTest, SelectComposesFromTheSlotAndReusesAnUnchangedComposition) {
  const app::testing::LogCapture log(1);
  const uint32_t handle =
      Create({Stream(0), Data(0, 0x32), Constants(1, 3), Bits(9), 0, 0, 0, kEnd}, 0);
  // Nothing has been loaded, so slot 20 lies past program memory. The selection still succeeds,
  // with an empty program and the declared constant in register 3.
  CallAt(kSelect, {handle, 20});
  const std::shared_ptr<gpu::VertexShader> empty = state.vertex_shader;
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->program.empty());
  EXPECT_EQ(state.vertex_shader_handle, handle);
  EXPECT_EQ(state.vertex_constants[3][0], 9.0f);
  EXPECT_EQ(log.Count("nothing loaded there"), 1u) << log.Text();
  // Empty words and type 0 match the cached composition, so the same object must come back.
  CallAt(kSelect, {handle, 20});
  EXPECT_EQ(state.vertex_shader, empty);

  // Three instructions at 20, the second with the end flag: two are taken.
  std::vector<uint32_t> words{3u << 16 | 2, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 14};
  CallAt(kLoadProgram, {PlantBytes(words.data(), 13 * 4), 20});
  CallAt(kSelect, {0, 20});  // 0: the current shader is the base
  const std::shared_ptr<gpu::VertexShader> composed = state.vertex_shader;
  EXPECT_NE(composed, empty);
  EXPECT_EQ(composed->program, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 9}));
  EXPECT_EQ(composed->type, 2u);
  EXPECT_EQ(composed->attributes[0].format, 0x32u);
  // A marker: it survives the next selection only if the cached object itself is reused.
  composed->programHash = 77;
  CallAt(kSelect, {handle, 20});
  EXPECT_EQ(state.vertex_shader, composed);

  // Unloaded by a program of type 0xFFFFFFFF: nothing there again.
  gpu::VertexShader unload;
  // This type marks slot 20 as empty, although four words are written there.
  unload.type = 0xFFFFFFFF;
  unload.program.assign(4, 0);
  LoadVertexProgram(unload, 20);
  CallAt(kSelect, {handle, 20});
  EXPECT_TRUE(state.vertex_shader->program.empty());
  // The marker 77 is gone, so a new composition was made with its hash cleared.
  EXPECT_EQ(state.vertex_shader->programHash, 0u);

  // Even and not 0, so it names neither a record nor the current shader.
  CallAt(kSelect, {0x40, 20});  // an FVF code has no record
  EXPECT_TRUE(log.Has("d3d: SelectVertexShader with unknown handle 00000040"));
}

TEST_F(VertexShadersTest, DeletingAHandleDropsItsCompositionsButNotTheCurrentShader) {
  const uint32_t handle = Create({kEnd}, PlantFunction(1, 0));
  // Leaves a composition in the cache for the deletion to remove; the set after it makes the
  // record itself current.
  CallAt(kSelect, {handle, 0});
  CallAt(kSet, {handle});
  CallAt(kDelete, {handle});
  EXPECT_EQ(vertexShaders.count(handle), 0u);
  EXPECT_TRUE(selectedShaders.empty());
  // The device state shares ownership of the record, so it outlives its table entry.
  ASSERT_NE(state.vertex_shader, nullptr);
  EXPECT_EQ(state.vertex_shader->handle, handle);
  // The first deletion freed the guest block, so this one must return before freeing it again.
  CallAt(kDelete, {handle});  // unknown now: nothing
}

TEST_F(VertexShadersTest, TheConstantModeDecidesWhoOwnsTheViewportConstants) {
  state.viewport = {0, 0, 200, 100, 0.0f, 1.0f};
  CallAt(kConstantMode, {0x10});
  // Planted by hand as the title would do; the changed width would show in register 58 if the
  // update wrote it.
  state.vertex_constants[58] = {7, 7, 7, 7};
  state.viewport.width = 400;
  UpdateViewportConstants();
  EXPECT_EQ(state.vertex_constants[58], (gpu::Vec4{7, 7, 7, 7}));

  // Clearing the bit recomputes at once: half of width 400 is 200 and half of height 100 is 50.
  // The guest's viewport copy follows, with the width at offset 8 and the far depth at offset 20.
  CallAt(kConstantMode, {0});
  EXPECT_EQ(state.vertex_constants[58][0], 200.0f);
  EXPECT_EQ(state.vertex_constants[59][1], 50.0f);
  EXPECT_EQ(env().Load<u32>(kGuestViewport + 8), 400u);
  EXPECT_EQ(env().Load<f32>(kGuestViewport + 20), 1.0f);
}

}  // namespace
}  // namespace qv::d3d::vertex_shaders_test
