/*
 * Runs the skin module over fakes of the Direct3D and engine device functions, so that its work
 * can be read as lines in log. RegisterPlugins plants the image data, a render node definition and
 * a program table, installs the fakes and only then attaches the module. CreateBuffer and
 * LockBuffer share buffer_data, which leads from a buffer's handle to its guest memory, so a test
 * can inspect what was written through a lock. The remaining helpers make geometries, read guest
 * memory and call functions by name.
 */
#include "engine/testing/skin_fixture.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/skins/skins.h"
#include "engine/testing/image_ledger.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/mesh_instances.h"

namespace qv::testing {
namespace {

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

}  // namespace

uint32_t FloatWord(float value) {
  // Gives the bit pattern and not a converted number: 1.0f becomes 0x3F800000, the form in which a
  // float is passed as an argument word or compared with a word from memory.
  return std::bit_cast<uint32_t>(value);
}

void SkinFixture::Add(std::string line) {
  log.push_back(std::move(line));
}

u32 SkinFixture::CreateBuffer(u32 length) {
  Add("create buffer " + std::to_string(length));
  // The request is already logged at this point, so a test that sets refuse_buffers still sees the
  // attempt. A refusal gives 0 and allocates nothing.
  if (refuse_buffers) return 0;
  // A request for 0 bytes gets 4, so that even an empty buffer has memory behind it.
  const uint32_t data = Allocate(length == 0 ? 4 : length);
  // The handle is a block of its own, apart from the data. The log shows handles, and the data
  // address is reached through buffer_data.
  const uint32_t buffer = Allocate(16);
  buffer_data[buffer] = data;
  return buffer;
}
u32 SkinFixture::LockBuffer(u32 buffer, u32 flags) {
  Add("lock " + Hex(buffer) + " " + std::to_string(flags));
  // A handle that CreateBuffer did not give makes at() throw, so a lock of an unknown buffer does
  // not pass unnoticed as address 0.
  return buffer_data.at(buffer);
}
u32 SkinFixture::Release(u32 resource) {
  // The log line is the only trace of a release. The entry in buffer_data stays, so the contents
  // can still be read afterwards.
  Add("release " + Hex(resource));
  return 0;
}
u32 SkinFixture::CreateShader(Env& g, u32 declaration, u32 function, u32 handle_out, u32 usage) {
  std::vector<uint32_t> tokens;
  // Copies the declaration up to and including its end word 0xFFFFFFFF. The size test bounds the
  // loop: without an end word it stops after 257 words.
  for (uint32_t at = declaration;; at += 4) {
    tokens.push_back(g.Load<u32>(at));
    if (tokens.back() == 0xFFFFFFFF || tokens.size() > 256) break;
  }
  declarations.push_back(tokens);
  Add("create shader " + Hex(function) + " " + std::to_string(usage));
  // A refused creation has by now been logged and its declaration kept, but handle_out is not
  // written and no handle is used up.
  if (create_shader_result != 0) return create_shader_result;
  g.Store<u32>(handle_out, next_shader);
  // Each success gives a new handle, and the step of two keeps the handles odd or even as the
  // first one was.
  next_shader += 2;
  return 0;
}
u32 SkinFixture::DeleteShader(u32 handle) {
  Add("delete shader " + Hex(handle));
  return 0;
}
u32 SkinFixture::LoadProgram(u32 program, u32 slot) {
  Add("load program " + Hex(program) + " " + std::to_string(slot));
  return 0;
}
u32 SkinFixture::SelectShader(u32 handle, u32 slot) {
  Add("select " + Hex(handle) + " " + std::to_string(slot));
  return 0;
}
// Logs the slot alone. The address of the values is an unnamed parameter, so a test of the
// constants themselves cannot rely on this line.
u32 SkinFixture::Constant4(Env&, u32 slot, u32) {
  Add("constant4 " + std::to_string(slot));
  return 0;
}
u32 SkinFixture::Constant1(Env&, u32 slot, u32) {
  Add("constant1 " + std::to_string(slot));
  return 0;
}
u32 SkinFixture::Constants(u32 slot, u32, u32 words) {
  Add("constants " + std::to_string(slot) + " " + std::to_string(words));
  return 0;
}
u32 SkinFixture::ConstantMode(u32 mode) {
  Add("constant mode " + Hex(mode));
  return 0;
}
u32 SkinFixture::StreamSource(u32 stream, u32 buffer, u32 stride) {
  Add("stream " + std::to_string(stream) + " " + Hex(buffer) + " " + std::to_string(stride));
  return 0;
}
u32 SkinFixture::SetShader(u32 handle) {
  Add("set shader " + Hex(handle));
  return 0;
}
u32 SkinFixture::ShaderCurrent() {
  // Answers with the field as the test left it. SetShader does not update it, so a test in which
  // the code should find its own shader current has to store the handle here itself. The query is
  // not logged.
  return current_vertex_shader;
}
// The logging fakes from here on stand for engine functions and answer 1, where the Direct3D ones
// above answer 0, the usual success result there.
u32 SkinFixture::PixelShader(u32 handle) {
  Add("pixel shader " + Hex(handle));
  return 1;
}
u32 SkinFixture::TextureStage(u32 texture, u32 stage) {
  Add("texture " + Hex(texture) + " " + std::to_string(stage));
  return 1;
}
u32 SkinFixture::Draw(u32 primitive, u32 count, u32 indices) {
  Add("draw " + std::to_string(primitive) + " " + std::to_string(count) + " " + Hex(indices));
  return 1;
}
u32 SkinFixture::RenderState(u32 state, u32 value) {
  Add("render state " + std::to_string(state) + " " + std::to_string(value));
  return 1;
}
// Builds nothing: it logs two of its eight arguments and answers 1, so the caller goes on without
// any vertex data having been written.
u32 SkinFixture::BuildVertexBuffer(u32, u32, u32, u32, u32, s32 sets, u32, u32 reuse) {
  Add("build vertices " + std::to_string(sets) + " " + std::to_string(reuse));
  return 1;
}

void SkinFixture::RegisterPlugins() {
  const uint32_t stub = PlantWords({0xC0DE0001, 0xC0DE0002});
  PlantImageData(
      LedgerData({game::kSkinWeightThreshold, game::kSkinWeightScale, game::kSkinWeightBias,
                  game::kSkinColourScale, game::kSkinTexCoordRegisters, game::kSkinWeightTypes,
                  game::kSkinIndexTypes}));
  // The shader stub is the test's own words.
  PlantImageData(std::vector<ImageDatum>{ImageWord(game::kSkinProgramStub, stub)});
  // The default model-part render node the skin pipeline is made from.
  ImageDatum node{game::kPartRenderNodeDefinitionRecord,
                  std::vector<uint8_t>(game::NodeDefinition::kSize)};
  // The node's bytes start as zeros, so every word of the definition that is not put below stays
  // 0. Each offset must leave four bytes before the end of the record.
  const auto put = [&](uint32_t at, uint32_t value) { std::memcpy(&node.bytes[at], &value, 4); };
  put(0x00, PlantString("skin test part node"));
  put(0x04, SymbolNamed("game::PartRenderNodeBody"));
  put(0x10, SymbolNamed("game::PartRenderNodeSetUp"));
  put(0x34, game::RenderNodePrivate::kSize);
  PlantImageData(std::vector<ImageDatum>{node});
  PlantPrograms({{0, 0, 1, 0, 0}, {0, 0, 2, 2, 4}, {0, 0, 4, 0, 0}, {0, 1, 2, 2, 4}});
  {
    FakeBatch batch(*this);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkCreateVertexBuffer"),
                                       &SkinFixture::CreateBuffer);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkVertexBufferLock"),
                                       &SkinFixture::LockBuffer);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkResourceRelease"),
                                       &SkinFixture::Release);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceCreateVertexShader"),
                                       &SkinFixture::CreateShader);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceDeleteVertexShader"),
                                       &SkinFixture::DeleteShader);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceLoadVertexShaderProgram"),
                                       &SkinFixture::LoadProgram);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceSelectVertexShader"),
                                       &SkinFixture::SelectShader);
    FakeMethodAt<Convention::kFastcall>(SymbolNamed("game::SdkDeviceSetVertexShaderConstant4"),
                                        &SkinFixture::Constant4);
    FakeMethodAt<Convention::kFastcall>(SymbolNamed("game::SdkDeviceSetVertexShaderConstant1Alt"),
                                        &SkinFixture::Constant1);
    FakeMethodAt<Convention::kFastcall>(SymbolNamed("game::SdkDeviceSetVertexShaderConstants"),
                                        &SkinFixture::Constants);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceSetShaderConstantMode"),
                                       &SkinFixture::ConstantMode);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceSetStreamSource"),
                                       &SkinFixture::StreamSource);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceSetVertexShader"),
                                       &SkinFixture::SetShader);
    FakeMethodAt(SymbolNamed("game::DeviceVertexShaderCurrent"), &SkinFixture::ShaderCurrent);
    FakeMethodAt(SymbolNamed("game::DeviceSetPixelShaderCached"), &SkinFixture::PixelShader);
    FakeMethodAt(SymbolNamed("game::TextureSetForStage"), &SkinFixture::TextureStage);
    FakeMethodAt(SymbolNamed("game::DeviceDrawIndexedVertices"), &SkinFixture::Draw);
    FakeMethodAt(SymbolNamed("game::EngineSetRenderState"), &SkinFixture::RenderState);
    FakeMethodAt(SymbolNamed("game::GeometryBuildVertexBuffer"), &SkinFixture::BuildVertexBuffer);
  }
  // Attaching comes last because it runs the module's own code, which has to find the planted data
  // and the fakes in place. An answer other than 1 fails the test at this point.
  ASSERT_EQ(CallNamed("game::SkinModuleAttach", {}), 1u);
}

