#include "game/testing/game_ledger.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/testing/game_ledger_parts.h"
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

constexpr LedgerSource kGiven = LedgerSource::kGiven;

// The storage check's state handlers, at the entries its text lists, in the routine's order.
constexpr uint32_t kStorageHandlers[] = {0xCE911, 0xCE75D, 0xCE2D4, 0xCE0BA, 0xCE22E,
                                         0xCE29E, 0xCE8DE, 0xCE1D1, 0xCE12B, 0xCE0F0,
                                         0xCE0A3, 0xCE388, 0xCE940};
enum StorageHandler : uint8_t {
  kFirstCheck,
  kDevicePrompt,
  kDashboardPrompt,
  kThreeWay,
  kThreeWayConfirm,
  kTwoWayA,
  kTwoWayB,
  kConfirmedHandler,
  kTimedMessage,
  kCloseOnFirst,
  kDoneHandler,
  kReportHandler,
  kNoHandler,
};

// By state 0..100, the handler whose text says what that state waits for: 0 checks again,
// 8 (no usable device) shows the device prompt, which leaves 17 (the prompt with the
// Dashboard); 20, 30 and 40 are the report prompts of two, three and three items, 32 the
// confirmation, 35 its message, 37 the timed message, 5 (no device at all) a two-item
// prompt, 100 done; every other state runs the handler that does nothing.
Bytes StorageStateCases() {
  Bytes b(101, kNoHandler);
  b[0] = kFirstCheck;
  b[5] = kTwoWayB;
  b[8] = kDevicePrompt;
  b[17] = kDashboardPrompt;
  b[20] = kTwoWayA;
  b[30] = kThreeWay;
  b[32] = kConfirmedHandler;
  b[35] = kTimedMessage;
  b[37] = kCloseOnFirst;
  b[40] = kThreeWayConfirm;
  b[100] = kDoneHandler;
  return b;
}

Bytes StorageHandlerWords() {
  Bytes b(sizeof kStorageHandlers);
  std::memcpy(b.data(), kStorageHandlers, b.size());
  return b;
}

