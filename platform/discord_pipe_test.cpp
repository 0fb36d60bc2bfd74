/*
 * Tests the pipe against real Unix sockets made in a temporary folder, to which the fixture points
 * XDG_RUNTIME_DIR. Listen plays the desktop client's side, and the tests drive DiscordPipe from
 * the other end. The last test forks a child that listens under another user id. The environment
 * changes are not undone, so each test sets the variables it depends on.
 */
#include "platform/discord_pipe.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qv::platform::discord_pipe_test {
namespace {

namespace fs = std::filesystem;

// Owns a temporary folder with a random number in its name, and deletes it with the sockets inside
// when the test ends.
class Folder {
 public:
  Folder() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("qv-pipe-" + std::to_string(random()));
    fs::create_directory(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Gives a listening descriptor that the caller closes, or -1. Clients can connect before anyone
// calls accept, because the backlog holds them.
int Listen(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte less than the array, so the zeroed address keeps its terminator.
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class DiscordPipeTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", folder_.Path().c_str(), 1); }

  Folder folder_;
};

TEST(DiscordPipeFolder, IsTheRuntimeFolderElseTheTemporaryFolderElseTmp) {
  ::setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
  ::setenv("TMPDIR", "/var/tmp/x", 1);
  EXPECT_EQ(DiscordPipeFolder(), "/run/user/7");
  ::setenv("XDG_RUNTIME_DIR", "", 1);
  EXPECT_EQ(DiscordPipeFolder(), "/var/tmp/x");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(DiscordPipeFolder(), "/var/tmp/x");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(DiscordPipeFolder(), "/tmp");
}

TEST_F(DiscordPipeTest, WritesWholeFramesPeeksWithoutBlockingAndSeesTheEnd) {
  // Nothing listens in the fresh folder yet.
  EXPECT_EQ(DiscordPipe::Open(0), nullptr);
  const int listener = Listen(folder_.Path() / "discord-ipc-2");
  ASSERT_GE(listener, 0);
  EXPECT_EQ(DiscordPipe::Open(1), nullptr);
  std::unique_ptr<DiscordPipe> pipe = DiscordPipe::Open(2);
  ASSERT_NE(pipe, nullptr);
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  // A value the peek cannot leave by accident: 0 afterwards shows that the count was written.
  size_t waiting = 99;
  ASSERT_TRUE(pipe->BytesWaiting(waiting));
  EXPECT_EQ(waiting, 0u);
  ASSERT_TRUE(pipe->Write("frame", 5));
  char got[8] = {};
  ASSERT_EQ(::recv(peer, got, sizeof got, 0), 5);
  EXPECT_EQ(std::string(got, 5), "frame");

  // 4196 bytes: the first peek reports 4096, and the 100 left show up only after those are
  // discarded.
  const std::string reply(DiscordPipe::kPieceSize + 100, 'r');
  ASSERT_EQ(::send(peer, reply.data(), reply.size(), 0), static_cast<ssize_t>(reply.size()));
  ASSERT_TRUE(pipe->BytesWaiting(waiting));
  EXPECT_EQ(waiting, DiscordPipe::kPieceSize);  // a piece at a time
  ASSERT_TRUE(pipe->Discard(waiting));
  ASSERT_TRUE(pipe->BytesWaiting(waiting));
  EXPECT_EQ(waiting, 100u);
  ASSERT_TRUE(pipe->Discard(waiting));
  ASSERT_TRUE(pipe->BytesWaiting(waiting));
  EXPECT_EQ(waiting, 0u);

  ::close(peer);
  EXPECT_FALSE(pipe->BytesWaiting(waiting));  // the end of the stream
  // No SIGPIPE: the write just fails.
  EXPECT_FALSE(pipe->Write("x", 1) && pipe->Write("x", 1));
  ::close(listener);
}

TEST_F(DiscordPipeTest, AFolderNameTooLongForASocketOpensNothing) {
  // 120 characters alone exceed the 108 bytes of sun_path on Linux, so Open gives up before it
  // makes a socket. The folder need not exist.
  const fs::path deep = folder_.Path() / std::string(120, 'd');
  ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  EXPECT_EQ(DiscordPipe::Open(0), nullptr);
}

// A socket in a shared folder may be another user's: it is not the Discord client.
TEST_F(DiscordPipeTest, ASocketOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can listen as another user";
  ::chmod(folder_.Path().c_str(), 0777);
  const fs::path path = folder_.Path() / "discord-ipc-0";
  // Carries one byte from the child once it has tried to listen. Without that wait, Open could run
  // before the socket exists and return null for the wrong reason.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char ok = 0;
    // Dropping to the other user comes before listening, since the peer credentials are those held
    // at the time of listen. The folder was opened to all users so that this one can create the
    // socket.
    if (::setuid(65534) == 0 && Listen(path) >= 0) ok = 1;
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 1);
  // The child is still alive and listening, so the connection itself works and the user check is
  // what refuses it.
  EXPECT_EQ(DiscordPipe::Open(0), nullptr);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);

  // A socket of our own in the same folder opens, so the refusal above came from the user and not
  // from the folder.
  const int mine = Listen(folder_.Path() / "discord-ipc-1");
  EXPECT_NE(DiscordPipe::Open(1), nullptr);
  ::close(mine);
}

}  // namespace
}  // namespace qv::platform::discord_pipe_test
