#pragma once
// The drawing fixture with the 2-D library opened in pixels for retained objects: the
// colour-offset read factor planted (1/255, the store factor being the colour ceiling),
// the texture and dictionary streams faked, game::FontFind faked over font references
// the test plants by name, objects made and read back as views, and objects written to
// and read from memory streams.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/fonts/object_2d.h"
#include "engine/testing/draw_2d_fixture.h"
#include "engine/testing/texture_stream_fakes.h"

namespace qv::testing {

constexpr float kColourOffsetRead = ledger::kByteToUnit;

class Object2DFixture : public Draw2DFixture {
 protected:
  void SetUp() override;

  game::Object2D Object(uint32_t object) { return env()[Guest<game::Object2D>{object}]; }
  // A pool record initialised for the kind.
  uint32_t NewRecord(uint32_t kind);
  // A closed rectangle (x, y, w, h) in a new path.
  uint32_t RectPath(float x, float y, float w, float h);
  // A shape with one entry of the path and paints.
  uint32_t NewShape(uint32_t path, uint32_t fill, uint32_t stroke);
  uint32_t Entries(uint32_t shape);
  game::ShapeEntry EntryOf(uint32_t shape, uint32_t i);
  // The draw list's records in order.
  std::vector<uint32_t> DrawOrder(uint32_t group);
  // The 16 words of a matrix as floats.
  std::vector<float> MatrixWords(uint32_t matrix) { return Floats(matrix, 16); }
  uint32_t PlantFloats(const std::vector<float>& values);
  // A little-endian word or float of written bytes.
  static uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at);
  static float FloatAt(const std::vector<uint8_t>& bytes, size_t at);

  // The object's chunk as game::Object2DStreamWrite writes it (empty on failure).
  std::vector<uint8_t> Written(uint32_t object);
  // game::Object2DStreamRead into the record from the bytes; its result.
  uint32_t ReadInto(uint32_t record, const std::vector<uint8_t>& bytes);
  // A read-mode stream positioned after the chunk header at the start of the bytes.
  uint32_t StreamAfterHeader(const std::vector<uint8_t>& bytes);
  uint32_t CloseStream(uint32_t stream) { return EngineFixture::Close(stream); }

  // A font reference {name, font, 0} that game::FontFind gives for the name.
  uint32_t PlantFontRef(const std::string& name, uint32_t font);

  TextureStreamFakes texture_streams;
  std::map<std::string, uint32_t> font_refs;
  std::vector<std::string> fonts_found;  // the names game::FontFind was asked for

 private:
  u32 FontFind(Env& g, u32 name);
};

}  // namespace qv::testing
