/*
 * Runs both ends of the saves copy against real folders and loopback sockets. The SendSaves tests
 * cover the file list, the limits and the whole exchange, with a thread that plays player 2 and
 * withholds chosen answers. The ReceiveSaves tests put finished files straight into the session,
 * as if the receive thread had stored them, then look at the session folder, the published paths,
 * the error text and the confirmations sent. Every folder lies under one temporary root that is
 * removed after each test.
 */
#include "netplay/saves_transfer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/settings/reader.h"
#include "base/testing/log_capture.h"
#include "netplay/datagram.h"
#include "netplay/netplay.h"
#include "netplay/session.h"
#include "netplay/testing/loopback.h"
#include "netplay/testing/session_harness.h"
#include "netplay/transfer_files.h"
#include "platform/process.h"

namespace qv::netplay::saves_transfer_test {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  // The parent folders are made here, so a test can name a deep path directly. Binary mode keeps
  // line ends as given, which the size checks rely on.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// A folder of the test's own holding the program folder, its settings file and its saves
// folder, named to the process on the command line.
class TransferFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    root_ = fs::temp_directory_path() /
            ("qv_saves_transfer_" + std::to_string(platform::CurrentProcessId()));
    // An earlier process with the same id may have ended without its cleanup.
    fs::remove_all(root_);
    exe_ = root_ / "program";
    saves_ = root_ / "saves";
    fs::create_directories(exe_);
    fs::create_directories(saves_);
    // The session folder and "DELETE ME" are made beside the program, so this keeps them inside
    // the test's root.
    app::SetExeFolderForTest(exe_);
    app::SetCommandLine(
        {"prog", "--config", (root_ / "own.toml").string(), "--saves", saves_.string()});
    InstallSessionHooks();
  }
  void TearDown() override {
    app::SetExeFolderForTest({});
    fs::remove_all(root_);
  }
  // The list prints the title id as eight hex digits, and the id is 0 in these tests.
  fs::path Title(const char* root) const { return saves_ / root / "00000000"; }
  fs::path root_, exe_, saves_;
};

// Names of the listed files, settings first.
std::vector<std::string> Names(const std::vector<TransferFile>& files) {
  // Keeps the list's order, because the place of the settings is part of what is checked.
  std::vector<std::string> names;
  for (const TransferFile& file : files) names.push_back(file.name);
  return names;
}

using SendSaves = TransferFolders;

TEST_F(SendSaves, TheListHoldsTheSettingsAndTheThreeRootsWithoutLinksOrFolders) {
  WriteText(Title("E/UDATA") / "slot1" / "save.dat", "abc");
  WriteText(Title("E/TDATA") / "t.bin", "");
  WriteText(Title("cache") / "c.bin", std::string(5, 'x'));
  // A save of another title lies beside ours under the same root and must not be listed.
  WriteText(saves_ / "E" / "UDATA" / "12345678" / "other.dat", "not ours");
  fs::create_directories(Title("E/UDATA") / "empty folder");
  // One link leads to a listed file and the other to a folder outside the saves. Following the
  // first would send the file twice, and following the second would send files that aren't saves.
  fs::create_symlink(Title("E/UDATA") / "slot1" / "save.dat", Title("E/UDATA") / "link.dat");
  fs::create_directory_symlink(root_, Title("cache") / "outside");

  std::vector<TransferFile> files = ListTransferFiles();
  std::vector<std::string> names = Names(files);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "settings.toml");
  EXPECT_FALSE(files[0].bytes.empty());  // the document of the settings in memory
  // The order in which a folder is walked is not fixed, so only the names after the settings are
  // sorted.
  std::sort(names.begin() + 1, names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"settings.toml", "saves/E/TDATA/00000000/t.bin",
                                             "saves/E/UDATA/00000000/slot1/save.dat",
                                             "saves/cache/00000000/c.bin"}));
  // An empty result means that no limit is broken.
  EXPECT_FALSE(CheckTransferLimits(files));
  ReadTransferFiles(files);
  for (const TransferFile& file : files) {
    if (file.name == "saves/cache/00000000/c.bin") {
      EXPECT_EQ(file.bytes.size(), 5u);
    }
  }
}

