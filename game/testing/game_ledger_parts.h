#pragma once
// The game ledger's entries by the folder whose image_data.h names them, each part adding
// its entries to the ledger being made (game_ledger.cpp sorts them by address).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "engine/testing/image_ledger.h"

namespace qv::testing {

// The words as the image holds them (little-endian, as the host).
inline std::vector<uint8_t> Words(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> b(4 * words.size());
  if (!b.empty()) std::memcpy(b.data(), words.data(), b.size());
  return b;
}

// The values as the image holds them, one after another.
inline std::vector<uint8_t> Floats(const std::vector<float>& values) {
  std::vector<uint8_t> b(4 * values.size());
  if (!b.empty()) std::memcpy(b.data(), values.data(), b.size());
  return b;
}
inline std::vector<uint8_t> Float(float value) {
  return Floats({value});
}
inline std::vector<uint8_t> Doubles(const std::vector<double>& values) {
  std::vector<uint8_t> b(8 * values.size());
  if (!b.empty()) std::memcpy(b.data(), values.data(), b.size());
  return b;
}

// A text in a field of `size` bytes, cut to leave its terminating zero and zero-padded.
inline std::vector<uint8_t> Field(std::string_view text, size_t size) {
  std::vector<uint8_t> b(size, 0);
  std::memcpy(b.data(), text.data(), std::min(text.size(), size - 1));
  return b;
}
// A text with its terminating zero.
inline std::vector<uint8_t> Text(std::string_view text) {
  return Field(text, text.size() + 1);
}

// One slot of a screen's class table.
LedgerEntry Slot(std::string_view roles, uint32_t table, uint32_t slot, uint32_t entry,
                 LedgerSource source);
// A screen class's table: the methods its text lists in the slots the flow puts them in
// (inferred), the other slots the front end calls holding the class's stand-ins.
void AddScreenTable(std::vector<LedgerEntry>& ledger, std::string_view roles, uint32_t table,
                    uint32_t screen_id, std::initializer_list<LedgerEntry> methods);

// game/audio's values.
void AddAudioEntries(std::vector<LedgerEntry>& ledger);
// game/frontend's and game/options' values.
void AddFrontEndEntries(std::vector<LedgerEntry>& ledger);
// game/options' values that the front end's part does not hold: the HUD's item row, the
// text box, the stick's direction test and the attract mode's demo names.
void AddOptionsEntries(std::vector<LedgerEntry>& ledger);
// The level's values: level 1's rows of the level tables and the scene's switch.
void AddLevelEntries(std::vector<LedgerEntry>& ledger);
// The values the way from the front end into play reads that no other part holds.
void AddPlayEntries(std::vector<LedgerEntry>& ledger);
// The level's play: the actor's action list and object names, the object class's table, the
// simulated body's direction table and turn.
void AddPlayerEntries(std::vector<LedgerEntry>& ledger);
// The level's ring effect: its texture, heights, rate, turn, alpha and colour rules.
void AddRingEntries(std::vector<LedgerEntry>& ledger);
// The front end's screens: the main menu's slides and prompt titles, the name entry's layout,
// the default and all-stages names, the devices' root template and the constants they share.
void AddScreenEntries(std::vector<LedgerEntry>& ledger);

}  // namespace qv::testing