std::vector<LedgerEntry> MakeGameLedger() {
  std::vector<LedgerEntry> l = {
      // The shell's base folder and the pieces its path builders join after it, each carrying
      // its own separators: the disc's root, then a folder a piece.
      {"kBaseFolderText", game::kBaseFolderText, "text[4]", Text("D:\\"), kOurs},
      {"kLevelDataPrefix", game::kLevelDataPrefix, "text[8]", Text("levels\\"), kOurs},
      // The prefix a game-relative name is given: the base folder, which the shell's own paths
      // already begin with, so that they stay whole.
      {"kDataFolderPrefix", game::kDataFolderPrefix, "text[4]", Text("D:\\"), kOurs},
      {"kAltFolderPrefix", game::kAltFolderPrefix, "text[12]", Text("alt\\"), kOurs},
      {"kLevelFolderSuffix", game::kLevelFolderSuffix, "text[12]", Text("\\"), kOurs},
      {"kCommonFolderPrefix", game::kCommonFolderPrefix, "text[16]", Text("common\\"), kOurs},
      // The name entry's keys: the default name's letters are keys 16, 20, 8, 11, 11, 1 and
      // 24, which rows of the alphabet from key 0 make the game's own name; the two keys
      // past the characters (42 erase, 43 OK) have none. The confirmation's question after
      // the name.
      {"kNameEntryKeys", game::kNameEntryKeys, "text[42]",
       Text("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.!?' "), kInferred},
      {"kDefaultEntryName", game::kDefaultEntryName, "text[8]", Text("QUILLBY"), kInferred},
      {"kNameConfirmSuffix", game::kNameConfirmSuffix, "text", Text("?"), kOurs},
      {"kStorageStateCases", game::kStorageStateCases, "u8[101]", StorageStateCases(), kInferred},
      {"kStorageStateHandlers", game::kStorageStateHandlers, "code[13]", StorageHandlerWords(),
       kInferred},
      // The debug menu's text page: the line shown when neither file opens, and the two
      // game-relative names tried in turn (the disc holds the first).
      {"kDebugMenuNoFileText", game::kDebugMenuNoFileText, "text[24]", Text("no debug text"),
       kOurs},
      {"kDebugMenuTextFileA", game::kDebugMenuTextFileA, "text[16]", Text("debug.txt"), kOurs},
      {"kDebugMenuTextFileB", game::kDebugMenuTextFileB, "text[12]", Text("readme.txt"), kOurs},
      // The object table's shared texture, read from the common folder, and the shadow
      // caster's blob texture, read from the level's: names the disc holds no picture for, so
      // that both stay without a texture as before, their reads now named.
      {"kSharedTextureName", game::kSharedTextureName, "text[8]", Text("default"), kOurs},
      {"kBlobShadowTextureName", game::kBlobShadowTextureName, "text[8]", Text("shadow"), kOurs},
      // The start's failure messages, which end in the debug print.
      {"kDebugMenuFailedText", game::kDebugMenuFailedText, "text[32]", Text("debug menu failed\n"),
       kOurs},
      {"kFontFailedText", game::kFontFailedText, "text[36]", Text("debug font failed\n"), kOurs},
      {"kEngineStartFailedText", game::kEngineStartFailedText, "text",
       Text("engine start failed\n"), kOurs},

      // The shell's dispatcher.
      {"kGameEventSelect", game::kGameEventSelect, "u8[19]", GameEventSelect(), kInferred},
      {"kPlatformEventSelect", game::kPlatformEventSelect, "u8[28]", PlatformEventSelect(),
       kInferred},
  };
  // The screens' class tables. The controller calls slot 0 to open a screen with the
  // request's parameter, 1 to open it without, 2 and 4 as its two per-frame steps (before and
  // after the request pass and the input), 3 for its input, 6 to release it and 8 to activate
  // it; the front end's draw, once a frame outside the update, is the controller's call of
  // slot 5. A screen's text gives its start method the open slot 0; the others follow from
  // that flow: its input to slot 3, its per-frame method (a state machine stepping after the
  // input) to slot 4, its draw method to slot 5, its release to slot 6.
  constexpr uint32_t kSplash = game::kSplashScreenVtable, kMenu = game::kMainMenuVtable;
  AddScreenTable(l, "kSplashScreenVtable", kSplash, 9,
                 {Slot("kSplashScreenVtable[0] StartSplashScreen", kSplash, 0,
                       sym::game::StartSplashScreen.address, kGiven),
                  Slot("kSplashScreenVtable[4] UpdateSplashScreen", kSplash, 4,
                       sym::game::UpdateSplashScreen.address, kInferred),
                  Slot("kSplashScreenVtable[5] DrawSplashScreen", kSplash, 5,
                       sym::game::DrawSplashScreen.address, kInferred),
                  // "The pictures ... are released by the screen's release method".
                  Slot("kSplashScreenVtable[6] ReleaseSplashImages", kSplash, 6,
                       sym::game::ReleaseSplashImages.address, kInferred)});
  AddScreenTable(l, "kMainMenuVtable", kMenu, 1,
                 {Slot("kMainMenuVtable[0] MainMenuEnter", kMenu, 0,
                       sym::game::MainMenuEnter.address, kInferred),
                  // The entry's first step calls slot 1 without arguments: the set-up that
                  // lays out all the widgets, whose look bytes the entry then clears.
                  Slot("kMainMenuVtable[1] MainMenuBuild", kMenu, 1,
                       sym::game::MainMenuBuild.address, kInferred),
                  Slot("kMainMenuVtable[3] MainMenuInput", kMenu, 3,
                       sym::game::MainMenuInput.address, kInferred),
                  Slot("kMainMenuVtable[4] MainMenuScreen", kMenu, 4,
                       sym::game::MainMenuScreen.address, kInferred),
                  Slot("kMainMenuVtable[5] DrawMainMenuScreen", kMenu, 5,
                       sym::game::DrawMainMenuScreen.address, kInferred)});
  AddAudioEntries(l);
  AddFrontEndEntries(l);
  AddLevelEntries(l);
  AddOptionsEntries(l);
  AddPlayEntries(l);
  AddPlayerEntries(l);
  AddRingEntries(l);
  AddScreenEntries(l);
  // The storage check's entry runs "through one of the two slots that the controller calls
  // on entry: the open slot 1 or the activation slot 8"; it answers the screen, as the open
  // without argument may. Its prompt step reads the pad edges, so it is the input.
  constexpr uint32_t kCheck = game::kStorageCheckScreenVtable;
  AddScreenTable(l, "kStorageCheckScreenVtable", kCheck, 17,
                 {Slot("kStorageCheckScreenVtable[1] StorageCheckEnter", kCheck, 1,
                       sym::game::StorageCheckEnter.address, kInferred),
                  Slot("kStorageCheckScreenVtable[3] StorageCheckRunPrompt", kCheck, 3,
                       sym::game::StorageCheckRunPrompt.address, kInferred),
                  Slot("kStorageCheckScreenVtable[4] StorageCheckUpdate", kCheck, 4,
                       sym::game::StorageCheckUpdate.address, kInferred),
                  Slot("kStorageCheckScreenVtable[5] StorageCheckDraw", kCheck, 5,
                       sym::game::StorageCheckDraw.address, kInferred),
                  Slot("kStorageCheckScreenVtable[6] StorageCheckReleaseSlot8", kCheck, 6,
                       sym::game::StorageCheckReleaseSlot8.address, kInferred)});
  // The name entry's set-up is opened without argument (its requests open it with slot 1);
  // its update reads the pad edges, which the controller clears after the input, so it is
  // the input.
  constexpr uint32_t kName = game::kNameEntryScreenVtable;
  AddScreenTable(l, "kNameEntryScreenVtable", kName, 3,
                 {Slot("kNameEntryScreenVtable[1] NameEntrySetUp", kName, 1,
                       sym::game::NameEntrySetUp.address, kInferred),
                  Slot("kNameEntryScreenVtable[3] NameEntryUpdate", kName, 3,
                       sym::game::NameEntryUpdate.address, kInferred),
                  Slot("kNameEntryScreenVtable[5] DrawNameEntry", kName, 5,
                       sym::game::DrawNameEntry.address, kInferred)});
  std::sort(l.begin(), l.end(),
            [](const LedgerEntry& a, const LedgerEntry& b) { return a.address < b.address; });
  return l;
}

}  // namespace

