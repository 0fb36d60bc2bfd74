// The input source over scripted pads: its queries by port and mode, the frame update's
// live, record and playback modes, the press list and its bounds, and demos saved and
// loaded through the engine's streams over in-memory files.

#include "game/options/input_source.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"
#include "game/common/image_data.h"
#include "game/options/image_data.h"
#include "game/options/testing/pad_fixture.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::input_source_test {
namespace {

using testing::Fake;
using testing::PadInput;

// Runs the input source through its guest entry points and checks both the answers and the record
// left in guest memory. A test sets up pads with Ports, moves the world clock and calls Update or
// Frame, then reads the words, mode and list through S() and List(). The clock, the pad state and
// the source's last time carry over from one frame to the next, so the order of frames inside a
// test matters. Demo tests must call DemoFiles before they touch a stream. Entry allocations pass
// through a fake that tracks live blocks and can refuse, which is how leaks and failed allocations
// show up.
constexpr u32 kPlayerLayout = 2;
// Ends in a separator because the file name follows it directly: "a.dem" becomes demo\a.dem.
const std::string kDemoFolder = "demo\\";

// One list entry without its links. The time is the gap since the entry before it, not a clock
// reading: with a last time of 1000, presses at 1100 and 1250 are stored as 100 and 150.
struct Press {
  u32 word, time;
  bool operator==(const Press&) const = default;
};

// The fixture owns the fakes that stand in for engine functions, and their callbacks capture this
// object, so they must be gone before it is.
class InputSource : public testing::PadFixture {
 protected:
  void SetUp() override {
    PadFixture::SetUp();
    source = PlantRecord<PadManager>();
    ASSERT_EQ(CallThiscall<u32>(sym::game::PadManagerConstruct.address, source.address),
              source.address);
    // The world record must be planted and its pointer stored before Clock runs, since Clock
    // writes the time into that record.
    world = PlantRecord<WorldRoot>();
    env()[kWorldRootPointer] = world;
    Clock(0);
    // A level number other than 0, so that an update turns stick navigation off until a test
    // stores 0 here.
    env().Store<u32>(kCurrentLevelNumber, 3);
    // Differs from the layout 0 that playback selects, so a restored layout can be told from one
    // left over.
    env()[CurrentShell(env())].state().settings()[1] = static_cast<u8>(kPlayerLayout);
    // The engine's allocations: the 16-byte ones are the list's entries.
    allocate_ = std::make_unique<Fake<u32(u32)>>([this](u32 bytes) {
      // Other sizes go straight through: they neither use up the refusal budget nor appear in the
      // set of live entries.
      if (bytes != 16) return Allocate(bytes);
      // A budget of 1 grants the first entry and drops to 0, so the second request gets a null
      // block. A negative budget skips both tests and grants without limit.
      if (refuse_after == 0) return 0u;
      if (refuse_after > 0) --refuse_after;
      const u32 block = Allocate(bytes);
      entries.insert(block);
      return block;
    });
    // Erasing an address that was not recorded does nothing, so frees of other blocks need no
    // filter.
    free_ = std::make_unique<Fake<void(u32)>>([this](u32 block) { entries.erase(block); });
    // The table holds the allocate function first and the free function 4 bytes after it; both
    // must be replaced so that the set sees each entry come and go.
    env().Store<u32>(kMemoryFunctions, allocate_->address());
    env().Store<u32>(kMemoryFunctions + 4, free_->address());
  }
  void TearDown() override {
    // The streams close in the reverse order of their opening in DemoFiles, and while the memory
    // fakes are still in place for whatever the closing frees. A test without demo files has
    // nothing to close.
    if (streams_on_) {
      CallCdecl(sym::game::StreamModuleClose.address, kEngineGlobals,
                qv::testing::kStreamModuleBlockOffset, 4u);
      CallCdecl<void>(sym::game::FileFunctionsClose.address);
    }
    paths_.reset();
    allocate_.reset();
    free_.reset();
    PadFixture::TearDown();
  }

