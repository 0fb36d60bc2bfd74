// The presence client against a fake Discord client of the test's own: a listening socket
// in a temporary folder named by XDG_RUNTIME_DIR, so a real client's socket is never
// reached. The worker's clocks and sleeps are the test's: each 2-s sleep is one pass the
// test lets run.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/game/game_info.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "boot/testing/temp_folder.h"
#include "extras/discord.h"
#include "extras/testing/store_folder.h"
#include "platform/process.h"

namespace qv::discord::discord_client_env_test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Also spelled out as digits in the payload that Status builds; the two must stay equal.
constexpr int64_t kStartTime = 1714580000;

// The worker parks in each 2-s sleep until the test grants the pass after it.
struct Passes {
  // Guards the clock and both counters, which the worker and the test thread share.
  std::mutex mutex;
  std::condition_variable changed;
  int64_t now = 5'000'000'000'000;
  int64_t entered = 0;  // 2-s sleeps begun
  int64_t granted = 0;  // 2-s sleeps allowed to end
};
Passes& GetPasses() {
  static auto* passes = new Passes;  // the worker never ends
  return *passes;
}

int64_t FakeSteady() {
  Passes& p = GetPasses();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.now;
}

int64_t FakeUtc() {
  return kStartTime;
}

// Moves the fake clock on by the full length before anything else, so time passes only through
// sleeps. The 300-ms wait after a handshake returns at once and is not counted; a 2000-ms sleep
// takes the next number and blocks until that many are granted.
void FakeSleep(uint32_t milliseconds) {
  Passes& p = GetPasses();
  std::unique_lock<std::mutex> lock(p.mutex);
  p.now += static_cast<int64_t>(milliseconds) * 1'000'000;
  if (milliseconds != 2000) return;
  const int64_t mine = ++p.entered;
  p.changed.notify_all();
  p.changed.wait(lock, [&] { return p.granted >= mine; });
}

constexpr WorkerClock kFakeClock{&FakeSteady, &FakeUtc, &FakeSleep};

// Lets `count` passes run and waits until the worker sleeps before the next one.
void RunPasses(int count) {
  // With the worker parked in sleep 1 and nothing granted, RunPasses(1) grants 1 and waits for
  // sleep 2 to begin; RunPasses(9) after it grants 10 in all and waits for sleep 11. On return the
  // worker is parked again, so the test can look at results and change settings between passes.
  Passes& p = GetPasses();
  std::unique_lock<std::mutex> lock(p.mutex);
  p.granted += count;
  p.changed.notify_all();
  ASSERT_TRUE(p.changed.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return p.entered == p.granted + 1; }));
}

// The counters are not put back between tests, so this expects the first worker of the process.
void WaitForFirstSleep() {
  Passes& p = GetPasses();
  std::unique_lock<std::mutex> lock(p.mutex);
  ASSERT_TRUE(p.changed.wait_for(lock, std::chrono::seconds(30), [&] { return p.entered == 1; }));
}

// Written by the test and read on the worker's thread through the two callbacks below, hence the
// lock.
struct Texts {
  std::mutex mutex;
  std::string details;
  std::string state;
};
Texts& GetTexts() {
  static auto* texts = new Texts;
  return *texts;
}
void SetTexts(std::string details, std::string state) {
  std::lock_guard<std::mutex> lock(GetTexts().mutex);
  GetTexts().details = std::move(details);
  GetTexts().state = std::move(state);
}
void Details(std::string* text) {
  std::lock_guard<std::mutex> lock(GetTexts().mutex);
  *text = GetTexts().details;
}
void State(std::string* text) {
  std::lock_guard<std::mutex> lock(GetTexts().mutex);
  *text = GetTexts().state;
}

// A Discord client's socket: accepts the worker's connections, reads what it sent and
// answers or hangs up, all without blocking.
class FakeDiscord {
 public:
  // Listening is enough for the worker to connect and send: its bytes wait in the socket until the
  // test calls Accept and Received. A test can therefore run a pass first and look afterwards.
  FakeDiscord(const fs::path& folder, int number)
      : path_(folder / ("discord-ipc-" + std::to_string(number))) {
    listener_ = Bound(path_);
    ::listen(listener_, 4);
  }
  // Removing the socket file makes later attempts find nothing at this number.
  ~FakeDiscord() {
    Hangup();
    ::close(listener_);
    ::unlink(path_.c_str());
  }

