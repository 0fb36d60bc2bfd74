#pragma once
// The copy of player 1's settings and saves that player 2 plays the session from: player
// 1 collects and sends them in acknowledged chunks, player 2 writes them into a session
// folder of its own beside the program and points the settings file and the saves folder
// there, so its own are never written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::netplay {

struct TransferFile {
  std::string name;            // "settings.toml", or "saves/" and the path under the saves folder
  std::filesystem::path path;  // where a save file is read from; empty for the settings
  uint64_t size = 0;
  std::vector<uint8_t> bytes;
};

// The settings document and the save files found under the saves folder's three roots
// of this title, with their sizes; the save files are not read yet.
std::vector<TransferFile> ListTransferFiles();
// The message for the player when an entry or the whole list breaks a limit, by the
// sizes the entries give.
std::optional<std::string> CheckTransferLimits(const std::vector<TransferFile>& files);
// Reads each save file, no further than one byte past the file limit (a file that cannot
// be opened stays empty), and sets its size to what was read.
void ReadTransferFiles(std::vector<TransferFile>& files);

// Player 1: true once player 2 confirmed; false with the session's error text set when
// the files break a limit (nothing was sent then).
bool SendSaves();
// Player 2: the files written into the session folder and confirmed; on failure the
// session's error text says why.
void ReceiveSaves();
// A copy of the session's error text.
std::string ErrorText();

// "online-session" beside the program.
std::filesystem::path SessionFolder();

}  // namespace qv::netplay