void SkinFixture::TearDown() {
  ModelFixture::TearDown();
}

void SkinFixture::PlantPrograms(const std::vector<PlantedProgram>& programs) {
  // Each call replaces the whole set: entries and table are allocated afresh and the table word is
  // planted again, so the token list has to start empty for index i to mean program i of the
  // newest set.
  program_tokens_.clear();
  std::vector<uint32_t> entries;
  for (size_t i = 0; i < programs.size(); ++i) {
    const PlantedProgram& p = programs[i];
    // Every program gets a token word of its own at an address of its own, so programs can be told
    // apart by either. Program 2, for example, holds 0x7002.
    const uint32_t tokens = PlantWords({0x7000 + static_cast<uint32_t>(i)});
    program_tokens_.push_back(tokens);
    entries.push_back(
        PlantWords({static_cast<uint32_t>(p.kind), static_cast<uint32_t>(p.variant),
                    static_cast<uint32_t>(p.weights), static_cast<uint32_t>(p.directional),
                    static_cast<uint32_t>(p.point), tokens}));
  }
  const uint32_t table = Allocate(4 * 192);
  for (uint32_t i = 0; i < 192; ++i) {
    // Slots past the given programs repeat the last one: with four programs, slots 4 to 191 all
    // point to the fourth, so each of the 192 slots leads to a filled entry. The list must hold at
    // least one program.
    env().Store<u32>(table + 4 * i, entries[i < entries.size() ? i : entries.size() - 1]);
  }
  PlantImageData(std::vector<ImageDatum>{ImageWord(game::kSkinProgramTable, table)});
}

