#include "gpu/core/render_thread.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_exit.h"
#include "base/hooks/pad_input.h"
#include "base/testing/log_capture.h"
#include "gpu/core/testing/state_exclusions.h"
#include "gpu/state/null_backend.h"
#include "platform/process.h"
#include "platform/testing/thread_state.h"
#include "runtime/allocators.h"
#include "runtime/memory.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::gpu::render_thread_test {
namespace {

using Kind = RenderCommandKind;

constexpr uint32_t kTextureCommon = 0x40001;  // a texture: 20-byte header
constexpr uint32_t kBufferCommon = 0x00001;   // a vertex buffer: 12-byte header
constexpr uint32_t kSurfaceCommon = 0x50001;

// What the inner backend saw of one draw.
struct DrawSeen {
  bool same_state = false;
  bool prepared = false;
  bool prepared_ok = false;
  uint64_t digest = 0;
  std::array<uint8_t, 20> stream0{};  // the header stream 0 names, as the record points at it
};

// The running digest: each range through the standard library's hash (built optimised),
// chained in order. A byte-wise loop here took most of the random-scene test's time.
uint64_t Mix(uint64_t h, const void* bytes, size_t size) {
  const std::string_view range(static_cast<const char*>(bytes), size);
  return (h ^ std::hash<std::string_view>{}(range)) * 0x100000001B3ull;
}

// A header's bytes as the record names it: 20 for textures and surfaces, else 12.
std::array<uint8_t, 20> HeaderAt(const uint8_t* mem, uint32_t address) {
  std::array<uint8_t, 20> bytes{};
  if (address == 0) return bytes;
  const uint32_t type = Load<uint32_t>(mem, address) & 0x70000;
  std::memcpy(bytes.data(), mem + address, type >= 0x20000 && type != 0x30000 ? 20 : 12);
  return bytes;
}

// The draw as a backend can tell it: the whole record but what State commands do not carry,
// resources by the headers they point at, the shaders by identity, and the draw's own
// arguments.
uint64_t DrawDigest(const uint8_t* mem, const DeviceState& s, uint32_t primitive, uint32_t start,
                    uint32_t count, const uint8_t* indices) {
  uint64_t h = 0xCBF29CE484222325ull;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
  testing::ForEachCarried(
      [&](size_t begin, size_t end) { h = Mix(h, bytes + begin, end - begin); });
  const auto header = [&](uint32_t address) {
    const auto b = HeaderAt(mem, address);
    h = Mix(h, b.data(), b.size());
  };
  for (uint32_t t : s.textures) header(t);
  for (uint32_t p : s.palettes) header(p);
  for (const StreamBinding& b : s.streams) {
    header(b.address);
    h = Mix(h, &b.stride, 4);
  }
  for (const SurfaceRef& target : {s.color_target, s.depth_target}) {
    header(target.surface);
    h = Mix(h, &target.data, 12);
  }
  const void* shaders[2] = {s.vertex_shader.get(), s.pixel_shader.get()};
  h = Mix(h, shaders, sizeof(shaders));
  const uint32_t args[3] = {primitive, start, count};
  h = Mix(h, args, sizeof(args));
  if (indices != nullptr) h = Mix(h, indices, size_t{count} * 2);
  return h;
}

struct Seen {
  std::mutex mutex;
  std::vector<Kind> calls;
  std::vector<DrawSeen> draws;
  std::vector<std::array<uint32_t, 2>> read_backs;
  std::vector<std::thread::id> late_ready_threads;
  bool late_ready = false;
  std::function<void()> on_draw;
  std::function<void()> on_present;
};

class Probe final : public NullBackend {
 public:
  explicit Probe(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}

