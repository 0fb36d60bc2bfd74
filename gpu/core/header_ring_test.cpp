#include "gpu/core/header_ring.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/allocators.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::gpu::header_ring_test {
namespace {

constexpr uint32_t kTextureCommon = 0x40001;  // a texture: 20-byte header
constexpr uint32_t kStretch = 0x10000;

class HeaderRingTest : public qv::testing::GuestFixture {
 protected:
  void SetUp() override {
    GuestFixture::SetUp();
    memory::InitRegions();
    ring = std::make_unique<HeaderRing>(mem);
    ASSERT_NE(ring->base(), 0u);
    array = Allocate(kStretch, 32);
  }
  void TearDown() override { ring->Free(); }

  uint32_t Header(uint32_t data) {
    const uint32_t at = Allocate(20, 32);
    Store<uint32_t>(mem, at, kTextureCommon);
    Store<uint32_t>(mem, at + 4, data);
    return at;
  }
  // The packets the guard asks to wait for before the ring takes `bytes` more.
  std::vector<uint64_t> Guard(uint64_t bytes) {
    std::vector<uint64_t> waited;
    ring->Guard(bytes, [&](uint64_t packet) { waited.push_back(packet); });
    return waited;
  }

  std::unique_ptr<HeaderRing> ring;
  uint32_t array = 0;
};

TEST_F(HeaderRingTest, CopiesThatDoNotFitBeforeTheEndStartTheNextTurnAtTheBase) {
  const uint32_t base = ring->base();
  const uint32_t texture = Header(0x1000);
  struct Case {
    uint64_t position;
    bool header;  // else a 64-byte array
    uint32_t copy;
    uint64_t after;
  };
  const Case cases[] = {
      {0xFFFE0, true, base + 0xFFFE0, 0x100000},   // ends exactly at the end
      {0xFFFE8, true, base, 0x100020},             // 24 bytes left: the next turn
      {0xFFFC0, false, base + 0xFFFC0, 0x100000},  // the array fits
      {0xFFFE0, false, base, 0x100040},            // 32 bytes left for 64
      {0x1FFFE8, true, base, 0x200020},            // a later turn the same way
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    ring->SetPositionForTest(c.position);
    Store<uint32_t>(mem, texture + 8, static_cast<uint32_t>(c.position));  // a new copy
    const uint32_t copy = c.header ? ring->Snapshot(texture) : ring->CopyArray(array, 64);
    EXPECT_EQ(copy, c.copy);
    EXPECT_EQ(ring->position(), c.after);
    if (c.header) {
      EXPECT_EQ(std::memcmp(mem + copy, mem + texture, 20), 0);
    }
  }
}

TEST_F(HeaderRingTest, AnUnchangedHeaderKeepsItsCopyUntilItAgesOut) {
  const uint32_t texture = Header(0x1000);
  const uint32_t first = ring->Snapshot(texture);
  EXPECT_EQ(ring->Snapshot(texture), first);
  ring->SetPositionForTest(ring->position() + HeaderRing::kCopyLifetime - 32);
  EXPECT_EQ(ring->Snapshot(texture), first);
  ring->SetPositionForTest(ring->position() + 64);
  EXPECT_NE(ring->Snapshot(texture), first);
}

TEST_F(HeaderRingTest, TheGuardWaitsOnceForTheLastUserOfEachStretchAboutToBeEntered) {
  // As the proxy does: the guard before each copy.
  ring->SetPacket(7);
  EXPECT_EQ(Guard(kStretch), std::vector<uint64_t>{});  // nothing used the ring yet
  ring->CopyArray(array, kStretch);                     // all of stretch 0 for packet 7
  ring->SetPacket(8);
  EXPECT_EQ(Guard(64), std::vector<uint64_t>{});
  ring->CopyArray(array, 64);  // the start of stretch 1 for packet 8

  // Just before the end of the turn: what stays inside it needs no wait.
  ring->SetPacket(9);
  ring->SetPositionForTest(0xF0000);
  EXPECT_EQ(Guard(0x8000), std::vector<uint64_t>{});
  // Room for an allocation that skips to the next turn: stretch 0 of it, packet 7's.
  EXPECT_EQ(Guard(0x8001), std::vector<uint64_t>{7});
  EXPECT_EQ(Guard(0x8001), std::vector<uint64_t>{});  // waited for already
  // Further on, stretch 1 and then stretch 2, which nothing used.
  ring->SetPositionForTest(0x100000);
  EXPECT_EQ(Guard(0x10000), std::vector<uint64_t>{8});
  EXPECT_EQ(Guard(0x20000), std::vector<uint64_t>{});
}

TEST_F(HeaderRingTest, AReusedCopyMarksItsStretchForTheNewPacket) {
  const uint32_t texture = Header(0x1000);
  ring->SetPacket(3);
  const uint32_t copy = ring->Snapshot(texture);
  ring->SetPacket(5);
  EXPECT_EQ(ring->Snapshot(texture), copy);
  ring->SetPositionForTest(0xF0000);
  EXPECT_EQ(Guard(0x10000), std::vector<uint64_t>{5});
}

TEST_F(HeaderRingTest, AFreedHeaderGivesItsLastCopyWhileThatLasts) {
  constexpr uint32_t kPage = 0x00F10000;
  ASSERT_TRUE(memory::Commit(kPage, memory::kPageSize));
  Store<uint32_t>(mem, kPage, kTextureCommon);
  const uint32_t copy = ring->Snapshot(kPage);
  memory::Decommit(kPage, memory::kPageSize);
  EXPECT_EQ(ring->Snapshot(kPage), copy);
  ring->SetPositionForTest(ring->position() + HeaderRing::kCopyLifetime + 1);
  EXPECT_EQ(ring->Snapshot(kPage), 0u);
  EXPECT_EQ(ring->Snapshot(0x00F20000), 0u);  // never copied
}

}  // namespace
}  // namespace qv::gpu::header_ring_test