  // A socket file that nothing listens on.
  static void Stale(const fs::path& path) { ::close(Bound(path)); }

  // Takes a waiting connection; false when none waits.
  bool Accept() {
    // On Linux an accepted socket does not take over the listener's non-blocking mode, so it is
    // asked for again; otherwise Received would hang once the bytes ran out.
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
    if (fd < 0) return false;
    // One connection is kept at a time; a new one closes the old.
    Hangup();
    connection_ = fd;
    return true;
  }
  // Returns what arrived since the last call. The loop ends both when nothing more waits (-1) and
  // when the peer has closed (0).
  std::string Received() {
    std::string bytes;
    char piece[65536];
    for (ssize_t n; (n = ::recv(connection_, piece, sizeof piece, 0)) > 0;) bytes.append(piece, n);
    return bytes;
  }
  // recv gives 0 only when the peer has closed and everything it sent was read, so waiting bytes
  // must be taken with Received first. On an open, quiet connection it gives -1.
  bool PeerClosed() {
    char byte;
    return ::recv(connection_, &byte, 1, 0) == 0;
  }
  void Reply(const std::string& bytes) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error here; without it SIGPIPE would end
    // the test program.
    ASSERT_EQ(::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  void Hangup() {
    if (connection_ >= 0) ::close(connection_);
    connection_ = -1;
  }

 private:
  static int Bound(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // copy adds no terminator; the zeroed address and the one byte held back leave the name ended
    // by a zero.
    name.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << name;
    return fd;
  }

  fs::path path_;
  int listener_ = -1;
  int connection_ = -1;
};

// Opcode and length as four bytes each, lowest byte first: opcode 1 with 300 bytes gives 01 00 00
// 00 2C 01 00 00.
std::string Header(uint32_t opcode, size_t length) {
  std::string header(8, '\0');
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<char>(opcode >> (8 * i));
    header[4 + i] = static_cast<char>(length >> (8 * i));
  }
  return header;
}

// The expected frames are spelled out here and not made with the client's own frame functions, so
// a change in the bytes sent fails the tests.
std::string Handshake(const std::string& id) {
  const std::string payload = R"({"v":1,"client_id":")" + id + R"("})";
  return Header(0, payload.size()) + payload;
}

// The texts go in as they are, so a caller passes them already escaped for JSON. An empty state
// leaves its field out.
std::string Status(const std::string& details, const std::string& state, int nonce) {
  std::string payload = R"({"cmd":"SET_ACTIVITY","args":{"pid":)" +
                        std::to_string(platform::CurrentProcessId()) +
                        R"(,"activity":{"details":")" + details + "\"";
  if (!state.empty()) payload += R"(,"state":")" + state + "\"";
  payload += R"(,"timestamps":{"start":1714580000}}},"nonce":")" + std::to_string(nonce) + "\"}";
  return Header(1, payload.size()) + payload;
}

// A status command without an activity, which removes the one shown.
std::string Clear(int nonce) {
  const std::string payload = R"({"cmd":"SET_ACTIVITY","args":{"pid":)" +
                              std::to_string(platform::CurrentProcessId()) + R"(},"nonce":")" +
                              std::to_string(nonce) + "\"}";
  return Header(1, payload.size()) + payload;
}

using achievements::testing::ThreadCount;

const char* const kNotRunning = "discord: Discord isn't running, trying again now and then";

class DiscordClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", folder_.Path().c_str(), 1);
    // Comes before the switch is set, as resetting afterwards would undo it.
    settings::ResetForTest();
    settings::Get().discord_enabled = true;
    GameInfoForStartUp().discord_app_id = "123";
    // Must precede Start, since the worker copies its clock when it begins.
    SetWorkerClockForTest(&kFakeClock);
  }
  // A worker that was started is parked in a sleep by now and gets no further grant, so it does
  // not call the callbacks while they are taken away.
  void TearDown() override {
    GameInfoForStartUp().discord_app_id.clear();
    GameInfoForStartUp().presence_details = nullptr;
    GameInfoForStartUp().presence_state = nullptr;
  }

  // Returns with the worker in its first sleep, before any attempt to connect.
  void StartWorker() {
    Start();
    WaitForFirstSleep();
  }

  boot::fixtures::TempFolder folder_;
  app::testing::LogCapture log_{1};
};

