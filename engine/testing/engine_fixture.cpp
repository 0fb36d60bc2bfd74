/*
 * Brings the engine base to the point where streams can be opened, then wraps the stream calls for
 * tests. Set-up plants the image data, binds the fakes in one batch, and after that fills the
 * string and file tables and opens the stream module, asserting the result of each engine call.
 * The opening helpers all end in Open, so a test runs the function at the table address. A
 * callback stream carries an index into `callbacks_` as its data word, which the fake callbacks
 * turn back into the test's own recorder.
 */
#include "engine/testing/engine_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/table.h"

namespace qv::testing {

// The data is kept in a function static, so the returned span stays valid after the call.
std::span<const ImageDatum> StreamImageData() {
  static const std::vector<ImageDatum> data =
      LedgerData({game::kStreamModeRead, game::kStreamModeWrite, game::kStreamModeAppend,
                  game::kFileExistsMode, game::kEmptyText, game::kDefaultSubDeviceName,
                  game::kChunkTypeFlags});
  return data;
}

std::vector<uint8_t> RecordingCallbacks::Written() const {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& piece : writes)
    all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

std::vector<size_t> RecordingCallbacks::PieceSizes() const {
  std::vector<size_t> sizes;
  for (const std::vector<uint8_t>& piece : writes) sizes.push_back(piece.size());
  return sizes;
}

void EngineFixture::SetUp() {
  HookFixture::SetUp();
  PlantImageData(StreamImageData());
  {
    FakeBatch batch(*this);
    files.InstallFakes();
    string_library.InstallFakes();
    callback_functions_[0] = FakeMethod(&EngineFixture::CallbackClose);
    callback_functions_[1] = FakeMethod(&EngineFixture::CallbackRead);
    callback_functions_[2] = FakeMethod(&EngineFixture::CallbackWrite);
    callback_functions_[3] = FakeMethod(&EngineFixture::CallbackSkip);
  }
  string_library.UseTokenWord(Plant<u32>(0).address);
  ASSERT_EQ(CallSymbol(sym::game::StringFunctionsInstall.address, {}).eax, 1u);
  ASSERT_EQ(CallSymbol(sym::game::FileFunctionsOpen.address, {}).eax, 1u);
  if (!open_stream_module) return;
  // On success the module gives back the globals address it was passed, so that address is the
  // expected answer, not 1.
  ASSERT_EQ(CallSymbol(sym::game::StreamModuleOpen.address,
                       {game::kEngineGlobals, kStreamModuleBlockOffset, 4})
                .eax,
            game::kEngineGlobals);
}

void EngineFixture::TearDown() {
  if (open_stream_module) {
    // Closing is itself a call through the symbol table, so it comes before the base fixture's
    // teardown.
    CallSymbol(sym::game::StreamModuleClose.address,
               {game::kEngineGlobals, kStreamModuleBlockOffset, 4});
  }
  HookFixture::TearDown();
}

uint32_t EngineFixture::Open(uint32_t kind, uint32_t access, uint32_t data) {
  return CallSymbol(sym::game::StreamOpen.address, {kind, access, data}).eax;
}

uint32_t EngineFixture::Close(uint32_t stream, uint32_t out) {
  return CallSymbol(sym::game::StreamClose.address, {stream, out}).eax;
}

uint32_t EngineFixture::OpenMemoryRead(std::span<const uint8_t> bytes) {
  // An empty input still gets a four-byte buffer, so the stream is opened over an allocated
  // address with size 0.
  const uint32_t buffer = bytes.empty() ? Allocate(4) : PlantBytes(bytes.data(), bytes.size());
  const Guest<game::StreamMemory> data = PlantRecord<game::StreamMemory>();
  env()[data].buffer() = buffer;
  env()[data].size() = static_cast<uint32_t>(bytes.size());
  return Open(game::kStreamMemory, game::kStreamRead, data.address);
}

uint32_t EngineFixture::OpenMemoryWrite() {
  return Open(game::kStreamMemory, game::kStreamWrite, 0);
}

std::vector<uint8_t> EngineFixture::CloseMemory(uint32_t stream) {
  const Guest<game::StreamMemory> out = PlantRecord<game::StreamMemory>();
  EXPECT_EQ(Close(stream, out.address), 1u);
  // Close fills the record with the buffer and its size. The bytes are copied out before the
  // buffer is freed, and a null buffer is not passed to the free hook.
  const uint32_t buffer = env()[out].buffer();
  std::vector<uint8_t> bytes = GuestBytes(buffer, env()[out].size());
  if (buffer != 0) env().Call(game::EngineMemory(env()).free(), buffer);
  return bytes;
}

uint32_t EngineFixture::OpenCallbacks(RecordingCallbacks& callbacks) {
  callbacks_.push_back(&callbacks);
  // The record is four function addresses and then the data word. The first recorder gets 0, the
  // second 1; entries are not removed, so an index stays good for the fixture's life.
  const uint32_t record =
      PlantWords({callback_functions_[0], callback_functions_[1], callback_functions_[2],
                  callback_functions_[3], static_cast<uint32_t>(callbacks_.size() - 1)});
  return Open(game::kStreamCallbacks, game::kStreamWrite, record);
}

uint32_t EngineFixture::OpenFile(const std::string& name, uint32_t access) {
  return Open(game::kStreamFileName, access, PlantString(name));
}

std::pair<uint32_t, uint32_t> EngineFixture::TakeError() {
  const Guest<game::EngineError> out = PlantRecord<game::EngineError>();
  CallSymbol(sym::game::ErrorGet.address, {out.address});
  return {env()[out].module(), env()[out].code()};
}

std::vector<uint8_t> EngineFixture::GuestBytes(uint32_t address, uint32_t size) const {
  // A range outside guest space gives an empty vector instead of a read through a bad host
  // pointer.
  if (!InSpace(address, size)) return {};
  return std::vector<uint8_t>(mem + address, mem + address + size);
}

RecordingCallbacks& EngineFixture::CallbacksOf(u32 data) {
  // There is no recorder to return a reference to, so an unknown index ends the process.
  if (data >= callbacks_.size()) std::abort();
  return *callbacks_[data];
}

void EngineFixture::CallbackClose(u32 data) {
  ++CallbacksOf(data).closes;
}

u32 EngineFixture::CallbackRead(Env& g, u32 data, u32 buffer, u32 size) {
  RecordingCallbacks& callbacks = CallbacksOf(data);
  const size_t left = callbacks.source.size() - callbacks.read_at;
  // Reads stop at the end of `source`: with 10 bytes, `read_at` 8 and a request for 4, this gives
  // 2, and the next read gives 0.
  const u32 n = static_cast<u32>(std::min<size_t>(left, size));
  std::memcpy(g.mem + buffer, callbacks.source.data() + callbacks.read_at, n);
  callbacks.read_at += n;
  return n;
}

u32 EngineFixture::CallbackWrite(Env& g, u32 data, u32 buffer, u32 size) {
  RecordingCallbacks& callbacks = CallbacksOf(data);
  if (callbacks.refuse_writes) return 0;
  callbacks.writes.emplace_back(g.mem + buffer, g.mem + buffer + size);
  return 1;
}

u32 EngineFixture::CallbackSkip(u32 data, u32 offset) {
  RecordingCallbacks& callbacks = CallbacksOf(data);
  if (callbacks.refuse_skips) return 0;
  callbacks.skips.push_back(offset);
  // The skip is recorded in full but the position is clamped to the end, which keeps the
  // subtraction in CallbackRead from wrapping.
  callbacks.read_at = std::min(callbacks.source.size(), callbacks.read_at + offset);
  return 1;
}

}  // namespace qv::testing