TEST(SendSavesLimits, EachLimitHasItsMessage) {
  // The entries state a size but hold no bytes, so sizes of many megabytes cost no memory; the
  // check goes by the stated size.
  const auto list = [](std::vector<std::pair<std::string, uint64_t>> entries) {
    std::vector<TransferFile> files;
    for (auto& [name, size] : entries) files.push_back({name, {}, size, {}});
    return files;
  };
  const std::string cannot = "A file in your saves folder can't be sent to player 2 (";
  const std::string outside = "): its name or size is outside what online co-op takes.";
  const std::string long_name = "saves/" + std::string(124, 'n');  // 130 bytes
  // A file of exactly the limit passes, and one byte more is refused.
  EXPECT_FALSE(CheckTransferLimits(list({{"settings.toml", 10}, {"saves/a", kMaxFileSize}})));
  EXPECT_EQ(CheckTransferLimits(list({{"settings.toml", 10}, {"saves/a", kMaxFileSize + 1}})),
            cannot + "saves/a" + outside);
  // The size breaks the limit here, and the 130-byte name appears in the message cut to its first
  // 120 bytes.
  EXPECT_EQ(CheckTransferLimits(list({{"settings.toml", 1}, {long_name, 1u << 30}})),
            cannot + long_name.substr(0, 120) + outside);
  EXPECT_EQ(CheckTransferLimits(list({{"settings.toml", 1}, {"saves/../x", 1}})),
            cannot + "saves/../x" + outside);
  EXPECT_EQ(
      CheckTransferLimits(list({{"settings.toml", 1}, {"saves/" + std::string(395, 'n'), 1}})),
      cannot + ("saves/" + std::string(395, 'n')).substr(0, 120) + outside);

  std::vector<std::pair<std::string, uint64_t>> many = {{"settings.toml", 0}};
  // With the settings this makes 4097 files of only 4 MB in all, so it is the count that breaks
  // the limit. Dropping one file brings the list to 4096, which passes.
  for (int i = 0; i < 4096; ++i) many.push_back({"saves/f" + std::to_string(i), 1024});
  EXPECT_EQ(CheckTransferLimits(list(many)),
            std::string("Your saves folder is too big to send to player 2 (4097 files, 4 MB)."));
  many.pop_back();
  EXPECT_FALSE(CheckTransferLimits(list(many)));
  std::vector<std::pair<std::string, uint64_t>> big = {{"settings.toml", 0}};
  // Each file is just within its own limit, but five of 64 MB come to 320 MB, past the 256 MB
  // allowed for the whole.
  for (int i = 0; i < 5; ++i) big.push_back({"saves/b" + std::to_string(i), kMaxFileSize});
  EXPECT_EQ(CheckTransferLimits(list(big)),
            std::string("Your saves folder is too big to send to player 2 (6 files, 320 MB)."));
}

TEST_F(SendSaves, AHugeSparseFileIsRefusedBeforeAnythingIsRead) {
  const fs::path huge = Title("cache") / "huge.bin";
  WriteText(huge, "");
  // The file gets its 8 GiB length without any data being written to it.
  fs::resize_file(huge, uint64_t{8} << 30);
  // Qualified because the bare name means the fixture in this file. No partner is set up: the call
  // has to return before it sends anything.
  EXPECT_FALSE(netplay::SendSaves());
  EXPECT_EQ(EnsureSession().error_text,
            "A file in your saves folder can't be sent to player 2 (saves/cache/00000000/"
            "huge.bin): its name or size is outside what online co-op takes.");
}

TEST_F(SendSaves, AFileThatGrewPastTheLimitIsCaughtOnReading) {
  const fs::path grown = Title("cache") / "grown.bin";
  WriteText(grown, "small");
  std::vector<TransferFile> files = ListTransferFiles();
  ASSERT_FALSE(CheckTransferLimits(files));
  // Grows the file between listing and reading, the gap that the second limit check in SendSaves
  // covers.
  fs::resize_file(grown, uint64_t{kMaxFileSize} + 100);
  ReadTransferFiles(files);
  // The file is 100 bytes over the limit, but reading stops after the first of them.
  EXPECT_EQ(files.back().bytes.size(), kMaxFileSize + 1u);  // read no further than that
  EXPECT_TRUE(CheckTransferLimits(files));
}

