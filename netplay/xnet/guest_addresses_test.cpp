/*
 * Checks address translation, peer tracking, keys and name lookups by calling the guest functions
 * by name on the fixture's guest memory. Lookups go to a table set by ResolveFrom, so no test
 * depends on real name resolution. The resolver and the join setting outlive a test, so the
 * fixtures reset them in TearDown. The lookup counter is not reset; tests compare it with an
 * earlier reading.
 */
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "netplay/testing/guest_network_fixture.h"
#include "runtime/allocators.h"

namespace qv::xnet::guest_addresses_test {
namespace {

using testing::GuestNetworkFixture;
using testing::Ip;

// Peers are noted by the receive path, which holds the socket lock.
void Heard(u32 ip, uint16_t port = 3074, u32 handle = 0x100) {
  std::lock_guard<std::mutex> hold(TheState().socket_lock);
  NotePeer(testing::Wire(ip, port), handle);
}

// Names resolve through the test's table; each lookup is counted.
std::atomic<int> g_lookups{0};
void ResolveFrom(std::vector<std::pair<std::string, std::vector<uint32_t>>> table) {
  platform::SetResolverForTest([table](const std::string& host, const std::string&) {
    ++g_lookups;
    std::vector<platform::Ipv4Address> found;
    for (const auto& [name, ips] : table) {
      if (name != host) continue;
      for (uint32_t ip : ips) found.push_back({ip, 0});
    }
    return found;
  });
}

class XnetAddresses : public GuestNetworkFixture {
 protected:
  XnetAddresses() : GuestNetworkFixture(Ip(192, 168, 1, 20)) {}
  void TearDown() override {
    platform::SetResolverForTest({});
    settings::Get().network_join_ip = "";
  }