  void Clear(const DeviceState*, const ClearRects&, uint32_t, uint32_t, float, uint32_t) override {
    Note(Kind::kClear);
  }
  void Draw(const DeviceState* state, const DrawCall& call) override {
    DrawSeen d;
    d.same_state = call.same_state;
    d.prepared = call.prepared != nullptr;
    d.prepared_ok = call.prepared_ok;
    d.digest = DrawDigest(memory::Base(), *state, call.primitive, call.start, call.count,
                          call.IndexBytes(memory::Base()));
    d.stream0 = HeaderAt(memory::Base(), state->streams[0].address);
    std::function<void()> hook;
    {
      const std::lock_guard lock(seen_->mutex);
      seen_->calls.push_back(Kind::kDraw);
      seen_->draws.push_back(d);
      hook = seen_->on_draw;
    }
    if (hook) hook();
  }
  void CopyRects(const SurfaceRef*, const SurfaceRef*, uint32_t, uint32_t, uint32_t) override {
    Note(Kind::kCopyRects);
  }
  void Present(const PresentInfo*) override {
    std::function<void()> hook;
    {
      const std::lock_guard lock(seen_->mutex);
      seen_->calls.push_back(Kind::kPresent);
      hook = seen_->on_present;
    }
    if (hook) hook();
  }
  void ReadBack(uint32_t address, uint32_t bytes) override {
    const std::lock_guard lock(seen_->mutex);
    seen_->calls.push_back(Kind::kReadBack);
    seen_->read_backs.push_back({address, bytes});
  }
  bool LateReadBackReady(uint32_t) override {
    const std::lock_guard lock(seen_->mutex);
    seen_->late_ready_threads.push_back(std::this_thread::get_id());
    return seen_->late_ready;
  }
  void FinishLateReadBack(uint32_t) override { Note(Kind::kFinishLateReadBack); }
  void Flush() override { Note(Kind::kFlush); }

 private:
  void Note(Kind kind) {
    const std::lock_guard lock(seen_->mutex);
    seen_->calls.push_back(kind);
  }
  std::shared_ptr<Seen> seen_;
};

// A state record as a State command carries it.
struct Record {
  uint32_t offset;
  uint32_t size;
  std::vector<uint8_t> bytes;
};

std::vector<Record> Records(const FramePacket& p, const RenderCommand& c) {
  std::vector<Record> records;
  for (uint32_t at = c.data_offset; at < c.data_offset + c.data_size;) {
    Record r{};
    std::memcpy(&r.offset, &p.data[at], 4);
    std::memcpy(&r.size, &p.data[at + 4], 4);
    r.bytes.assign(p.data.begin() + at + 8, p.data.begin() + at + 8 + r.size);
    records.push_back(r);
    at += 8 + r.size;
  }
  return records;
}

std::vector<Kind> Kinds(const FramePacket& p) {
  std::vector<Kind> kinds;
  for (const RenderCommand& c : p.commands) kinds.push_back(c.kind);
  return kinds;
}

class ProxyTest : public qv::testing::GuestFixture {
 protected:
  void SetUp() override {
    GuestFixture::SetUp();
    memory::InitRegions();
    app::SetFatalExitCodeForTest(-1);
    seen = std::make_shared<Seen>();
  }
  void TearDown() override { proxy.reset(); }

  void Make(Threaded::Options options = {}) {
    proxy = std::make_unique<Threaded>(std::make_unique<Probe>(seen), options);
  }
  // A header of `size` bytes whose first word is `common`.
  uint32_t Header(uint32_t common, uint32_t data = 0x1000) {
    const uint32_t at = Allocate(20, 32);
    Store<uint32_t>(mem, at, common);
    Store<uint32_t>(mem, at + 4, data);
    Store<uint32_t>(mem, at + 12, 0x1234);
    return at;
  }
  // A counted setter, as the Direct3D layer tells it with the next draw's same-state flag.
  void Setter() { set_since_draw = true; }
  void Draw(uint32_t primitive, uint32_t start, uint32_t count) {
    proxy->Draw(
        &state,
        {.primitive = primitive, .start = start, .count = count, .same_state = !set_since_draw});
    set_since_draw = false;
  }
  std::vector<DrawSeen> Draws() {
    const std::lock_guard lock(seen->mutex);
    return seen->draws;
  }
  std::vector<Kind> Calls() {
    const std::lock_guard lock(seen->mutex);
    return seen->calls;
  }

  std::shared_ptr<Seen> seen;
  std::unique_ptr<Threaded> proxy;
  DeviceState state;
  bool set_since_draw = true;
};

TEST_F(ProxyTest, TheFirstDrawSendsWhatDiffersFromADefaultRecordAndTheResources) {
  Make();
  const uint32_t texture = Header(kTextureCommon);
  state.render_states[5] = 1;
  state.vertex_constants[100][2] = 3.0f;
  state.textures[1] = texture;
  Setter();
  Draw(5, 0, 3);

  const FramePacket& p = proxy->OpenPacket();
  ASSERT_EQ(Kinds(p), (std::vector<Kind>{Kind::kState, Kind::kDraw}));
  const std::vector<Record> records = Records(p, p.commands[0]);
  ASSERT_EQ(records.size(), 3u);
  // The 64-byte chunks that hold the two changes, then the textures with a ring copy.
  EXPECT_EQ(records[0].offset, 8192u);
  EXPECT_EQ(records[0].size, 64u);
  EXPECT_EQ(records[1].offset, 9576u + (100 * 16 + 8) / 64 * 64);
  EXPECT_EQ(records[1].size, 64u);
  EXPECT_EQ(records[2].offset, offsetof(DeviceState, textures));
  uint32_t words[4];
  std::memcpy(words, records[2].bytes.data(), 16);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], proxy->RingBase());
  EXPECT_EQ(HeaderAt(mem, words[1]), HeaderAt(mem, texture));
  EXPECT_EQ(p.commands[1].args, (std::array<uint32_t, 5>{5, 0, 3, 0, 0}));
}