TEST_F(SendSaves, AnUnopenableFileIsListedEmpty) {
  const fs::path locked = Title("E/UDATA") / "locked.dat";
  WriteText(locked, "secret");
  fs::permissions(locked, fs::perms::none);
  // An account that may read everything ignores the permissions, and then there is nothing to
  // test.
  if (OpenFile(locked, "rb")) GTEST_SKIP() << "running with rights to read any file";
  std::vector<TransferFile> files = ListTransferFiles();
  // The file keeps its place in the list, after the settings, instead of being left out.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].size, 0u);
  ReadTransferFiles(files);
  EXPECT_TRUE(files[1].bytes.empty());
}

// Player 1 sending to a partner socket that acknowledges every chunk but the first copy
// of chunk 3 of the 5000-byte file, and confirms on the first summary.
struct Partner {
  std::map<std::pair<uint32_t, uint32_t>, std::vector<size_t>> lengths;  // per copy
  // The chunks as they arrived, repeats included, which shows what the first pass held and what
  // came after it.
  std::vector<std::pair<uint32_t, uint32_t>> order;
  std::optional<TransferSummaryDatagram> summary;
};

TEST_F(SendSaves, ChunksAreSentUntilAcknowledgedThenTheSummaryUntilConfirmed) {
  // The sizes sit around the chunk length: exactly one chunk, one byte more, nothing, and several
  // chunks with a short last one.
  WriteText(Title("E/UDATA") / "a" / "exact.dat", std::string(1024, 'e'));
  WriteText(Title("E/UDATA") / "a" / "over.dat", std::string(1025, 'o'));
  WriteText(Title("E/UDATA") / "a" / "zero.dat", "");
  WriteText(Title("E/UDATA") / "b" / "five.dat", std::string(5000, 'f'));
  testing::FakeClock clock;
  testing::HostAndPartner peers;
  ASSERT_TRUE(peers.Start());
  const app::testing::LogCapture log;
  // SendSaves makes a list of its own. This one, taken from the same unchanged folders, tells the
  // test which file each index stands for.
  const std::vector<TransferFile> listed = ListTransferFiles();
  uint32_t five = 0;
  for (uint32_t i = 0; i < listed.size(); ++i) {
    if (listed[i].name.ends_with("five.dat")) five = i;
  }

  Partner partner;
  // SendSaves blocks until it is confirmed, so the partner has to answer from another thread.
  std::thread answer([&] {
    bool dropped = false;
    // A loaded machine may see any chunk again before its acknowledgement arrives: the bound
    // only ends a sender that never stops.
    for (int i = 0; i < 5000; ++i) {
      const Datagram got = testing::Receive(peers.partner_socket);
      // Nothing came in time; returning lets the join below finish instead of hanging.
      if (got.empty()) return;
      if (ReadKind(got) == static_cast<uint8_t>(DatagramKind::kTransferSummary)) {
        partner.summary = ReadTransferSummary(got);
        peers.SendToHost(BuildTransferComplete());
        return;
      }
      const std::optional<FileChunkDatagram> chunk = ReadFileChunk(got);
      if (!chunk) continue;
      const std::pair<uint32_t, uint32_t> key{chunk->file_index, chunk->chunk_index};
      partner.lengths[key].push_back(chunk->data.size());
      partner.order.push_back(key);
      // The copy is already recorded at this point and only its acknowledgement is withheld, so
      // the sender has to send chunk 3 again.
      if (key == std::make_pair(five, 3u) && !dropped) {
        dropped = true;
        continue;
      }
      peers.SendToHost(BuildChunkAck(chunk->file_index, chunk->chunk_index));
    }
  });
  EXPECT_TRUE(netplay::SendSaves());
  // The join comes before the first look at partner, which the thread fills without a lock.
  answer.join();

  ASSERT_TRUE(partner.summary);
  EXPECT_EQ(partner.summary->file_count, 5u);
  EXPECT_EQ(partner.summary->input_delay, 4u);
  for (uint32_t f = 0; f < listed.size(); ++f) {
    const std::string& name = listed[f].name;
    // Takes the length of each chunk's first copy, in chunk order, up to the first index that
    // never came.
    std::vector<size_t> firsts;
    for (uint32_t c = 0; partner.lengths.count({f, c}) != 0; ++c) {
      firsts.push_back(partner.lengths[{f, c}].front());
    }
    // 1025 bytes make chunks of 1024 and 1, 5000 make four of 1024 and one of 904, and an empty
    // file still has one chunk, of length 0, so that the receiver learns its name.
    const std::map<std::string, std::vector<size_t>> expected = {
        {"exact.dat", {1024}},
        {"over.dat", {1024, 1}},
        {"zero.dat", {0}},
        {"five.dat", {1024, 1024, 1024, 1024, 904}}};
    for (const auto& [ending, lengths] : expected) {
      // The settings match none of the endings, as their length depends on the settings document.
      if (name.ends_with(ending)) {
        EXPECT_EQ(firsts, lengths) << name;
      }
    }
  }
  // The first pass sends every chunk once; the dropped acknowledgement brought that chunk
  // again after it, before the summary. Others may come again too when their
  // acknowledgement is slow (the passes are 20 ms apart), so only the first pass is exact.
  const std::pair<uint32_t, uint32_t> dropped{five, 3};
  // The number of different chunks. The check of the first pass holds because they all fit into
  // the 64 that one pass may send.
  const size_t chunks = partner.lengths.size();
  ASSERT_GT(partner.order.size(), chunks);
  // A set drops repeats, so it has as many entries as datagrams taken only if no chunk came twice
  // among them.
  const std::set<std::pair<uint32_t, uint32_t>> first_pass(partner.order.begin(),
                                                           partner.order.begin() + chunks);
  EXPECT_EQ(first_pass.size(), chunks);
  EXPECT_GE(partner.lengths[dropped].size(), 2u);
  EXPECT_NE(std::find(partner.order.begin() + chunks, partner.order.end(), dropped),
            partner.order.end());
  // The list has five files, and the message counts the settings apart from the four saves.
  EXPECT_NE(log.Text().find("netplay: sending player 2 the settings and 4 save files ("),
            std::string::npos);
  EXPECT_NE(log.Text().find("netplay: player 2 has the settings and saves\n"), std::string::npos);
  EXPECT_TRUE(EnsureSession().chunk_counts.empty());
}