  // The returned view writes through to guest memory, so assigning to a field of this temporary
  // changes the planted record. Braces such as u32{S().count()} turn a field into a plain value
  // for comparing.
  PadManager S() { return env()[source]; }
  void Clock(u32 now) { env()[world].time() = now; }
  void Update() { CallThiscall<void>(sym::game::PadManagerPoll.address, source.address); }
  u32 Method(u32 entry) { return CallThiscall<u32>(entry, source.address); }
  u32 Method(u32 entry, u32 argument) { return CallThiscall<u32>(entry, source.address, argument); }
  u32 Pressed() { return Method(sym::game::PadManagerButtons.address); }
  u32 Held() { return Method(sym::game::PadManagerHeldButtons.address); }
  u32 Append(u32 word, u32 time) {
    // The pair comes from the fixture's own allocator, not the faked one, so it costs no refusal
    // budget and is not counted as a list entry.
    const u32 pair = Allocate(8);
    env().Store<u32>(pair, word);
    env().Store<u32>(pair + 4, time);
    return Method(sym::game::InputAppend.address, pair);
  }
  // Walks the guest list and checks its structure on the way. An entry is 16 bytes: word at 0,
  // time at 4, previous at 8, next at 12. The first entry's back link must be 0, and the stored
  // count must match the number of entries walked.
  std::vector<Press> List() {
    std::vector<Press> out;
    u32 previous = 0;
    for (u32 e = S().first(); e != 0; e = env().Load<u32>(e + 12)) {
      EXPECT_EQ(env().Load<u32>(e + 8), previous) << "linked back";
      out.push_back({env().Load<u32>(e), env().Load<u32>(e + 4)});
      previous = e;
    }
    EXPECT_EQ(u32{S().count()}, out.size());
    return out;
  }
  // Opens all four pads; the ports in `connected` stay, the others are pulled.
  void Ports(std::initializer_list<u32> connected) {
    // The pads are all present when they are opened, so a port outside the list is one that was
    // opened and then lost.
    for (u32 port = 0; port < 4; ++port) Present(port);
    CallCdecl<u32>(sym::game::OpenPads.address);
    for (u32 port = 0; port < 4; ++port) {
      if (std::find(connected.begin(), connected.end(), port) == connected.end()) Pull(port);
    }
    // Reads the pads once more so that the pulled ports count as disconnected even for queries
    // made before the first Update.
    CallCdecl<void>(sym::game::ReadPads.address);
  }
  // One frame with the buttons of `port` pressed (and released before the next one).
  void Frame(u32 now, u32 port = 0, u16 digital = 0) {
    // The clock and buttons are set before the update that samples them. The release is seen only
    // by the next update, so pressing the same button again as a new press needs an idle frame in
    // between.
    Clock(now);
    Hold(port, {digital});
    Update();
    Release(port);
  }

  // The engine's streams over the fixture's files, and the base folder and the path
  // normaliser faked: the path is kDemoFolder and the name, normalised into a new block.
  void DemoFiles() {
    // The stream data must be in the guest image before the open calls run.
    PlantImageData(qv::testing::StreamImageData());
    ASSERT_EQ(CallCdecl(sym::game::FileFunctionsOpen.address), 1u);
    ASSERT_EQ(CallCdecl(sym::game::StreamModuleOpen.address, kEngineGlobals,
                        qv::testing::kStreamModuleBlockOffset, 4u),
              kEngineGlobals);
    // Set after both opens have succeeded, because a failed assertion leaves this helper early and
    // TearDown goes by this flag.
    streams_on_ = true;
    folder_ = Allocate(256);
    paths_ = std::make_unique<Paths>(this);
  }
  u32 Name(const std::string& name) { return PlantText(name); }

  Guest<PadManager> source;
  Guest<WorldRoot> world;
  s32 refuse_after = -1;  // allocations left before refusing; -1 never refuses
  std::set<u32> entries;  // the entries allocated and not freed
  // The paths given to the normaliser, in call order. With the two fields below it shows that the
  // blocks it returned are handed back.
  std::vector<std::string> normalised;
  std::vector<u32> released;
  // Maps a normalised block's address to its text, so a released address can be traced to the path
  // it held.
  std::map<u32, std::string> blocks;

