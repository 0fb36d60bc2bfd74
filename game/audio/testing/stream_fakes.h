#pragma once
// Fakes of the voice operations, the sweep, the sound library's work routine and the queued
// requests' update for the streams' tests: each call logged with its argument words, voices
// handed out in turn, each voice's cursor and status answered from what the test sets; and
// the planting of the image's case tables the streams and the read request go through; the
// dispatcher of audio commands faked with the commands it is given, and a scripted rand.

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/testing/fake.h"

namespace qv::game::testing {

struct StreamCall {
  std::string name;
  std::vector<u32> words;
  bool operator==(const StreamCall&) const = default;
};
std::ostream& operator<<(std::ostream& out, const StreamCall& call);

// An image case table: `count` labels at `labels` (label k is `base` + 16 k), and at
// `table` entry i naming label cases[i].
void PlantCaseTable(Env& g, u32 table, u32 labels, u32 base, std::initializer_list<u32> cases,
                    u32 count);

class StreamFakes {
 public:
  StreamFakes();

  // The calls of the routine named, in order.
  std::vector<std::vector<u32>> Calls(const std::string& name) const;
  void ClearLog() { log.clear(); }

  std::vector<StreamCall> log;
  // What GetVoicePosition and GetVoiceStatus answer for a voice (0 when not set).
  std::map<u32, u32> position;
  std::map<u32, u32> status;
  // What IsVoiceStopping answers, a call at a time, before answering 0.
  std::vector<u32> stopping;
  u32 next_voice = 0x40;

 private:
  template <class... A>
  void Logged(u32 entry, const char* name);

  qv::testing::FakeSet fakes_;
};

// A command the dispatcher was given: its number and the words the poster filled.
struct PostedCommand {
  u32 command;
  std::vector<u32> words;
  bool operator==(const PostedCommand&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PostedCommand& command);

// The dispatcher at its row: each command recorded (the block's words past those filled
// checked zero), answered by `answer` (0 when not set).
class CommandLog {
 public:
  CommandLog();

  std::vector<PostedCommand> posted;
  std::vector<u32> blocks;
  std::function<u32(u32 command)> answer;

 private:
  qv::testing::FakeSet fakes_;
};

// The C runtime's rand at its entry, answering the scripted values in turn, then 0.
class ScriptedRand {
 public:
  ScriptedRand();

  std::deque<u32> values;
  u32 calls = 0;

 private:
  qv::testing::FakeSet fakes_;
};

}  // namespace qv::game::testing