TEST_F(SendSaves, TheSummaryIsRepeatedUntilAConfirmationArrives) {
  testing::HostAndPartner peers;
  ASSERT_TRUE(peers.Start());
  // A plain int is enough, because it is read only after the join.
  int summaries = 0;
  std::thread answer([&] {
    // The bound ends the thread if the sender never gets as far as its third summary.
    for (int i = 0; i < 100; ++i) {
      const Datagram got = testing::Receive(peers.partner_socket);
      if (got.empty()) return;
      if (const std::optional<FileChunkDatagram> chunk = ReadFileChunk(got)) {
        // Every chunk is acknowledged at once, since no summary is sent while a chunk is
        // outstanding.
        peers.SendToHost(BuildChunkAck(chunk->file_index, chunk->chunk_index));
      } else if (ReadKind(got) == static_cast<uint8_t>(DatagramKind::kTransferSummary)) {
        // The confirmations of the first two summaries are lost.
        if (++summaries == 3) {
          peers.SendToHost(BuildTransferComplete());
          return;
        }
      }
    }
  });
  EXPECT_TRUE(netplay::SendSaves());
  answer.join();
  EXPECT_EQ(summaries, 3);
}

TEST_F(SendSaves, WithoutSavesOnlyTheSettingsGo) {
  testing::HostAndPartner peers;
  ASSERT_TRUE(peers.Start());
  const app::testing::LogCapture log;
  std::optional<TransferSummaryDatagram> summary;
  std::thread answer([&] {
    for (int i = 0; i < 100; ++i) {
      const Datagram got = testing::Receive(peers.partner_socket);
      if (got.empty()) return;
      if (const std::optional<FileChunkDatagram> chunk = ReadFileChunk(got)) {
        peers.SendToHost(BuildChunkAck(chunk->file_index, chunk->chunk_index));
      } else if (ReadKind(got) == static_cast<uint8_t>(DatagramKind::kTransferSummary)) {
        summary = ReadTransferSummary(got);
        peers.SendToHost(BuildTransferComplete());
        return;
      }
    }
  });
  EXPECT_TRUE(netplay::SendSaves());
  answer.join();
  ASSERT_TRUE(summary);
  // The summary counts the settings as a file while the log line counts only the saves, hence 1
  // here and 0 there.
  EXPECT_EQ(summary->file_count, 1u);
  EXPECT_NE(log.Text().find("netplay: sending player 2 the settings and 0 save files ("),
            std::string::npos);
}