uint32_t SkinFixture::NewGeometryOf(uint32_t vertices, uint32_t format) {
  return CallNamed("game::GeometryCreate", {vertices, 0, format});
}

uint32_t SkinFixture::SkinOf(uint32_t geometry) {
  return CallNamed("game::GeometryGetSkin", {geometry});
}

std::vector<uint32_t> SkinFixture::Words(uint32_t address, uint32_t count) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(env().Load<u32>(address + 4 * i));
  return out;
}
std::vector<float> SkinFixture::Floats(uint32_t address, uint32_t count) {
  std::vector<float> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(env().Load<f32>(address + 4 * i));
  return out;
}
uint32_t SkinFixture::StateAt(uint32_t offset) {
  // Gives an address and not the value stored there. kSkinStateBlock holds a pointer to the block,
  // which is read anew on each call, so offset 8 gives the block's address plus 8.
  return env().Load<u32>(game::kSkinStateBlock) + offset;
}

uint32_t SkinFixture::CallRegs(const char* name,
                               std::initializer_list<std::pair<Reg, uint32_t>> regs,
                               const std::vector<uint32_t>& stack_words) {
  // For functions that take arguments in registers. Only eax, ecx and edx are passed on, a pair
  // naming another register has no effect, and registers that are not listed keep what ctx already
  // held.
  for (const auto& [reg, value] : regs) {
    if (reg == Reg::kEax) ctx.eax = value;
    if (reg == Reg::kEcx) ctx.ecx = value;
    if (reg == Reg::kEdx) ctx.edx = value;
  }
  return CallSymbol(SymbolNamed(name), stack_words).eax;
}

}  // namespace qv::testing