TEST_F(ProxyTest, DrawsWithoutSettersSendNothingUnlessAHeaderChangedOrAgedOut) {
  Make();
  const uint32_t texture = Header(kTextureCommon);
  state.textures[0] = texture;
  Setter();
  Draw(5, 0, 3);
  Draw(5, 3, 3);
  EXPECT_EQ(Kinds(proxy->OpenPacket()),
            (std::vector<Kind>{Kind::kState, Kind::kDraw, Kind::kDraw}));
  const uint32_t first_copy = proxy->RingBase();

  // The game rewrites the header: a new copy, named by a State command.
  Store<uint32_t>(mem, texture + 4, 0x2000);
  Draw(5, 0, 3);
  const FramePacket& p = proxy->OpenPacket();
  ASSERT_EQ(p.commands.size(), 5u);
  EXPECT_EQ(p.commands[3].kind, Kind::kState);
  const std::vector<Record> records = Records(p, p.commands[3]);
  ASSERT_EQ(records.size(), 1u);
  uint32_t second_copy;
  std::memcpy(&second_copy, records[0].bytes.data(), 4);
  EXPECT_EQ(second_copy, first_copy + 32);
  EXPECT_EQ(Load<uint32_t>(mem, second_copy + 4), 0x2000u);

  // Unchanged, but older than the ring window.
  proxy->SetRingPositionForTest(proxy->RingPosition() + 0x80000);
  Draw(5, 0, 3);
  EXPECT_EQ(proxy->OpenPacket().commands[5].kind, Kind::kState);
}

// Between two draws without setters the game can change what their resources name in ways
// the resource words do not show.
TEST_F(ProxyTest, DrawsWithoutSettersFollowHeadersCopiedAgainFreedOrReadBack) {
  Make();
  const uint32_t surface = Header(kSurfaceCommon, 0x00100000);
  const uint32_t data = memory::PhysicalToVirtual(0x00100000);
  state.color_target = {surface, 0x00100000, 0, 0};
  Setter();
  Draw(5, 0, 3);

  // Rewritten and copied again by a present: the next draw names the present's copy.
  Store<uint32_t>(mem, surface + 8, 0x77);
  const PresentInfo picture{surface, 0x00100000, 0, 0};
  proxy->Present(&picture);
  Draw(5, 0, 3);
  {
    const FramePacket& p = proxy->OpenPacket();
    ASSERT_EQ(Kinds(p), (std::vector<Kind>{Kind::kState, Kind::kDraw}));
    const std::vector<Record> records = Records(p, p.commands[0]);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].offset, offsetof(DeviceState, color_target));
    uint32_t copy;
    std::memcpy(&copy, records[0].bytes.data(), 4);
    EXPECT_EQ(copy, proxy->RingBase() + 32);
    EXPECT_EQ(HeaderAt(mem, copy), HeaderAt(mem, surface));
  }

  // Read back: the next draw writes the target again.
  proxy->ReadBack(data, 64);
  const uint64_t after_read_back = proxy->OpenPacket().number;
  Draw(5, 0, 3);
  proxy->ReadBack(data, 64);
  EXPECT_EQ(proxy->OpenPacket().number, after_read_back + 1);

  // Freed: its last copy stands in and nothing is sent; committed again with other bytes,
  // it gets a new copy.
  constexpr uint32_t kPage = 0x00F10000;
  ASSERT_TRUE(memory::Commit(kPage, memory::kPageSize));
  Store<uint32_t>(mem, kPage, kBufferCommon);
  Store<uint32_t>(mem, kPage + 4, 0x3000);
  state.streams[1] = {kPage, 16};
  Setter();
  Draw(5, 0, 3);
  const size_t commands = proxy->OpenPacket().commands.size();
  memory::Decommit(kPage, memory::kPageSize);
  Draw(5, 0, 3);
  EXPECT_EQ(proxy->OpenPacket().commands.size(), commands + 1);  // the draw alone
  ASSERT_TRUE(memory::Commit(kPage, memory::kPageSize));
  Store<uint32_t>(mem, kPage, kBufferCommon);
  Store<uint32_t>(mem, kPage + 4, 0x4000);
  Draw(5, 0, 3);
  const FramePacket& p = proxy->OpenPacket();
  ASSERT_EQ(p.commands.size(), commands + 3);
  ASSERT_EQ(p.commands[commands + 1].kind, Kind::kState);
  const std::vector<Record> records = Records(p, p.commands[commands + 1]);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].offset, offsetof(DeviceState, streams));
  uint32_t copy;
  std::memcpy(&copy, records[0].bytes.data() + sizeof(StreamBinding), 4);
  EXPECT_EQ(Load<uint32_t>(mem, copy + 4), 0x4000u);
}