 private:
  struct Paths {
    Fake<u32(u32), Convention::kThiscall> join;
    Fake<u32(u32)> normalise;
    Fake<void(u32)> release;
    explicit Paths(InputSource* t)
        : join(sym::game::PathJoinBase.address,
               [t](Env& g, u32 shell) {
                 EXPECT_EQ(shell, kShellObject.address);
                 // Written again on each call, so nothing that a caller added behind the folder
                 // last time can remain.
                 WriteGuestCString(g, t->folder_, kDemoFolder);
                 return t->folder_;
               }),
          normalise(sym::game::NormalizePath.address,
                    [t](Env& g, u32 path) {
                      const std::string text = ReadGuestCString(g.mem, path, 256);
                      t->normalised.push_back(text);
                      // A new block, distinct from the input, so that releasing the wrong one of
                      // the two would be noticed.
                      const u32 block = t->PlantText(text);
                      t->blocks[block] = text;
                      return block;
                    }),
          release(sym::game::ReleaseIfSet.address,
                  [t](u32 block) { t->released.push_back(block); }) {}
  };
  std::unique_ptr<Paths> paths_;
  std::unique_ptr<Fake<u32(u32)>> allocate_;
  std::unique_ptr<Fake<void(u32)>> free_;
  bool streams_on_ = false;
  u32 folder_ = 0;
};

TEST_F(InputSource, QueriesChooseByPortAndMode) {
  Ports({1, 2});
  for (u32 port = 0; port < 4; ++port) {
    // Each port gets its own bit, so a result names the port it came from: held words are 0x10,
    // 0x20, 0x40 and 0x80, pressed words 1, 2, 4 and 8.
    S().held()[port] = 0x10 << port;
    S().pressed()[port] = 0x1 << port;
  }
  // Any port: the first connected one with a non-zero word.
  EXPECT_EQ(Held(), 0x20u);
  EXPECT_EQ(Pressed(), 0x2u);
  S().held()[1] = 0;
  EXPECT_EQ(Held(), 0x40u) << "port 1's word is zero";
  S().held()[2] = 0;
  EXPECT_EQ(Held(), 0u) << "port 3 has a word but is not connected";
  EXPECT_EQ(Method(sym::game::InputConnected.address), 1u);
  // A fixed port: its word, connected or not.
  S().port() = 3;
  EXPECT_EQ(Held(), 0x80u);
  EXPECT_EQ(Pressed(), 0x8u);
  EXPECT_EQ(Method(sym::game::InputConnected.address), 0u);
  // Playback: port 0's words whatever the port.
  S().mode() = PadManager::kPlayback;
  EXPECT_EQ(Held(), 0x10u);
  EXPECT_EQ(Pressed(), 0x1u);

  // The queries that take a port go by their argument alone: port 3 answers although playback is
  // on and that pad is absent. Port 4 is out of range and gives 0.
  EXPECT_EQ(Method(sym::game::InputHeldOf.address, 3), 0x80u);
  EXPECT_EQ(Method(sym::game::InputPressedOf.address, 3), 0x8u);
  EXPECT_EQ(Method(sym::game::InputHeldOf.address, 4), 0u);
  EXPECT_EQ(Method(sym::game::InputPressedOf.address, 4), 0u);
  EXPECT_EQ(Method(sym::game::InputPortConnected.address, 2), 1u);
  EXPECT_EQ(Method(sym::game::InputPortConnected.address, 0), 0u);
  EXPECT_EQ(Method(sym::game::InputPortConnected.address, 4), 0u);

  // Any pressed: read from the ports, not the object.
  S().port() = PadManager::kAnyPort;
  // The object still holds the planted pressed words, 0x2 for connected port 1 among them, so a 0
  // here shows that they are not consulted.
  EXPECT_EQ(Method(sym::game::InputAnyPressed.address), 0u);
  Hold(2, {0x0001});
  CallCdecl<void>(sym::game::ReadPads.address);
  EXPECT_EQ(Method(sym::game::InputAnyPressed.address), 1u);
  Pull(1);
  Pull(2);
  CallCdecl<void>(sym::game::ReadPads.address);
  EXPECT_EQ(Method(sym::game::InputConnected.address), 0u);
}

TEST_F(InputSource, LiveUpdateCopiesThePortsAndSetsStickNavigationByGameMode) {
  Ports({0, 2});
  Hold(2, {0x0010});
  env()[kStickNavigation] = 1;
  Update();
  EXPECT_EQ(s32{env()[kStickNavigation]}, 0) << "off outside game mode 0";
  EXPECT_EQ(u32{S().pressed()[2]}, 0x1000u);
  EXPECT_EQ(u32{S().held()[2]}, 0x1000u);
  // Port 0 is connected but its word is 0, so the search goes on to port 2.
  EXPECT_EQ(Pressed(), 0x1000u);
  // The button is still down: the pressed word lasts one update, the held word stays.
  Update();
  EXPECT_EQ(u32{S().pressed()[2]}, 0u);
  EXPECT_EQ(u32{S().held()[2]}, 0x1000u);
  env().Store<u32>(kCurrentLevelNumber, 0);
  Update();
  EXPECT_EQ(s32{env()[kStickNavigation]}, 1);
  EXPECT_TRUE(List().empty()) << "nothing recorded live";
}

TEST_F(InputSource, RecordingKeepsOneEntryPerFrameOfTheFirstConnectedPad) {
  Ports({2});
  S().mode() = PadManager::kRecord;
  // The starting point for the first gap: 1100 - 1000 = 100.
  S().last_time() = 1000;
  Frame(1100, 2, 0x0011);  // START and up in one frame: one entry
  Frame(1150, 2, 0);
  // This frame adds no entry and must leave the last time at 1100, which is why the press at 1250
  // is stored with 1250 - 1100 = 150.
  Frame(1200, 2, 0x0020);  // BACK alone: nothing
  // An idle frame lets the pad be read with BACK up. Without it BACK would still count as held at
  // 1250 and be missing from the pressed word checked below.
  Frame(1225, 2, 0);
  Frame(1250, 2, 0x0022);  // BACK and down: down only
  EXPECT_EQ(List(), (std::vector<Press>{{0x1001, 100}, {0x2, 150}}));
  EXPECT_EQ(u32{S().last_time()}, 1250u);
  EXPECT_EQ(u32{S().pressed()[2]}, 0x2002u) << "the frame's words are still copied";

  // The search stops at the first connected port, even when it pressed nothing.
  Plug(0);
  Frame(1300, 0, 0);
  // Port 2 presses a button that would be recorded, but port 0 is now the first connected port and
  // is idle.
  Frame(1350, 2, 0x0001);
  EXPECT_EQ(List().size(), 2u);

  // No pad at all: nothing.
  Pull(0);
  Pull(2);
  Frame(1400, 2, 0x0001);
  EXPECT_EQ(List().size(), 2u);
}

TEST_F(InputSource, PlaybackPressesOnlyPort0AtTheRecordedTimes) {
  Ports({0, 1});
  EXPECT_EQ(Method(sym::game::InputStartPlayback.address), 0u) << "an empty list";
  // Times are gaps, so these entries are due at clock 100, 150 and 150.
  Append(0x1000, 100);
  Append(0x10, 50);
  Append(0x1, 0);
  S().mode() = PadManager::kRecord;
  EXPECT_EQ(Method(sym::game::InputStartPlayback.address), 0u) << "refused while recording";
  S().mode() = PadManager::kLive;
  // A leftover time that playback must not use: counted from 777, the first entry would not be due
  // until 877.
  S().last_time() = 777;
  ASSERT_EQ(Method(sym::game::InputStartPlayback.address), 1u);
  EXPECT_EQ(layouts, (std::vector<u32>{0}));
  EXPECT_EQ(s32{S().mode()}, PadManager::kPlayback);

  struct Step {
    u32 now;
    u32 pressed;
  };
  // The first entry fires when the world clock reaches its time: the last time is 0 at
  // position 0; the last two share a frame's clock but fire one a frame.
  const Step steps[] = {{40, 0}, {99, 0}, {100, 0x1000}, {140, 0}, {150, 0x10}, {150, 0x1}};
  for (const Step& s : steps) {
    Hold(1, {0x0010});  // the live pad is ignored
    Clock(s.now);
    Update();
    EXPECT_EQ(u32{S().pressed()[0]}, s.pressed) << s.now;
    EXPECT_EQ(Pressed(), s.pressed) << s.now;
    // Playback supplies presses without holds, so even port 0's held word stays 0 while its press
    // fires.
    for (u32 port = 0; port < 4; ++port) EXPECT_EQ(u32{S().held()[port]}, 0u);
    if (s.pressed != 0) {
      EXPECT_EQ(u32{S().pressed()[1]}, 0u);
    }
  }
  // The last entry ends the playback in its own frame and restores the player's layout.
  EXPECT_EQ(s32{S().mode()}, PadManager::kLive);
  EXPECT_EQ(u32{S().position()}, 0u);
  EXPECT_EQ(layouts, (std::vector<u32>{0, kPlayerLayout}));
  EXPECT_EQ(Method(sym::game::InputStopPlayback.address), 0u) << "not playing";
  // The loop left this button down, so it has to be read as released before holding it can count
  // as a new press.
  Release(1);
  Update();
  Hold(1, {0x0010});
  Update();
  EXPECT_EQ(u32{S().pressed()[1]}, 0x1000u) << "live again";

  // A hold keeps the position.
  ASSERT_EQ(Method(sym::game::InputStartPlayback.address), 1u);
  S().hold() = 1;
  // Far past the first entry's time of 100, so only the hold can be keeping it back.
  Clock(1000);
  Update();
  EXPECT_EQ(u32{S().position()}, 0u);
  EXPECT_EQ(u32{S().pressed()[0]}, 0u);
}

TEST_F(InputSource, TheListIsLinkedBothWaysAndBoundedAtIndex10000) {
  EXPECT_EQ(Method(sym::game::InputAppend.address, 0), 0u);
  for (u32 i = 0; i < 4; ++i) ASSERT_EQ(Append(i, 10 * i), 1u);
  EXPECT_EQ(env().Load<u32>(Method(sym::game::InputEntryAt.address, 2)), 2u);
  EXPECT_EQ(Method(sym::game::InputEntryAt.address, 4), 0u);
  EXPECT_EQ(Method(sym::game::InputRemoveAt.address, 4), 0u);
  // The three removals take the head, a middle entry and the tail. Indexes shift after each one:
  // once entry 0 is gone, index 1 is the entry with word 2.
  ASSERT_EQ(Method(sym::game::InputRemoveAt.address, 0), 1u);
  ASSERT_EQ(Method(sym::game::InputRemoveAt.address, 1), 1u);
  EXPECT_EQ(List(), (std::vector<Press>{{1, 10}, {3, 30}}));
  ASSERT_EQ(Method(sym::game::InputRemoveAt.address, 1), 1u);
  EXPECT_EQ(List(), (std::vector<Press>{{1, 10}}));
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(Method(sym::game::InputClearList.address), 1u);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(u32{S().first()}, 0u);
  EXPECT_EQ(Method(sym::game::InputClearList.address), 0u) << "already empty";
  // Unlike the clear, the reset reports 1 on an empty list.
  EXPECT_EQ(Method(sym::game::InputReset.address), 1u);

  // A list longer than the bound, planted: entries 0 to 10001.
  constexpr u32 kLong = 10002;
  const u32 block = Allocate(16 * kLong);
  for (u32 i = 0; i < kLong; ++i) {
    const u32 e = block + 16 * i;
    env().Store<u32>(e, i);
    env().Store<u32>(e + 8, i == 0 ? 0 : e - 16);
    env().Store<u32>(e + 12, i + 1 == kLong ? 0 : e + 16);
  }
  S().first() = block;
  S().count() = kLong;
  EXPECT_EQ(Method(sym::game::InputEntryAt.address, 10000), block + 16 * 10000);
  EXPECT_EQ(Method(sym::game::InputEntryAt.address, 10001), 0u);
  EXPECT_EQ(Method(sym::game::InputRemoveAt.address, 10001), 0u);
  // These entries share a single block and were not allocated one by one, so they are unlinked by
  // hand instead of being cleared.
  S().first() = 0;
  S().count() = 0;

  // A refused allocation links nothing.
  refuse_after = 0;
  EXPECT_EQ(Append(9, 9), 0u);
  EXPECT_TRUE(List().empty());
}

TEST_F(InputSource, ASavedDemoReadsBackEqual) {
  DemoFiles();
  S().mode() = PadManager::kRecord;
  Append(0x1000, 120);
  Append(0x30, 0);
  Append(0x8, 4000);
  // Set so that the save can be seen to clear the hold as well as the mode.
  S().hold() = 1;
  ASSERT_EQ(Method(sym::game::InputSaveDemo.address, Name("a.dem")), 1u);
  EXPECT_EQ(s32{S().mode()}, PadManager::kLive);
  EXPECT_EQ(s32{S().hold()}, 0);
  EXPECT_TRUE(normalised.empty()) << "the save's path is not normalised";
  // The chunk's data is the count followed by a word and a time per entry, without the links: 1 +
  // 3 * 2 = 7 words, or 28 bytes.
  const std::vector<u8> expected = qv::testing::ChunkBytes()
                                       .Open(kDemoChunkType)
                                       .Words({3, 0x1000, 120, 0x30, 0, 0x8, 4000})
                                       .Close()
                                       .bytes();
  EXPECT_EQ(files.Bytes(kDemoFolder + "a.dem"), expected);
  EXPECT_EQ(files.OpenHandles(), 0u);
  EXPECT_EQ(Method(sym::game::InputSaveDemo.address, Name("b.dem")), 0u) << "not recording";

  Append(0x77, 1);  // replaced by the load
  ASSERT_EQ(Method(sym::game::InputLoadDemo.address, Name("a.dem")), 1u);
  EXPECT_EQ(List(), (std::vector<Press>{{0x1000, 120}, {0x30, 0}, {0x8, 4000}}));
  EXPECT_EQ(normalised, (std::vector<std::string>{kDemoFolder + "a.dem"}));
  EXPECT_EQ(released.size(), 1u);
  EXPECT_EQ(files.OpenHandles(), 0u);
  // Four entries were live before the load, the three saved ones and 0x77. Three remain only if
  // those four were freed.
  EXPECT_EQ(entries.size(), 3u) << "the old list freed";

  // A file that does not open leaves the list; its normalised path is released all the same.
  files.RefuseOpen(kDemoFolder + "gone.dem");
  EXPECT_EQ(Method(sym::game::InputLoadDemo.address, Name("gone.dem")), 0u);
  EXPECT_EQ(List().size(), 3u);
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(blocks.at(released.back()), kDemoFolder + "gone.dem");
  EXPECT_EQ(released.size(), normalised.size()) << "every normalised path released";
  EXPECT_EQ(Method(sym::game::InputLoadDemo.address, 0), 0u);

  // A file without the chunk, or with an empty one, leaves the list empty.
  for (const auto& [name, bytes] :
       {std::pair{"other.dem", qv::testing::ChunkBytes().Open(7).Word(1).Close().bytes()},
        std::pair{"empty.dem", qv::testing::ChunkBytes().Open(kDemoChunkType).Close().bytes()}}) {
    // Gives the load something to clear. Once the file has opened, the old list is lost even
    // though the load then fails, unlike a file that does not open.
    Append(0x77, 1);
    files.Put(kDemoFolder + name, bytes);
    EXPECT_EQ(Method(sym::game::InputLoadDemo.address, Name(name)), 0u) << name;
    EXPECT_TRUE(List().empty()) << name;
    EXPECT_EQ(files.OpenHandles(), 0u) << name;
  }
}

TEST_F(InputSource, InputReadDemoTrustsTheCountOnlyAsFarAsTheChunk) {
  DemoFiles();
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    s32 refuse_after;
    u32 result;
    std::vector<Press> list;
  };
  using qv::testing::ChunkBytes;
  // The first chunk has 20 bytes, 4 of count and two entries of 8, so the 99 behind it must not be
  // read. The second is cut 12 bytes into its entries: one whole entry and half of the next, which
  // is dropped. Two bytes cannot hold a count, so the third gives no entries. In the fourth the
  // second allocation fails and the third entry is not added either. The result is 1 throughout,
  // so only the list shows how much was read.
  const Case cases[] = {
      {"a count past the chunk",
       ChunkBytes().Open(kDemoChunkType).Words({1000, 1, 10, 2, 20}).Close().Word(99).bytes(),
       -1,
       1,
       {{1, 10}, {2, 20}}},
      {"a chunk past the file's end",
       ChunkBytes()
           .Open(kDemoChunkType)
           .Words({3, 1, 10, 2, 20, 3, 30})
           .Close()
           .Truncate(12 + 4 + 12)
           .bytes(),
       -1,
       1,
       {{1, 10}}},
      {"a chunk below 4 bytes",
       ChunkBytes().Open(kDemoChunkType).Bytes(std::vector<u8>{5, 0}).Close().bytes(),
       -1,
       1,
       {}},
      {"a refused allocation ends the reading",
       ChunkBytes().Open(kDemoChunkType).Words({3, 1, 10, 2, 20, 3, 30}).Close().bytes(),
       1,
       1,
       {{1, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files.Put("in.dem", c.bytes);
    const u32 stream = CallCdecl<u32>(sym::game::StreamOpen.address, 2u, 1u, Name("in.dem"));
    ASSERT_NE(stream, 0u);
    // Set after the stream is open, so that opening it cannot use up the budget meant for entries.
    refuse_after = c.refuse_after;
    EXPECT_EQ(Method(sym::game::InputReadDemo.address, stream), c.result);
    EXPECT_EQ(List(), c.list);
    EXPECT_EQ(files.OpenHandles(), 0u) << "closed";
    refuse_after = -1;
    // Empties the list so that the next case sees just its own entries.
    Method(sym::game::InputReset.address);
  }
}

TEST_F(InputSource, AnEmptyListWritesNoDemoAndTheDeleteFreesTheList) {
  DemoFiles();
  files.Put("out.dem", std::string_view{});
  const u32 stream = CallCdecl<u32>(sym::game::StreamOpen.address, 2u, 2u, Name("out.dem"));
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(Method(sym::game::InputWriteDemo.address, stream), 0u);
  EXPECT_EQ(files.OpenHandles(), 0u) << "closed all the same";
  EXPECT_TRUE(files.Bytes("out.dem").empty());
  EXPECT_EQ(Method(sym::game::InputWriteDemo.address, 0), 0u);

  std::vector<u32> deleted;
  // Records the address without freeing it, so the same source can go through the delete twice.
  Fake<void(u32)> free_block(sym::game::CrtOperatorDelete.address,
                             [&](u32 block) { deleted.push_back(block); });
  // Both flag values free the list and return the object. Only flag 1 also passes the object to
  // operator delete, hence the single address at the end.
  for (const u32 flags : {0u, 1u}) {
    Append(1, 1);
    // Cleared so that the check below proves the delete stored the table itself.
    S().vtable() = 0;
    EXPECT_EQ(Method(sym::game::InputSourceDelete.address, flags), source.address);
    EXPECT_EQ(u32{S().vtable()}, kPadManagerVtable);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(u32{S().first()}, 0u);
  }
  EXPECT_EQ(deleted, (std::vector<u32>{source.address}));
}

// Three presses on port 1 recorded over 20 frames of world clock, saved, loaded and played
// back: port 0's presses at the recorded intervals, then live mode with the player's layout.
TEST_F(InputSource, ARecordedDemoPlaysBackAsPort0) {
  DemoFiles();
  Ports({1});
  constexpr u32 kFrameMs = 50;
  // Keyed by frame: at 50 ms a frame the presses fall at 150, 450 and 800, so the stored gaps are
  // 150, 300 and 350.
  const std::map<u32, u16> presses = {{3, 0x0010}, {9, 0x0001}, {16, 0x0008}};
  const std::map<u32, u32> words = {{3, 0x1000}, {9, 0x1}, {16, 0x8}};
  S().mode() = PadManager::kRecord;
  S().last_time() = 0;
  for (u32 frame = 1; frame <= 20; ++frame) {
    const auto p = presses.find(frame);
    Frame(frame * kFrameMs, 1, p == presses.end() ? 0 : p->second);
  }
  ASSERT_EQ(List().size(), 3u);
  ASSERT_EQ(Method(sym::game::InputSaveDemo.address, Name("attract.dem")), 1u);
  // Empties the list, so what is played can only have come from the file.
  Method(sym::game::InputReset.address);
  ASSERT_EQ(Method(sym::game::InputLoadDemo.address, Name("attract.dem")), 1u);
  ASSERT_EQ(Method(sym::game::InputStartPlayback.address), 1u);

  std::map<u32, u32> played;
  // The clock starts again at 50 and the first gap counts from 0, so the entries fall due on
  // frames 3, 9 and 16 once more. The mode turns live within frame 16, after which the loop ends.
  for (u32 frame = 1; frame <= 20 && s32{S().mode()} == PadManager::kPlayback; ++frame) {
    // A live press on port 1 that must not show through while the demo plays.
    Frame(frame * kFrameMs, 1, 0x0020);
    if (S().pressed()[0] != 0) played[frame] = S().pressed()[0];
    EXPECT_EQ(u32{S().pressed()[1]}, 0u);
  }
  EXPECT_EQ(played, words);
  EXPECT_EQ(s32{S().mode()}, PadManager::kLive);
  EXPECT_EQ(layouts, (std::vector<u32>{0, kPlayerLayout}));
}

}  // namespace
}  // namespace qv::game::input_source_test
