#pragma once
// The fixture of the audio layer's top: every audio command the posting routines hand the
// dispatcher, and every call of the routines below the top, recorded in one log in order;
// the image's music-mode table planted, a world clock, a listener position and a player
// object; the camera frame's heading and the C runtime's rand scripted.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/audio/testing/stream_fakes.h"
#include "game/records/actor_record.h"
#include "game/testing/game_fixture.h"

namespace qv::game::testing {

class AudioTopFixture : public GameFixture {
 protected:
  void SetUp() override;

  // The log's entry of a command: "cmd" with the command and its words.
  static StreamCall Cmd(u32 command, std::vector<u32> words);
  // The commands of the log alone, as entries.
  std::vector<StreamCall> Commands() const;
  // The names of the log's calls in order, commands as "cmd <n>".
  std::vector<std::string> Names() const;

  void SetPlayer(f32 x, f32 y, f32 z);
  void SetListener(f32 x, f32 y, f32 z);
  void SetClock(u32 time);

  std::vector<StreamCall> log;
  // What a command answers (0 when not set).
  std::function<u32(u32 command, const std::vector<u32>& words)> answer;
  // The float the camera frame holds at +24.
  f32 heading = 0;
  std::deque<u32> rolls;
  u32 player = 0;
  u32 listener = 0;

 private:
  template <class... A>
  void Logged(u32 entry, const char* name);
};

}  // namespace qv::game::testing