LedgerEntry Slot(std::string_view roles, uint32_t table, uint32_t slot, uint32_t entry,
                 LedgerSource source) {
  Bytes b(4);
  std::memcpy(b.data(), &entry, 4);
  return {roles, table + 4 * slot, "code", std::move(b), source};
}

void AddScreenTable(std::vector<LedgerEntry>& l, std::string_view roles, uint32_t table,
                    uint32_t screen_id, std::initializer_list<LedgerEntry> methods) {
  for (uint32_t slot = 0; slot < kScreenSlots; ++slot) {
    const uint32_t at = table + 4 * slot;
    const auto given = std::find_if(methods.begin(), methods.end(),
                                    [&](const LedgerEntry& m) { return m.address == at; });
    if (given != methods.end()) {
      l.push_back(*given);
    } else {
      l.push_back(
          Slot(roles, table, slot, ScreenSlotStandIn(screen_id, slot), LedgerSource::kStandIn));
    }
  }
}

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

void PlantFromLedger(Env& g, std::initializer_list<uint32_t> addresses) {
  for (uint32_t address : addresses) {
    const std::vector<uint8_t>& value = FullLedgerAt(address).value;
    std::memcpy(g.mem + address, value.data(), value.size());
  }
}

size_t FullLedgerEntries(LedgerSource source) {
  return static_cast<size_t>(
      std::count_if(FullLedger().begin(), FullLedger().end(),
                    [&](const LedgerEntry& e) { return e.source == source; }));
}

}  // namespace qv::testing