  // Builds a 36-byte address record with the address in front and the bytes 0x44 to 0x63 behind
  // it, so a copy that drops or shifts bytes shows up.
  u32 Record(u32 ip) {
    const u32 at = Allocate(36);
    for (u32 i = 0; i < 36; ++i) mem[at + i] = static_cast<u8>(0x40 + i);
    Store<u32>(mem, at, ip);
    return at;
  }
  u32 Translate(u32 record) {
    // The output starts as 0xFFFFFFFF, so a call that writes nothing cannot pass for a
    // translation.
    const u32 out = Word(0xFFFFFFFF);
    EXPECT_EQ(Call("hle_XNetXnAddrToInAddr", {record, Allocate(8), out}), 0u);
    return Load<u32>(mem, out);
  }
};

TEST_F(XnetAddresses, TheTitleAddressRecordIsTheLocalAddressWithItsEthernetAddress) {
  const u32 record = Allocate(40);
  // The fill shows both that the record's zeros are really written and that byte 36, just past it,
  // is left alone.
  std::memset(mem + record, 0xCC, 40);
  EXPECT_EQ(Call("hle_XNetGetTitleXnAddr", {record}), 6u);
  const u8 expected[36] = {0xC0, 0xA8, 0x01, 0x14, 0,    0,    0,    0,
                           0,    0,    0x00, 0x50, 0xF2, 0xA8, 0x01, 0x14};
  EXPECT_EQ(std::memcmp(mem + record, expected, 36), 0);
  EXPECT_EQ(mem[record + 36], 0xCC);
  EXPECT_EQ(Call("hle_XNetGetEthernetLinkStatus", {}), 0x0Bu);
}

// 172.15 and 172.32 lie just outside the 172.16 to 172.31 range, and 192.169 just outside 192.168,
// so an error of one at those limits fails here.
TEST_F(XnetAddresses, PrivateRanges) {
  const std::pair<u32, bool> cases[] = {
      {Ip(10, 1, 2, 3), true},     {Ip(127, 0, 0, 5), true},    {Ip(172, 16, 0, 1), true},
      {Ip(172, 31, 255, 1), true}, {Ip(172, 32, 0, 1), false},  {Ip(172, 15, 0, 1), false},
      {Ip(192, 168, 9, 9), true},  {Ip(192, 169, 0, 1), false}, {Ip(169, 254, 3, 3), true},
      {Ip(100, 64, 0, 1), false},  {Ip(203, 0, 113, 5), false}, {Ip(0, 0, 0, 0), false},
  };
  for (const auto& [ip, expected] : cases)
    EXPECT_EQ(IsPrivateAddress(ip), expected) << FormatIp(ip);
  EXPECT_EQ(FormatIp(Ip(192, 168, 1, 20)), "192.168.1.20");
  EXPECT_EQ(FormatAddress(testing::Wire(Ip(192, 168, 1, 20), 3074)), "192.168.1.20:3074");
}

TEST_F(XnetAddresses, TranslationTowardTheCoopHostOrTheLastPublicPeer) {
  ResolveFrom({{"203.0.113.5", {0xCB007105}}, {"192.168.0.50", {0xC0A80032}}});
  const u32 lan = Ip(192, 168, 0, 7);

  // The setting empty and no public peer heard: the address stays.
  EXPECT_EQ(Translate(Record(lan)), lan);
  // A public address stays whatever the setting.
  settings::Get().network_join_ip = "203.0.113.5";
  EXPECT_EQ(Translate(Record(Ip(198, 51, 100, 9))), Ip(198, 51, 100, 9));
  // The co-op host takes a private address, and the reverse lookup gives the record back.
  const u32 record = Record(lan);
  EXPECT_EQ(Translate(record), Ip(203, 0, 113, 5));
  const u32 back = Allocate(36);
  EXPECT_EQ(Call("hle_XNetInAddrToXnAddr", {Ip(203, 0, 113, 5), back, 0}), 0u);
  EXPECT_EQ(std::memcmp(mem + back, mem + record, 36), 0);
  // A private co-op host: the last public peer instead.
  settings::Get().network_join_ip = "192.168.0.50";
  Heard(Ip(198, 51, 100, 2));
  EXPECT_EQ(Translate(Record(lan)), Ip(198, 51, 100, 2));
  // The own address is never translated; an address of 0 is refused and nothing written.
  EXPECT_EQ(Translate(Record(Ip(192, 168, 1, 20))), Ip(192, 168, 1, 20));
  // The marker value must survive the refused call; 10022 is WSAEINVAL.
  const u32 out = Word(0x12345678);
  EXPECT_EQ(Call("hle_XNetXnAddrToInAddr", {Record(0), 0, out}), 10022u);
  EXPECT_EQ(Load<u32>(mem, out), 0x12345678u);
}

TEST_F(XnetAddresses, ReverseLookupWritesWhatItIsGiven) {
  const u8 key_id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const u32 id = PlantBytes(key_id, 8);
  EXPECT_EQ(Call("hle_XNetRegisterKey", {id, Allocate(16)}), 0u);

  // An unknown address: that address and zeros; the own address and 0: the own record.
  const u32 record = Allocate(36);
  EXPECT_EQ(Call("hle_XNetInAddrToXnAddr", {Ip(198, 51, 100, 77), record, 0}), 0u);
  EXPECT_EQ(Load<u32>(mem, record), Ip(198, 51, 100, 77));
  // Starts at byte 4, behind the address. The buffer is not cleared first, as the call itself must
  // write the zeros.
  for (u32 i = 4; i < 36; ++i) ASSERT_EQ(mem[record + i], 0);
  EXPECT_EQ(Call("hle_XNetInAddrToXnAddr", {0, record, 0}), 0u);
  EXPECT_EQ(Load<u32>(mem, record), Ip(192, 168, 1, 20));
  // Byte 12 is the third byte of the fixed Ethernet prefix, which shows that the own record was
  // built rather than just the address stored.
  EXPECT_EQ(mem[record + 12], 0xF2);

  // The key id alone; then nothing at all.
  const u32 id_out = Allocate(16);
  std::memset(mem + id_out, 0xAA, 16);
  EXPECT_EQ(Call("hle_XNetInAddrToXnAddr", {Ip(198, 51, 100, 77), 0, id_out}), 0u);
  EXPECT_EQ(std::memcmp(mem + id_out, key_id, 8), 0);
  // A key id is 8 bytes, so the ninth must keep its fill.
  EXPECT_EQ(mem[id_out + 8], 0xAA);
  EXPECT_EQ(Call("hle_XNetInAddrToXnAddr", {Ip(198, 51, 100, 77), 0, 0}), 0u);
}

TEST_F(XnetAddresses, TheCoopHostIsResolvedOnlyWhenItsTrimmedTextChanges) {
  ResolveFrom({{"localhost", {testing::kLoopback}}});
  app::testing::LogCapture log(1);
  settings::Get().network_join_ip = "  localhost\t";
  // The counter runs on across tests, so only the difference from here counts.
  const int before = g_lookups.load();
  EXPECT_EQ(CoopHostAddress(), Ip(127, 0, 0, 1));
  EXPECT_EQ(CoopHostAddress(), Ip(127, 0, 0, 1));
  settings::Get().network_join_ip = "\tlocalhost ";
  EXPECT_EQ(CoopHostAddress(), Ip(127, 0, 0, 1));
  // Three calls with two differently padded settings trim to the same "localhost", so one lookup
  // serves them.
  EXPECT_EQ(g_lookups.load() - before, 1);
  EXPECT_EQ(log.Count("xnet: join localhost -> 127.0.0.1"), 1u);

  settings::Get().network_join_ip = "nowhere";
  EXPECT_EQ(CoopHostAddress(), 0u);
  EXPECT_EQ(CoopHostAddress(), 0u);
  // The failed name adds one lookup, not two, because the failure is remembered as well.
  EXPECT_EQ(g_lookups.load() - before, 2);
  EXPECT_TRUE(log.Has("xnet: join nowhere -> not found"));
  settings::Get().network_join_ip = "";
  EXPECT_EQ(CoopHostAddress(), 0u);
  // A blank setting gives 0 without asking the resolver.
  EXPECT_EQ(g_lookups.load() - before, 2);
}

TEST_F(XnetAddresses, TheRecentPeersKeepTheLastEightOldestFirst) {
  app::testing::LogCapture log(1);
  for (u32 i = 1; i <= 9; ++i) Heard(Ip(198, 51, 100, i));
  std::vector<u32> expected;
  for (u32 i = 2; i <= 9; ++i) expected.push_back(Ip(198, 51, 100, i));
  EXPECT_EQ(RecentPeers(), expected);
  EXPECT_EQ(LastPublicPeer(), Ip(198, 51, 100, 9));

  Heard(Ip(198, 51, 100, 4));
  // The list starts at .2, so index 2 is .4; being heard again moves it to the end without a
  // second entry.
  expected.erase(expected.begin() + 2);
  expected.push_back(Ip(198, 51, 100, 4));
  EXPECT_EQ(RecentPeers(), expected);
  // The peer line comes only when the last public peer changes: in the first round and
  // when 198.51.100.4 came back, not when it came again.
  Heard(Ip(198, 51, 100, 4));
  EXPECT_EQ(log.Count("xnet: peer 198.51.100.4:3074"), 2u);
  // A source that names no address is no peer.
  Heard(0);
  EXPECT_EQ(LastPublicPeer(), Ip(198, 51, 100, 4));
}

TEST_F(XnetAddresses, RandomBytesAndKeys) {
  const u32 buffer = Allocate(64);
  std::memset(mem + buffer, 0xEE, 64);
  EXPECT_EQ(Call("hle_XNetRandom", {buffer, 32}), 0u);
  EXPECT_EQ(mem[buffer + 32], 0xEE);
  int same = 0;
  // A random byte may happen to equal the fill, so the test only asks that not all 32 do.
  for (u32 i = 0; i < 32; ++i) same += mem[buffer + i] == 0xEE;
  EXPECT_LT(same, 32);
  // An unmasked first byte would be 0x0F or less one time in 16, so a single round could pass by
  // luck; sixteen practically cannot.
  for (int round = 0; round < 16; ++round) {
    const u32 id = Allocate(8);
    const u32 key = Allocate(16);
    EXPECT_EQ(Call("hle_XNetCreateKey", {id, key}), 0u);
    EXPECT_LE(mem[id], 0x0F);
  }
}

// Needs no particular local address, so the fixture's default is used.
class XnetDns : public GuestNetworkFixture {
 protected:
  void TearDown() override { platform::SetResolverForTest({}); }
};

TEST_F(XnetDns, LookupsFillAtMostEightAddressesAndSignalTheEvent) {
  std::vector<uint32_t> ten;
  for (uint32_t i = 1; i <= 10; ++i) ten.push_back(0xC6336400 + i);  // 198.51.100.i
  ResolveFrom({{"many.example", ten}});
  app::testing::LogCapture log(1);

  const u32 event = NewEvent();
  const u32 result = Word(0);
  EXPECT_EQ(Call("hle_XNetDnsLookup", {PlantString("many.example"), event, result}), 0u);
  EXPECT_TRUE(EventSignalled());
  const u32 record = Load<u32>(mem, result);
  ASSERT_NE(record, 0u);
  auto dns = env()[Guest<XnDns>{record}];
  EXPECT_EQ(dns.status(), 0);
  // The resolver returns ten addresses, but the record has room for eight; the last two are
  // dropped.
  EXPECT_EQ(dns.count(), 8u);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(dns.addresses()[i], Ip(198, 51, 100, i + 1));
  EXPECT_TRUE(log.Has("xnet: dns many.example -> 8 addresses"));

  // The record given back is the next one handed out.
  EXPECT_EQ(Call("hle_XNetDnsRelease", {record}), 0u);
  const u32 none_event = NewEvent();
  EXPECT_EQ(Call("hle_XNetDnsLookup", {PlantString("nothing.example"), none_event, result}), 0u);
  EXPECT_TRUE(EventSignalled());
  // The second lookup must reuse the released block. Only then do the zero checks below prove that
  // the eight earlier addresses were cleared.
  EXPECT_EQ(Load<u32>(mem, result), record);
  auto empty = env()[Guest<XnDns>{record}];
  // 11001 is the Winsock "host not found" code. The call itself still returned 0.
  EXPECT_EQ(empty.status(), 11001);
  EXPECT_EQ(empty.count(), 0u);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(empty.addresses()[i], 0u);
  // Releasing a null record is accepted and does nothing.
  EXPECT_EQ(Call("hle_XNetDnsRelease", {0}), 0u);
}

TEST_F(XnetDns, AnExhaustedPoolGivesNoRecordAndStillSignals) {
  ResolveFrom({{"host.example", {0xC6336401}}});
  // Fill the system pool to the last granule.
  const uint32_t pool = memory::kSystemEnd - memory::kSystemStart;
  // One large block takes all but 0x1000 bytes, so the loop of 16-byte blocks that uses up the
  // rest stays short.
  ASSERT_NE(memory::AllocateSystem(mem, pool - 0x1000, 16), 0u);
  while (memory::AllocateSystem(mem, 16, 16) != 0) {
  }
  const u32 event = NewEvent();
  const u32 result = Word(0xDDDDDDDD);
  // 10055 is WSAENOBUFS. The name is in the table, so the failure can come only from the missing
  // record.
  EXPECT_EQ(Call("hle_XNetDnsLookup", {PlantString("host.example"), event, result}), 10055u);
  // The old value must be overwritten with 0, or the title would follow a stale pointer.
  EXPECT_EQ(Load<u32>(mem, result), 0u);
  EXPECT_TRUE(EventSignalled());
}

}  // namespace
}  // namespace qv::xnet::guest_addresses_test