// Player 2 with the files already received from a partner socket on loopback.
class ReceiveSaves : public TransferFolders {
 protected:
  void SetUp() override {
    // The base sets the folders and the command line first, so the session works inside the test's
    // root.
    TransferFolders::SetUp();
    platform::Ipv4Address own;
    s_.socket = testing::BoundSocket(own);
    // The bound address goes straight into the session, so the confirmations arrive at this
    // socket.
    partner_socket_ = testing::BoundSocket(s_.partner_address);
    s_.connected = true;
  }
  // Leaves the session as it is when the last chunk of this file and the summary have come, so
  // ReceiveSaves finds its condition met and doesn't wait.
  void Receive(const std::string& name, const std::string& bytes) {
    ReceivedFile file;
    file.bytes.assign(bytes.begin(), bytes.end());
    file.received.assign(ChunkCount(bytes.size()), true);
    // An empty file is stored without any chunk flag here, which also has to count as complete.
    if (bytes.empty()) file.received.clear();
    s_.received_files[name] = std::move(file);
    s_.summary_received = true;
    // Follows the number of files, so a test may call this as often as it likes.
    s_.expected_file_count = static_cast<uint32_t>(s_.received_files.size());
  }
  int TransferCompletes() {
    // The count ends after 300 ms of silence, and the same wait is what shows that no confirmation
    // was sent at all.
    platform::SetReceiveTimeout(partner_socket_, 300);
    int count = 0;
    for (int i = 0; i < 20; ++i) {
      // A new zeroed buffer for each datagram, so that no byte of the one before can be taken for
      // this one's kind.
      std::vector<uint8_t> bytes(1500);
      platform::Ipv4Address from;
      const int got = platform::ReceiveFrom(partner_socket_, bytes.data(), bytes.size(), from);
      if (got <= 0) break;
      if (ReadKind(bytes) == static_cast<uint8_t>(DatagramKind::kTransferComplete)) ++count;
    }
    return count;
  }
  fs::path Folder() const { return exe_ / "online-session"; }
  // The process's one session, the same object that ReceiveSaves gets from EnsureSession.
  Session& s_ = EnsureSession();
  platform::SocketHandle partner_socket_ = platform::kInvalidSocket;
};

TEST_F(ReceiveSaves, TheFilesGoIntoAFreshSessionFolderThatThePathsThenName) {
  const app::testing::LogCapture log;
  // Both settings have an audio section and only this one has a network section. The merged text
  // has to take both from here and the rest from player 1.
  WriteText(root_ / "own.toml", "# mine\n[audio]\nvolume = 3\n[network]\nport = 9\n");
  WriteText(saves_ / "E" / "UDATA" / "00000000" / "own.dat", "player 2's own");
  Receive("settings.toml", "# theirs\n[graphics]\nw = 1\n[audio]\nvolume = 9\n[game]\nx = 2\n");
  Receive("saves/E/UDATA/00000000/slot/a.dat", std::string(1025, 'a'));
  Receive("saves/cache/00000000/empty.bin", "");
  // Put into the session directly, past the name check of the receive thread, so that the check
  // made while writing is tested by itself.
  Receive("saves/../../escape.dat", "out");
  // Read before the call, to show that the settings path really changes.
  const fs::path settings_before = settings::FilePath();

  netplay::ReceiveSaves();

  EXPECT_EQ(s_.error_text, "");
  // There was no earlier session folder, so nothing had to be moved aside.
  EXPECT_FALSE(fs::exists(exe_ / "DELETE ME"));
  // From the session folder the name climbs one level, into the program folder; the root above is
  // checked too.
  EXPECT_FALSE(fs::exists(exe_ / "escape.dat"));
  EXPECT_FALSE(fs::exists(root_ / "escape.dat"));
  EXPECT_EQ(ReadText(Folder() / "settings.toml"),
            "# theirs\n[graphics]\nw = 1\n[game]\nx = 2\n[audio]\nvolume = 3\n[network]\nport = "
            "9\n");
  EXPECT_EQ(ReadText(Folder() / "saves/E/UDATA/00000000/slot/a.dat"), std::string(1025, 'a'));
  EXPECT_TRUE(fs::is_regular_file(Folder() / "saves/cache/00000000/empty.bin"));
  // Player 2's own settings and saves must be exactly as they were.
  EXPECT_EQ(ReadText(root_ / "own.toml"), "# mine\n[audio]\nvolume = 3\n[network]\nport = 9\n");
  EXPECT_EQ(ReadText(saves_ / "E/UDATA/00000000/own.dat"), "player 2's own");
  EXPECT_TRUE(s_.transfer_done);
  EXPECT_TRUE(s_.session_folder_active);
  EXPECT_TRUE(s_.received_files.empty());
  EXPECT_EQ(settings::FilePath(), Folder() / "settings.toml");
  EXPECT_EQ(app::SavesFolder(), Folder() / "saves");
  EXPECT_NE(settings_before, settings::FilePath());
  EXPECT_EQ(TransferCompletes(), 5);
  // Four files were received but three are counted: the one with the escaping name was skipped
  // without an error.
  EXPECT_NE(log.Text().find("netplay: playing with player 1's settings and saves (3 files, in " +
                            Folder().string() + ")\n"),
            std::string::npos)
      << log.Text();
}