TEST_F(DiscordClient, ConnectsToADiscordStartedLaterAtTheNextAttempt) {
  StartWorker();
  RunPasses(1);  // the first attempt, at once
  EXPECT_TRUE(log_.Has(kNotRunning));
  FakeDiscord discord(folder_.Path(), 0);
  // The first attempt came 2 s into the worker's run, so the next is due at 22 s. Nine more passes
  // bring the clock to 20 s and the tenth to 22 s. The failed attempt sent no handshake, so no 300
  // ms are added.
  RunPasses(9);
  EXPECT_FALSE(discord.Accept());  // 18 s since the first attempt
  RunPasses(1);
  ASSERT_TRUE(discord.Accept());
  EXPECT_EQ(discord.Received(), Handshake("123") + Status("In the menus", "", 1));
  EXPECT_TRUE(log_.Has("discord: connected"));
  EXPECT_TRUE(log_.Has("discord: status \"In the menus\""));
}

TEST_F(DiscordClient, AnUnchangedStatusIsSentOncePerConnectionAndAgainAfterReconnecting) {
  FakeDiscord discord(folder_.Path(), 0);
  StartWorker();
  RunPasses(1);
  ASSERT_TRUE(discord.Accept());
  EXPECT_EQ(discord.Received(), Handshake("123") + Status("In the menus", "", 1));
  // Replies of any size are drained and never answered.
  discord.Reply(std::string(3 * 4096 + 17, 'r'));
  // The status stays the same over these passes, so they only drain the 12305 bytes of the reply.
  RunPasses(5);
  EXPECT_EQ(discord.Received(), "");
  EXPECT_FALSE(discord.PeerClosed());

  discord.Hangup();
  // With nothing to send, the hang-up shows in this pass's Drain.
  RunPasses(1);
  EXPECT_EQ(log_.Count("discord: connection closed"), 1u);
  // The handshake wait adds 0.3 s here: the connecting attempt ran at 2 s, these passes end at
  // 20.3 s, and the one after them at 22.3 s is the first past 22 s.
  RunPasses(3);
  EXPECT_FALSE(discord.Accept());
  RunPasses(1);  // 20 s after the attempt that connected
  ASSERT_TRUE(discord.Accept());
  // The time played still counts from the start; the nonce goes on.
  EXPECT_EQ(discord.Received(), Handshake("123") + Status("In the menus", "", 2));
  EXPECT_EQ(log_.Count("discord: connected"), 2u);
  EXPECT_FALSE(log_.Has(kNotRunning));
}

TEST_F(DiscordClient, FindsThePipeAfterThoseThatDoNotOpen) {
  // Their socket files exist but refuse connections, so the worker goes on to number 3 within the
  // same pass.
  for (int n = 0; n < 3; ++n)
    FakeDiscord::Stale(folder_.Path() / ("discord-ipc-" + std::to_string(n)));
  FakeDiscord discord(folder_.Path(), 3);
  StartWorker();
  RunPasses(1);
  ASSERT_TRUE(discord.Accept());
  EXPECT_EQ(discord.Received(), Handshake("123") + Status("In the menus", "", 1));
}

TEST_F(DiscordClient, SwitchedOffItClearsAndClosesAndSwitchedOnItReconnects) {
  FakeDiscord discord(folder_.Path(), 0);
  StartWorker();
  RunPasses(1);
  ASSERT_TRUE(discord.Accept());
  discord.Received();
  settings::Get().discord_enabled = false;
  RunPasses(1);
  // Nonce 1 went to the status, so the clearing carries 2 and the status after the reconnection 3.
  EXPECT_EQ(discord.Received(), Clear(2));
  EXPECT_TRUE(discord.PeerClosed());
  RunPasses(3);
  EXPECT_FALSE(discord.Accept());

  settings::Get().discord_enabled = true;
  // Switching back on does not bring the next attempt forward: it is still due at 22 s, and these
  // passes end at 20.3 s.
  RunPasses(5);
  EXPECT_FALSE(discord.Accept());
  RunPasses(1);  // 20 s after the attempt that connected
  ASSERT_TRUE(discord.Accept());
  EXPECT_EQ(discord.Received(), Handshake("123") + Status("In the menus", "", 3));
  // Closing because of the switch is not logged as a lost connection.
  EXPECT_FALSE(log_.Has("discord: connection closed"));
}

