#pragma once
// The level record's run against the levels fixture: every member's constructor, set-up,
// load, render and shutdown faked and logged, the world holder's deleting destructor freeing
// its block; the frame's fakes move a scripted clock.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/image_data.h"
#include "game/levels/level_run.h"
#include "game/levels/testing/levels_fixture.h"
#include "symbols/game/levels.h"

namespace qv::game::level_run_testing {

using testing::SceneCall;
using Calls = std::vector<SceneCall>;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kStream = 0x5100;
constexpr u32 kLevelValue = 0x2000;
constexpr u32 kFolder = 0x32FF40;

class LevelRunTest : public testing::LevelsFixture {
 protected:
  void SetUp() override;

  u32 NewRecord() {
    const u32 record = Allocate(WorldRoot::kSize);
    const WorldRoot w = env()[Guest<WorldRoot>{record}];
    for (u32 offset = 0; offset < 64; offset += 4) env().Store<u32>(record + offset, 0);
    w.level_version() = 0x1000;
    return record;
  }
  WorldRoot Record(u32 record) { return env()[Guest<WorldRoot>{record}]; }
  std::vector<u32> Members(u32 record) {
    std::vector<u32> out;
    for (u32 offset = 12; offset <= 52; offset += 4)
      out.push_back(env().Load<u32>(record + offset));
    return out;
  }
  std::string Text(u32 at) {
    std::string out;
    for (char c; (c = static_cast<char>(env().Load<u8>(at))) != 0; ++at) out += c;
    return out;
  }
  // The calls by name, in order, with their words left out.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const SceneCall& c : log) out.push_back(c.name);
    return out;
  }

  // The members' blocks go back to the heap (their shutdowns are fakes).
  void Release(u32 record) {
    CallThiscall(sym::game::LevelReleaseAll.address, record);
    ClearLog();
  }

  static constexpr u32 kFolderText = 0x2C0100;
  u32 create_world_answer = 1;
  u32 loaded_box = 0;
  u32 raise_in = 0;
  // The members' virtual table, its slot 0 a deleting destructor that logs and frees.
  u32 vtable_ = 0;

 private:
  std::shared_ptr<testing::Fake<u32(u32, u32), kThis>> deleter_;
};

class LevelRunFrameTest : public LevelRunTest {
 protected:
  void SetUp() override;

  std::vector<u32> Profile() {
    std::vector<u32> out;
    for (const Guest<u32> word : {kProfileViewGroup, kProfileWorld, kProfileChildList,
                                  kProfileFrameHooks, kProfileLevelObjects, kProfileShadowRender,
                                  kProfileCameraUpdate, kProfilePresent, kProfileShadowUpdate}) {
      out.push_back(env()[word]);
    }
    return out;
  }
  void PlantProfile() {
    for (const Guest<u32> word : {kProfileViewGroup, kProfileWorld, kProfileChildList,
                                  kProfileFrameHooks, kProfileLevelObjects, kProfileShadowRender,
                                  kProfileCameraUpdate, kProfilePresent, kProfileShadowUpdate}) {
      env()[word] = 0xDEAD;
    }
  }

  std::string failing;
};

}  // namespace qv::game::level_run_testing