TEST_F(ReceiveSaves, SessionFolderOfTheLastSessionIsMovedAside) {
  WriteText(Folder() / "saves" / "old.dat", "old");
  Receive("settings.toml", "[game]\n");
  netplay::ReceiveSaves();
  EXPECT_EQ(s_.error_text, "");
  std::vector<std::string> moved;
  for (const auto& entry : fs::directory_iterator(exe_ / "DELETE ME")) {
    moved.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].rfind("online-session-", 0), 0u);
  // A time since 1970 has 10 digits in seconds and 13 in milliseconds, but 17 in units of 100 ns,
  // so more than 15 digits rules out the coarser units.
  EXPECT_GT(moved[0].size(), std::string("online-session-").size() + 15);  // 100-ns units
  EXPECT_EQ(ReadText(exe_ / "DELETE ME" / moved[0] / "saves" / "old.dat"), "old");
  EXPECT_FALSE(fs::exists(Folder() / "saves" / "old.dat"));
  EXPECT_TRUE(fs::exists(Folder() / "settings.toml"));
}

TEST_F(ReceiveSaves, SessionFolderThatCannotBeMovedStopsBeforeAnythingIsWritten) {
  WriteText(Folder() / "saves" / "old.dat", "old");
  // A plain file in the place of the holding folder makes the move fail on every platform.
  WriteText(exe_ / "DELETE ME", "a plain file");
  Receive("settings.toml", "[game]\n");
  netplay::ReceiveSaves();
  EXPECT_EQ(s_.error_text, "Last session's copy (" + Folder().string() +
                               ") couldn't be moved aside: a program may have a file in it "
                               "open. Close it (or move that folder yourself) and try again.");
  EXPECT_FALSE(fs::exists(Folder() / "settings.toml"));
  // The files were taken out of the session before the folder was tried, so they are gone after
  // this failure too.
  EXPECT_TRUE(s_.received_files.empty());
  EXPECT_FALSE(s_.session_folder_active);
  EXPECT_TRUE(netplay::SessionSettingsPath().empty());
  EXPECT_EQ(TransferCompletes(), 0);
}

TEST_F(ReceiveSaves, SessionFolderWriteFailureKeepsTheFirstTextAndWritesTheRest) {
  // The map hands the files over sorted by name, so "a" is written as a file first. "a/b" then
  // needs a folder of that name and fails, and "c" comes after the failure.
  Receive("saves/E/UDATA/00000000/a", "a file");
  Receive("saves/E/UDATA/00000000/a/b", "under a file");
  Receive("saves/E/UDATA/00000000/c", "still written");
  netplay::ReceiveSaves();
  EXPECT_EQ(s_.error_text, "Can't write player 1's settings and saves into " + Folder().string() +
                               " (the game's folder must be one you can write to, not Program "
                               "Files). Move Veskara to another folder and try again.");
  EXPECT_EQ(ReadText(Folder() / "saves/E/UDATA/00000000/a"), "a file");
  EXPECT_EQ(ReadText(Folder() / "saves/E/UDATA/00000000/c"), "still written");
  // Two of the three files are on disk, yet the folder is not put to use and nothing is confirmed
  // to player 1.
  EXPECT_FALSE(s_.session_folder_active);
  EXPECT_EQ(TransferCompletes(), 0);
}

}  // namespace
}  // namespace qv::netplay::saves_transfer_test
