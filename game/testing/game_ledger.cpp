#include "game/testing/game_ledger.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "symbols/game/frontend.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr LedgerSource kInferred = LedgerSource::kInferred;
constexpr LedgerSource kOurs = LedgerSource::kOurs;

// The cases of the dispatcher's pre-handler table in the order the routine lists them.
enum GameCase : uint8_t {
  kOnInitialise,
  kOnStart,
  kOnCameraSize,
  kOnShutdown,
  kOnAttachPlugins,
  kOnFrame,
  kHandled,
  kGameNotHandled,
};
// The cases of the platform table in the order the routine lists them.
enum PlatformCase : uint8_t {
  kAppStateInit,
  kStartEngine,
  kStopEngine,
  kRegisterImageFormats,
  kPickVideoMode,
  kHandleModeOption,
  kAcceptEvent,
  kForwardAsEvent2,
  kCallEmptyHook,
  kPlatformNotHandled,
};

// Each event code that main and the engine start send reaches the handler its name and
// step describe: 16 initialise, 13 start, 0 camera size, 18 a frame, 17 shutdown, 4 the
// plug-in attach; 14 (stop) is handled by the shutdown that follows it.
Bytes GameEventSelect() {
  Bytes b(19, kGameNotHandled);
  b[0] = kOnCameraSize;
  b[4] = kOnAttachPlugins;
  b[13] = kOnStart;
  b[14] = kHandled;
  b[16] = kOnInitialise;
  b[17] = kOnShutdown;
  b[18] = kOnFrame;
  return b;
}

// By code - 1: 9, the engine ready, is accepted; 15, sent once the device is open and its
// answer needed, is the later mode pick that may overwrite the size (it always answers 1);
// 10, once the engine has started and its modules (the image module among them) are open,
// registers the image formats before anything reads a picture. 3's answer is not used.
Bytes PlatformEventSelect() {
  Bytes b(28, kPlatformNotHandled);
  b[9 - 1] = kAcceptEvent;
  b[10 - 1] = kRegisterImageFormats;
  b[15 - 1] = kPickVideoMode;
  return b;
}

Bytes SplashVtable() {
  Bytes b(19 * 4, 0);
  const uint32_t start = sym::game::StartSplashScreen.address;
  std::memcpy(b.data(), &start, 4);
  return b;
}

// A text with its terminating zero.
Bytes Text(std::string_view text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

std::vector<LedgerEntry> MakeGameLedger() {
  std::vector<LedgerEntry> l = {
      // The shell's base folder and the pieces its path builders join after it, each carrying
      // its own separators: the disc's root, then a folder a piece.
      {"kBaseFolderText", game::kBaseFolderText, "text[4]", Text("D:\\"), kOurs},
      {"kLevelDataPrefix", game::kLevelDataPrefix, "text[8]", Text("levels\\"), kOurs},
      {"kAltFolderPrefix", game::kAltFolderPrefix, "text[12]", Text("alt\\"), kOurs},
      {"kLevelFolderSuffix", game::kLevelFolderSuffix, "text[12]", Text("\\"), kOurs},
      {"kCommonFolderPrefix", game::kCommonFolderPrefix, "text[16]", Text("common\\"), kOurs},
      // The start's failure messages, which end in the debug print.
      {"kDebugMenuFailedText", game::kDebugMenuFailedText, "text[32]", Text("debug menu failed\n"),
       kOurs},
      {"kFontFailedText", game::kFontFailedText, "text[36]", Text("debug font failed\n"), kOurs},
      {"kEngineStartFailedText", game::kEngineStartFailedText, "text",
       Text("engine start failed\n"), kOurs},

      // The splash screen's class: its start method in slot 0, as its text gives; the
      // other 18 slots are the image's, no text gives their order: 0 here, so that a call
      // through one stops the run naming it.
      {"kSplashScreenVtable", game::kSplashScreenVtable, "code[19]", SplashVtable(), kOurs},
      // The shell's dispatcher.
      {"kGameEventSelect", game::kGameEventSelect, "u8[19]", GameEventSelect(), kInferred},
      {"kPlatformEventSelect", game::kPlatformEventSelect, "u8[28]", PlatformEventSelect(),
       kInferred},
  };
  std::sort(l.begin(), l.end(),
            [](const LedgerEntry& a, const LedgerEntry& b) { return a.address < b.address; });
  return l;
}

}  // namespace

std::span<const LedgerEntry> GameLedger() {
  static const std::vector<LedgerEntry> ledger = MakeGameLedger();
  return ledger;
}

std::span<const LedgerEntry> FullLedger() {
  static const std::vector<LedgerEntry> ledger = [] {
    std::vector<LedgerEntry> l(ImageLedger().begin(), ImageLedger().end());
    l.insert(l.end(), GameLedger().begin(), GameLedger().end());
    std::sort(l.begin(), l.end(),
              [](const LedgerEntry& a, const LedgerEntry& b) { return a.address < b.address; });
    return l;
  }();
  return ledger;
}

const LedgerEntry& FullLedgerAt(uint32_t address) {
  for (const LedgerEntry& e : FullLedger()) {
    if (e.address == address) return e;
  }
  std::abort();
}

std::vector<ImageDatum> FullLedgerData(std::initializer_list<uint32_t> addresses) {
  std::vector<ImageDatum> data;
  for (uint32_t address : addresses) data.push_back({address, FullLedgerAt(address).value});
  return data;
}

size_t FullLedgerEntries(LedgerSource source) {
  return static_cast<size_t>(
      std::count_if(FullLedger().begin(), FullLedger().end(),
                    [&](const LedgerEntry& e) { return e.source == source; }));
}

}  // namespace qv::testing