// Draws that send nothing still count as using their resources and ring copies in the
// packet they are in: a busy question and the ring's wrap wait for that packet.
TEST_F(ProxyTest, DrawsThatSendNothingMarkTheirPacketAsAUser) {
  Make();
  const uint32_t buffer = Header(kBufferCommon);
  state.streams[0] = {buffer, 16};
  Setter();
  Draw(5, 0, 3);
  proxy->Flush();  // packet 1 replayed

  std::atomic<bool> release{false};
  int replayed = 0;  // render thread only
  seen->on_draw = [&] {
    if (++replayed != 1) return;
    for (int i = 0; i < 5000 && !release; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  Draw(5, 0, 3);  // packet 2, held in its replay
  Draw(5, 0, 3);
  EXPECT_EQ(Kinds(proxy->OpenPacket()), (std::vector<Kind>{Kind::kDraw, Kind::kDraw}));
  EXPECT_TRUE(proxy->IsResourceBusy(buffer));  // hands packet 2 on

  // The next copy goes where the buffer's copy lies, at the ring's start: it waits for
  // packet 2, whose second draw still has to read that copy.
  std::thread releaser([&, title = platform::CurrentThreadId()] {
    EXPECT_TRUE(qv::testing::SeenBlocked(title));  // in the wait for packet 2
    release = true;
  });
  const uint32_t other = Header(kBufferCommon, 0x5000);
  proxy->SetRingPositionForTest(0xFFFF0);
  state.streams[0] = {other, 16};
  Setter();
  Draw(5, 0, 3);
  releaser.join();
  proxy->Flush();
  const std::vector<DrawSeen> draws = Draws();
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[2].stream0, HeaderAt(mem, buffer));
  EXPECT_EQ(draws[3].stream0, HeaderAt(mem, other));
}

TEST_F(ProxyTest, RingCopiesAtTheRingsEndAndTheArrayLimits) {
  Make();
  const uint32_t texture = Header(kTextureCommon);
  const uint32_t base = proxy->RingBase();
  ASSERT_NE(base, 0u);
  proxy->SetRingPositionForTest(0xFFFE0);
  EXPECT_EQ(proxy->SnapshotHeader(texture), base + 0xFFFE0);  // ends exactly at the end
  const uint32_t array = PlantWords({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(proxy->CopyGuestArray(array, 64), base);  // the next megabyte
  EXPECT_EQ(proxy->RingPosition(), 0x100000u + 64);
  EXPECT_EQ(Load<uint32_t>(mem, base + 60), 16u);

  struct Case {
    uint32_t address;
    uint64_t bytes;
    uint32_t expected;  // 1: a ring copy
  };
  const Case cases[] = {
      {0, 16, 0},                    // no array
      {array, 0, 0},                 // no rectangles
      {array, 0x10000, 1},           // the largest the ring takes
      {array, 0x10001, array},       // larger: passed on
      {0xFFFFFFF0, 32, 0xFFFFFFF0},  // past the space's end
  };
  for (const Case& c : cases) {
    const uint32_t got = proxy->CopyGuestArray(c.address, c.bytes);
    if (c.expected == 1) {
      EXPECT_GE(got, base);
      EXPECT_LT(got, base + 0x100000);
    } else {
      EXPECT_EQ(got, c.expected) << c.bytes;
    }
  }
  // A header running past the 4 GB counts as freed: no copy of it was made.
  EXPECT_EQ(proxy->SnapshotHeader(0xFFFFFFF0), 0u);
  EXPECT_EQ(proxy->SnapshotHeader(0), 0u);
}

TEST_F(ProxyTest, APacketGoesOnceADrawLeavesSixtyFourCommands) {
  Make();
  Setter();
  state.render_states[1] = 1;
  Draw(5, 0, 3);  // State and Draw
  for (int i = 0; i < 61; ++i) Draw(5, 0, 3);
  EXPECT_EQ(proxy->OpenPacket().commands.size(), 63u);
  EXPECT_EQ(proxy->OpenPacket().number, 1u);
  Draw(5, 0, 3);
  EXPECT_EQ(proxy->OpenPacket().number, 2u);
  EXPECT_TRUE(proxy->OpenPacket().commands.empty());
  // Clears and state alone never hand a packet on.
  for (int i = 0; i < 100; ++i) proxy->Clear(&state, {}, 0xF0, 0, 1.0f, 0);
  EXPECT_EQ(proxy->OpenPacket().number, 2u);
}

TEST_F(ProxyTest, PresentWaitsForThePreviousPresentsPacket) {
  Make();
  std::atomic<bool> release{false};
  seen->on_present = [&] {
    for (int i = 0; i < 5000 && !release; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  PresentInfo picture{};
  proxy->Present(&picture);  // returns with its own packet still being replayed
  EXPECT_FALSE(release.load());
  std::atomic<bool> second_done{false};
  std::atomic<uint32_t> second_id{0};
  std::thread second([&] {
    second_id = platform::CurrentThreadId();
    proxy->Present(&picture);
    second_done = true;
  });
  ASSERT_TRUE(qv::testing::Eventually([&] { return second_id.load() != 0; }));
  EXPECT_TRUE(qv::testing::SeenBlocked(second_id.load()));
  EXPECT_FALSE(second_done.load());
  release = true;
  second.join();
  EXPECT_GE(proxy->Retired(), 1u);
}

// A screenshot asked for on the presenting thread while the render thread still shows the last
// frame is of the next frame presented, not of the one being shown: under lockstep a run then
// takes the same picture whatever the render thread's lag.
TEST_F(ProxyTest, AScreenshotAskedForWhileAFrameIsShownIsOfTheNextFrame) {
  std::atomic<bool> request{false};
  hooks::SetPadInput({nullptr, nullptr, &request, nullptr});
  hooks::CatchUpPresents.store(&Threaded::CatchUpForScreenshot);
  Make();
  std::atomic<bool> release{false};
  std::vector<bool> taken;  // by the render thread, read after the flush
  seen->on_present = [&] {
    if (taken.empty()) {
      for (int i = 0; i < 5000 && !release; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    taken.push_back(request.exchange(false));
  };
  PresentInfo picture{};
  proxy->Present(&picture);  // frame 1, held in its replay
  std::thread releaser([&, title = platform::CurrentThreadId()] {
    EXPECT_TRUE(qv::testing::SeenBlocked(title));  // the request waits for frame 1
    release = true;
  });
  hooks::RequestScreenshot();
  releaser.join();
  proxy->Present(&picture);  // frame 2
  proxy->Flush();
  EXPECT_EQ(taken, (std::vector<bool>{false, true}));
}

TEST_F(ProxyTest, FencesAndResourcesAreAnsweredFromPacketNumbers) {
  Make();
  const uint32_t fence = proxy->InsertFence();
  EXPECT_EQ(fence, 1u);
  static_cast<void>(proxy->IsFencePending(fence));  // the open packet goes
  EXPECT_EQ(proxy->OpenPacket().number, 2u);
  static_cast<void>(proxy->IsFencePending(fence));  // older than the open one now
  EXPECT_EQ(proxy->OpenPacket().number, 2u);
  proxy->WaitFence(fence);  // an empty packet, retired
  EXPECT_FALSE(proxy->IsFencePending(fence));
  EXPECT_FALSE(proxy->IsFencePending(0));

  EXPECT_FALSE(proxy->IsResourceBusy(0x123450));
  proxy->WaitResource(0x123450);
  EXPECT_EQ(proxy->OpenPacket().number, 2u);  // nothing was asked of the render thread

  const uint32_t texture = Header(kTextureCommon);
  state.textures[0] = texture;
  Draw(5, 0, 3);
  proxy->WaitResource(texture);
  EXPECT_FALSE(proxy->IsResourceBusy(texture));
  EXPECT_EQ(Calls(), (std::vector<Kind>{Kind::kDraw}));
}

TEST_F(ProxyTest, ReadBacksOnlyForSurfacesTheGpuWrote) {
  Make();
  const uint32_t surface = Header(kSurfaceCommon, 0x00100000);  // physical
  const uint32_t data = memory::PhysicalToVirtual(0x00100000);
  proxy->ReadBack(data, 64);  // nothing targeted it
  EXPECT_EQ(proxy->OpenPacket().number, 1u);

  state.color_target = {surface, 0x00100000, 0, 0};
  proxy->Clear(&state, {}, 0x01, 0, 1.0f, 0);  // depth only: not written
  proxy->ReadBack(data, 64);
  EXPECT_EQ(proxy->OpenPacket().number, 1u);
  proxy->Clear(&state, {}, 0xF0, 0, 1.0f, 0);
  proxy->ReadBack(data, 64);  // submits and waits
  EXPECT_EQ(proxy->OpenPacket().number, 2u);
  proxy->ReadBack(data, 64);  // read back already
  EXPECT_EQ(proxy->OpenPacket().number, 2u);
  {
    const std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->read_backs, (std::vector<std::array<uint32_t, 2>>{{data, 64}}));
  }

  // A NOOVERWRITE lock asks for a finished copy on the calling thread; without one it reads
  // back at once, and queues the next copy either way.
  proxy->LateReadBack(data);
  EXPECT_EQ(proxy->OpenPacket().number, 3u);
  {
    const std::lock_guard lock(seen->mutex);
    seen->late_ready = true;
  }
  proxy->LateReadBack(data);
  EXPECT_EQ(proxy->OpenPacket().number, 3u);
  proxy->Flush();
  const std::lock_guard lock(seen->mutex);
  EXPECT_EQ(seen->late_ready_threads,
            (std::vector<std::thread::id>{std::this_thread::get_id(), std::this_thread::get_id()}));
  EXPECT_EQ(seen->read_backs, (std::vector<std::array<uint32_t, 2>>{{data, 64}, {data, 0}}));
  EXPECT_EQ(seen->calls, (std::vector<Kind>{Kind::kClear, Kind::kClear, Kind::kReadBack,
                                            Kind::kReadBack, Kind::kFinishLateReadBack,
                                            Kind::kFinishLateReadBack, Kind::kFlush}));
}

TEST_F(ProxyTest, TheSameStateFlagOnReplay) {
  Make();
  const uint32_t buffer = Header(kBufferCommon);
  const auto shader = std::make_shared<VertexShader>();
  struct Step {
    const char* name;
    std::function<void()> change;
    bool same;
  };
  PresentInfo picture{};
  const Step steps[] = {
      {"first draw", [] {}, false},
      {"no change", [] {}, true},
      {"streams",
       [&] {
         state.streams[3] = {buffer, 16}, Setter();
       },
       true},
      // As a draw entry sets them, without a counted setter.
      {"index words", [&] { state.index_data = 0x4000, state.base_vertex_index = 2; }, true},
      {"clear", [&] { proxy->Clear(&state, {}, 0xF0, 0, 1.0f, 0); }, false},
      {"render state", [&] { state.render_states[7] = 1, Setter(); }, false},
      {"texture", [&] { state.textures[2] = buffer, Setter(); }, false},
      {"shader alone", [&] { state.vertex_shader = shader, Setter(); }, false},
      {"present", [&] { proxy->Present(&picture); }, false},
      {"nothing again", [] {}, true},
  };
  for (const Step& s : steps) {
    s.change();
    Draw(5, 0, 3);
  }
  proxy->Flush();
  const std::vector<DrawSeen> draws = Draws();
  ASSERT_EQ(draws.size(), std::size(steps));
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i].same_state, steps[i].same) << steps[i].name;
    EXPECT_FALSE(draws[i].prepared) << steps[i].name;  // no prep thread
  }
}

TEST_F(ProxyTest, ThePrepThreadHandsOnWhatItAssembled) {
  Make({.full_state = false, .prep_enabled = true});
  Setter();
  Draw(5, 0, 3);                  // no streams: assembles as empty
  Draw(5, 0, kMaxDrawCount + 1);  // too large: fails
  proxy->Flush();
  const std::vector<DrawSeen> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_TRUE(draws[0].prepared);
  EXPECT_TRUE(draws[1].prepared);
  EXPECT_FALSE(draws[1].prepared_ok);
}

TEST_F(ProxyTest, ShutdownRetiresQueuedPacketsUnreplayed) {
  Make();
  Threaded* p = proxy.get();
  // The first draw is held until the shutdown asks the replay to stop.
  std::atomic<bool> replaying{false};
  seen->on_draw = [p, &replaying] {
    replaying = true;
    while (!p->ReplayAborted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  for (int i = 0; i < 200; ++i) Draw(5, 0, 3);  // several packets
  proxy->Present(nullptr);
  while (!replaying) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  proxy.reset();
  EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(ProxyTest, AFatalExitSkipsTheWaits) {
  Make({.full_state = false, .prep_enabled = true});
  // Outlives the test: the render thread may still be in the hook.
  auto release = std::make_shared<std::atomic<bool>>(false);
  seen->on_draw = [release] {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  Draw(5, 0, 3);
  proxy->Submit();
  app::SetFatalExitCodeForTest(2);
  const auto start = std::chrono::steady_clock::now();
  proxy.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  *release = true;
  app::SetFatalExitCodeForTest(-1);
}

using ProxyDeathTest = ProxyTest;

TEST_F(ProxyDeathTest, ARenderThreadStuckAtShutdownEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Make();
        static std::atomic<bool> stuck{false};
        seen->on_draw = [] {
          stuck = true;
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        };
        Draw(5, 0, 3);
        proxy->Submit();
        while (!stuck) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        proxy.reset();
      },
      ::testing::ExitedWithCode(1),
      "render thread: still busy 6 s after the renderer was closed; ending the process");
}

// Runs many user-pointer draws whose vertex-buffer header is rewritten each time, with the
// render thread held back first, and compares each replayed header with the recorded one.
TEST_F(ProxyTest, RingCopiesSurviveUntilTheirPacketsAreReplayed) {
  Make();
  std::atomic<bool> release{false};
  bool held = false;
  seen->on_draw = [&] {
    if (held) return;
    held = true;
    // Holds the replay until the game thread is done or has to wait for it.
    for (int i = 0; i < 1000 && !release; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const uint32_t scratch = Header(kBufferCommon);
  constexpr int kDraws = 40000;  // more than 1 MB of copies
  std::vector<std::array<uint8_t, 20>> recorded;
  for (int i = 0; i < kDraws; ++i) {
    Store<uint32_t>(mem, scratch + 4, 0x10000 + 16 * static_cast<uint32_t>(i));
    state.streams[0] = {scratch, 16};
    Draw(5, 0, 3);
    recorded.push_back(HeaderAt(mem, scratch));
  }
  EXPECT_GT(proxy->RingPosition(), 0x100000u);
  release = true;
  proxy->Flush();
  const std::vector<DrawSeen> draws = Draws();
  ASSERT_EQ(draws.size(), recorded.size());
  for (size_t i = 0; i < draws.size(); ++i) ASSERT_EQ(draws[i].stream0, recorded[i]) << i;
}

// The same random scene through the proxy, with and without the prep thread, and straight
// into the backend: the draws must look the same to it.
class Scene {
 public:
  using VertexShaders = std::array<std::shared_ptr<VertexShader>, 3>;
  using PixelShaders = std::array<std::shared_ptr<PixelShader>, 3>;

  Scene(uint8_t* mem, uint32_t heap, const VertexShaders& vertex, const PixelShaders& pixel)
      : mem_(mem), rng_(12345), vertex_shaders_(vertex), pixel_shaders_(pixel) {
    for (uint32_t i = 0; i < kHeaders; ++i) {
      headers_[i] = heap + 32 * i;
      Store<uint32_t>(mem, headers_[i], i % 2 == 0 ? kTextureCommon : kBufferCommon);
      Store<uint32_t>(mem, headers_[i] + 4, 0x100000 + i * 0x100);
    }
    scratch_ = heap + 32 * kHeaders;
    Store<uint32_t>(mem, scratch_, kBufferCommon);
    indices_ = heap + 32 * kHeaders + 64;
    for (uint32_t i = 0; i < 64; ++i)
      Store<uint16_t>(mem, indices_ + 2 * i, static_cast<uint16_t>(i));
  }

  // One step: maybe setters, maybe a header rewrite, then a draw (or a present).
  void Step(Backend& backend, int n) {
    const uint32_t r = R() % 16;
    if (r < 6) Setters();
    if (r == 6) Store<uint32_t>(mem_, headers_[R() % kHeaders] + 8, R());  // rewritten
    if (r == 7) {                                                          // a user-pointer draw
      Store<uint32_t>(mem_, scratch_ + 4, 0x100000 + R() % 0x100000);
      state_.streams[0] = {scratch_, 16};
    }
    if (n % 500 == 499) {
      PresentInfo picture{};
      backend.Present(&picture);
    }
    const bool indexed = R() % 2 == 0;
    const uint32_t count = 3 + R() % 30;
    backend.Draw(&state_, {.primitive = 5,
                           .start = R() % 8,
                           .count = count,
                           .index_address = indexed ? indices_ : 0,
                           .same_state = !set_since_draw_});
    set_since_draw_ = false;
  }

 private:
  static constexpr uint32_t kHeaders = 24;

  void Setters() {
    set_since_draw_ = true;
    const uint32_t h = headers_[R() % kHeaders];
    switch (R() % 13) {
      case 0:
        state_.render_states[R() % kRenderStateCount] = R();
        break;
      case 1:
        state_.texture_stages[R() % 128] = R();
        break;
      case 2:
        state_.vertex_constants[R() % kVertexConstantCount][R() % 4] = float(R() % 100);
        break;
      case 3:
        state_.transforms[R() % kTransformCount][R() % 16] = float(R() % 100);
        break;
      case 4:
        state_.textures[R() % 4] = R() % 3 == 0 ? 0 : h;
        break;
      case 5:
        state_.streams[R() % kStreamCount] = {R() % 3 == 0 ? 0 : h, R() % 64};
        break;
      case 6:
        state_.index_data = R(), state_.base_vertex_index = R() % 100;
        break;
      case 7:
        state_.vertex_shader = vertex_shaders_[R() % 3];
        break;
      case 8:
        state_.pixel_shader = pixel_shaders_[R() % 3];
        break;
      case 9:
        state_.color_target = {R() % 2 == 0 ? 0 : h, R(), R(), R()};
        break;
      case 10:
        state_.lights[R() % kLightCount].range = float(R() % 100);
        break;
      case 11:
        // The first and last word of each carried stretch and one between, so that a field
        // the copy table misses shows in the digests.
        testing::ForEachCarried([&](size_t begin, size_t end) {
          const size_t between = begin + 4 * (R() % ((end - begin) / 4));
          for (const size_t at : {begin, end - 4, between}) {
            const uint32_t value = R();
            std::memcpy(reinterpret_cast<uint8_t*>(&state_) + at, &value, 4);
          }
        });
        break;
      default:
        state_.palettes[R() % 4] = R() % 2 == 0 ? 0 : h;
        break;
    }
  }

  uint8_t* mem_;
  std::mt19937 rng_;
  uint32_t R() { return static_cast<uint32_t>(rng_()); }
  std::array<uint32_t, kHeaders> headers_{};
  uint32_t scratch_ = 0;
  uint32_t indices_ = 0;
  bool set_since_draw_ = true;
  const VertexShaders& vertex_shaders_;
  const PixelShaders& pixel_shaders_;
  DeviceState state_;
};

TEST_F(ProxyTest, RandomScenesLookTheSameThroughTheProxy) {
  constexpr int kDraws = 100000;
  const uint32_t heap = Allocate(4096, 32);
  Scene::VertexShaders vertex;
  Scene::PixelShaders pixel;
  for (auto& v : vertex) v = std::make_shared<VertexShader>();
  for (auto& p : pixel) p = std::make_shared<PixelShader>();
  const auto run = [&](std::function<Backend&()> backend, std::shared_ptr<Seen> into) {
    std::memset(mem + heap, 0, 4096);
    Scene scene(mem, heap, vertex, pixel);
    for (int n = 0; n < kDraws; ++n) scene.Step(backend(), n);
    backend().Flush();
    const std::lock_guard lock(into->mutex);
    std::vector<uint64_t> digests;
    for (const DrawSeen& d : into->draws) digests.push_back(d.digest);
    return digests;
  };
  auto direct_seen = std::make_shared<Seen>();
  Probe direct(direct_seen);
  const std::vector<uint64_t> expected = run([&]() -> Backend& { return direct; }, direct_seen);
  ASSERT_EQ(expected.size(), size_t{kDraws});
  for (const bool prep : {false, true}) {
    SCOPED_TRACE(prep ? "with the prep thread" : "on its own");
    seen = std::make_shared<Seen>();
    Make({.full_state = false, .prep_enabled = prep});
    const std::vector<uint64_t> got = run([&]() -> Backend& { return *proxy; }, seen);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "draw " << i;
    proxy.reset();
  }
}

TEST(RenderThreadProxy, MakeThreadedLogsHowItRuns) {
  ASSERT_TRUE(memory::Reserve());
  memory::InitRegions();
  app::testing::LogCapture log;
  auto seen = std::make_shared<Seen>();
  std::unique_ptr<Backend> backend = MakeThreaded(std::make_unique<Probe>(seen));
  EXPECT_TRUE(log.Has("render thread: on its own"));
  backend->Flush();
  EXPECT_EQ(seen->calls, (std::vector<Kind>{Kind::kFlush}));
}

}  // namespace
}  // namespace qv::gpu::render_thread_test
