#pragma once
// The model fixture with the skin module attached and opened with the engine: the image's
// skin values planted (weight threshold 0, scale 255, bias 0.5, colour scale 1/255, the
// texture-coordinate registers 7, 8, ..., weight types 0x10 + w and index types 0x20 + w,
// a planted program table and shader stub), and the console library's buffer, shader and
// constant calls and the device layer's draw calls as fakes that log what they get.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/testing/model_fixture.h"

namespace qv::testing {

struct PlantedProgram {
  int32_t kind, variant, weights, directional, point;
};

class SkinFixture : public ModelFixture {
 protected:
  void RegisterPlugins() override;
  void TearDown() override;

  // Plants the program table: the given entries, the rest of the 192 copies of the last.
  void PlantPrograms(const std::vector<PlantedProgram>& programs);
  uint32_t ProgramTokens(uint32_t index) const { return program_tokens_.at(index); }
  // A geometry of n vertices in the format with its skin arrays planted through
  // game::SkinCreate and put on it.
  uint32_t NewGeometryOf(uint32_t vertices, uint32_t format);
  uint32_t SkinOf(uint32_t geometry);
  std::vector<uint32_t> Words(uint32_t address, uint32_t count);
  std::vector<float> Floats(uint32_t address, uint32_t count);
  uint32_t StateAt(uint32_t offset);
  uint32_t CallRegs(const char* name, std::initializer_list<std::pair<Reg, uint32_t>> regs,
                    const std::vector<uint32_t>& stack_words = {});

  std::vector<std::string> log;
  // The tokens of every declaration the shader creation got.
  std::vector<std::vector<uint32_t>> declarations;
  std::map<uint32_t, uint32_t> buffer_data;  // vertex buffer -> its bytes
  uint32_t next_shader = 0x101;
  uint32_t create_shader_result = 0;
  uint32_t current_vertex_shader = 0x77;
  bool refuse_buffers = false;

 private:
  void Add(std::string line);
  u32 CreateBuffer(u32 length);
  u32 LockBuffer(u32 buffer, u32 flags);
  u32 Release(u32 resource);
  u32 CreateShader(Env& g, u32 declaration, u32 function, u32 handle_out, u32 usage);
  u32 DeleteShader(u32 handle);
  u32 LoadProgram(u32 program, u32 slot);
  u32 SelectShader(u32 handle, u32 slot);
  u32 Constant4(Env& g, u32 slot, u32 data);
  u32 Constant1(Env& g, u32 slot, u32 data);
  u32 Constants(u32 slot, u32 data, u32 words);
  u32 ConstantMode(u32 mode);
  u32 StreamSource(u32 stream, u32 buffer, u32 stride);
  u32 SetShader(u32 handle);
  u32 ShaderCurrent();
  u32 PixelShader(u32 handle);
  u32 TextureStage(u32 texture, u32 stage);
  u32 Draw(u32 primitive, u32 count, u32 indices);
  u32 RenderState(u32 state, u32 value);
  u32 BuildVertexBuffer(u32 header, u32 positions, u32 normals, u32 byte_normals, u32 colours,
                        s32 sets, u32 set_array, u32 reuse);
  std::vector<uint32_t> program_tokens_;
};

uint32_t FloatWord(float value);

}  // namespace qv::testing