TEST_F(DiscordClient, TheLineShowsTheStateWhenThereIsOneAndStopsAfterTwentyStatuses) {
  GameInfoForStartUp().presence_details = &Details;
  GameInfoForStartUp().presence_state = &State;
  SetTexts("Exploring", "");
  FakeDiscord discord(folder_.Path(), 0);
  StartWorker();
  RunPasses(1);
  ASSERT_TRUE(discord.Accept());
  EXPECT_EQ(discord.Received(), Handshake("123") + Status("Exploring", "", 1));
  SetTexts("Exploring", "Level \"2\"");
  RunPasses(1);
  // The quotes are escaped in the frame but stand as they are in the log line.
  EXPECT_EQ(discord.Received(), Status("Exploring", R"(Level \"2\")", 2));
  EXPECT_TRUE(log_.Has("discord: status \"Exploring\"\n"));
  EXPECT_TRUE(log_.Has("discord: status \"Exploring\" / Level \"2\"\n"));
  SetTexts("", "Level 3");  // empty details read as the menus
  RunPasses(1);
  EXPECT_EQ(discord.Received(), Status("In the menus", "Level 3", 3));

  // Three statuses went out above, so i is both the nonce and the running count. All 21 are sent,
  // but the log budget of 20 lines is used up at "Step 20".
  for (int i = 4; i <= 21; ++i) {
    SetTexts("Step " + std::to_string(i), "");
    RunPasses(1);
    EXPECT_EQ(discord.Received(), Status("Step " + std::to_string(i), "", i));
  }
  EXPECT_EQ(log_.Count("discord: status "), 20u);
  EXPECT_TRUE(log_.Has("discord: status \"Step 20\""));
  EXPECT_FALSE(log_.Has("discord: status \"Step 21\""));
}

TEST_F(DiscordClient, TheSettingsApplicationIdReplacesTheGamesInTheHandshake) {
  settings::Get().discord_app_id = "987654321";
  FakeDiscord discord(folder_.Path(), 0);
  StartWorker();
  RunPasses(1);
  ASSERT_TRUE(discord.Accept());
  EXPECT_EQ(discord.Received(), Handshake("987654321") + Status("In the menus", "", 1));
}

TEST_F(DiscordClient, SaysDiscordIsNotRunningOnceARun) {
  StartWorker();
  // Covers two failed attempts, at 2 s and 22 s.
  RunPasses(11);
  EXPECT_EQ(log_.Count(kNotRunning), 1u);
  {
    FakeDiscord discord(folder_.Path(), 0);
    // Brings the clock to 42 s, when the third attempt is due and finds the socket.
    RunPasses(10);
    ASSERT_TRUE(discord.Accept());
    discord.Hangup();
    RunPasses(1);
    EXPECT_EQ(log_.Count("discord: connection closed"), 1u);
  }
  // The socket is gone again and two more attempts fail in this time. The line stays at one
  // because a connection in between does not make the worker log it anew.
  RunPasses(20);
  EXPECT_EQ(log_.Count(kNotRunning), 1u);
}

TEST_F(DiscordClient, WithoutAnApplicationIdNoThreadStarts) {
  GameInfoForStartUp().discord_app_id.clear();
  // Start returns before it makes a thread, so the count can be compared at once, without waiting.
  const size_t threads = ThreadCount();
  Start();
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_EQ(log_.Count("discord: no application id for this game, status off"), 1u);
}

TEST_F(DiscordClient, SwitchedOffAtStartNothingStarts) {
  settings::Get().discord_enabled = false;
  const size_t threads = ThreadCount();
  Start();
  EXPECT_EQ(ThreadCount(), threads);
  // The switch is looked at before the application id, so not even the line about a missing id
  // could appear.
  EXPECT_EQ(log_.Text().find("discord:"), std::string::npos);
}

}  // namespace
}  // namespace qv::discord::discord_client_env_test
