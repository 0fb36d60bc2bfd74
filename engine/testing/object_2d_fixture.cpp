/*
 * Opens the 2-D library over faked texture streams and font lookup, then makes retained objects
 * and passes them through memory streams. The fakes are installed before the library opens.
 * Objects are built by the library's own functions and read back as views on guest memory. Written
 * and ReadInto are the two halves of a round trip, and StreamAfterHeader serves readers that
 * expect the chunk header to be consumed already.
 */
#include "engine/testing/object_2d_fixture.h"

#include <bit>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/grow_arrays.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"

namespace qv::testing {

void Object2DFixture::SetUp() {
  Draw2DFixture::SetUp();
  PlantImageData(LedgerData({game::k2DColourOffsetRead}));
  {
    FakeBatch batch(*this);
    texture_streams.InstallFakes();
    FakeMethodAt(sym::game::FontFind.address, &Object2DFixture::FontFind);
  }
  OpenLibraryInPixels();
  // The stream pool's first block, taken here so that the tests' block counts leave it out.
  CloseMemory(OpenMemoryWrite());
}

// The guest record and the map entry hold the same address, so a test can compare a lookup's
// result with the value returned here. Planting a name again makes later lookups give the newer
// record.
uint32_t Object2DFixture::PlantFontRef(const std::string& name, uint32_t font) {
  const uint32_t ref = PlantWords({PlantString(name), font, 0});
  font_refs[name] = ref;
  return ref;
}

// A null name answers 0 and is not logged. An unknown name is logged first and then answers 0, so
// fonts_found shows failed lookups too.
u32 Object2DFixture::FontFind(Env& g, u32 name) {
  if (name == 0) return 0;
  const std::string text = ReadGuestCString(g.mem, name, 4096);
  fonts_found.push_back(text);
  const auto it = font_refs.find(text);
  return it == font_refs.end() ? 0 : it->second;
}

uint32_t Object2DFixture::NewRecord(uint32_t kind) {
  const uint32_t record = Call("game::Object2DAllocRecord", {});
  EXPECT_NE(record, 0u);
  EXPECT_EQ(Call("game::Object2DInit", {record, kind}), record);
  return record;
}

// Guest arguments are 32-bit words, so each float is passed as its bit pattern: 1.0 goes as
// 0x3F800000.
uint32_t Object2DFixture::RectPath(float x, float y, float w, float h) {
  const uint32_t path = NewPath();
  EXPECT_EQ(Call("game::PathRect", {path, Word(x), Word(y), Word(w), Word(h)}), path);
  return path;
}

uint32_t Object2DFixture::NewShape(uint32_t path, uint32_t fill, uint32_t stroke) {
  const uint32_t shape = Call("game::ShapeCreate", {});
  EXPECT_NE(shape, 0u);
  EXPECT_EQ(Call("game::ShapeAddEntry", {shape, path, fill, stroke}), shape);
  return shape;
}

uint32_t Object2DFixture::Entries(uint32_t shape) {
  return static_cast<uint32_t>(
      env()[Guest<game::GrowArray>{Object(shape).entries()}].count().Get());
}

// The address comes from the array's data pointer at the time of the call, so take a new view
// after adding entries, which may move the data. The index is not checked.
game::ShapeEntry Object2DFixture::EntryOf(uint32_t shape, uint32_t i) {
  const uint32_t data = env()[Guest<game::GrowArray>{Object(shape).entries()}].data();
  return env()[Guest<game::ShapeEntry>{data + i * game::ShapeEntry::kSize}];
}

// Each draw list element is 8 bytes with the record in its first word, so child 2 is read at data
// + 16. The length comes from the group's child count.
std::vector<uint32_t> Object2DFixture::DrawOrder(uint32_t group) {
  std::vector<uint32_t> order;
  const game::Object2D o = Object(group);
  const uint32_t data = env()[Guest<game::GrowArray>{o.draw_list()}].data();
  for (uint32_t i = 0; i < o.child_count(); ++i) order.push_back(env().Load<u32>(data + 8 * i));
  return order;
}

// The copy allows offsets that are not aligned to 4. The caller makes sure that four bytes remain
// at the offset.
uint32_t Object2DFixture::WordAt(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t w;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

float Object2DFixture::FloatAt(const std::vector<uint8_t>& bytes, size_t at) {
  return std::bit_cast<float>(WordAt(bytes, at));
}

uint32_t Object2DFixture::PlantFloats(const std::vector<float>& values) {
  return PlantBytes(values.data(), static_cast<uint32_t>(values.size() * 4));
}

// The stream is closed before the result is looked at, so a failed write leaves no stream open,
// and its partial bytes are dropped.
std::vector<uint8_t> Object2DFixture::Written(uint32_t object) {
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_NE(stream, 0u);
  const uint32_t result = Call("game::Object2DStreamWrite", {object, stream});
  std::vector<uint8_t> bytes = CloseMemory(stream);
  if (result != object) bytes.clear();
  return bytes;
}

uint32_t Object2DFixture::ReadInto(uint32_t record, const std::vector<uint8_t>& bytes) {
  const uint32_t stream = OpenMemoryRead(bytes);
  const uint32_t result = Call("game::Object2DStreamRead", {record, stream});
  CloseStream(stream);
  return result;
}

// The bytes must hold at least the 12 of the header. The stream stays open, and the caller ends it
// with CloseStream.
uint32_t Object2DFixture::StreamAfterHeader(const std::vector<uint8_t>& bytes) {
  const uint32_t stream = OpenMemoryRead(bytes);
  const uint32_t header = PlantWords({0, 0, 0});
  EXPECT_EQ(CallSymbol(sym::game::StreamRead.address, {stream, header, 12}).eax, 12u);
  return stream;
}

}  // namespace qv::testing
