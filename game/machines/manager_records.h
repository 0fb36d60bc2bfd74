#pragma once
// The global manager's record: the body with its pairs and item records, four stations,
// four variant groups, launchers A and B and the shake, with the object table and level
// record it drives; and the values of the image its routines read.

#include "game/machines/image_data.h"
#include "game/machines/shuttle_records.h"
#include "runtime/guest.h"

namespace qv::game {

// One of three objects shown at random.
struct ManagerVariantGroup : GuestRecord<64> {
  // 0 none, 1-3 the chosen one.
  auto chosen() const { return Field<u32, 0>(); }
  static constexpr u32 kPositions = 16;
  auto positions() const { return Field<f32[9], kPositions>(); }
  auto records() const { return Field<u32[3], 52>(); }
};

// Offsets of the manager; members keep the manager's offsets so that the layout reads in
// one place.
struct GlobalManager : GuestRecord<3280> {
  auto vtable() const { return Field<u32, 0>(); }

  // The body.
  static constexpr u32 kBody = 16;
  auto turn() const { return Field<u8, 16>(); }
  auto body_flag() const { return Field<u8, 17>(); }
  auto direction() const { return Field<s32, 20>(); }
  static constexpr u32 kAnchor = 32;
  auto anchor() const { return Field<f32[16], kAnchor>(); }
  auto anchor_flags() const { return Field<u32, 44>(); }
  static constexpr u32 kAnchorPosition = 80;
  static constexpr u32 kBase = 96;
  auto base() const { return Field<f32[16], kBase>(); }
  auto base_flags() const { return Field<u32, 108>(); }
  static constexpr u32 kFirstHandle = 160;
  auto first() const { return Field<u32, kFirstHandle>(); }
  auto second() const { return Field<u32, 164>(); }
  // Items 0-5 and 6-11: the two objects of each pair.
  auto firsts() const { return Field<u32[6], 168>(); }
  auto seconds() const { return Field<u32[6], 192>(); }
  // The index of the shown pair; 99 none.
  auto mode() const { return Field<u32, 216>(); }
  auto marker_record() const { return Field<u32, 220>(); }
  // Station e, slot k at 3e + k: items 12 + e + 4k.
  auto station_records() const { return Field<u32[12], 224>(); }
  static constexpr u32 kBodyRef = 272;
  static constexpr u32 kBodyRefs[] = {272, 368, 464, 560, 656};

  static constexpr u32 kStations = 752;
  static constexpr u32 kStationCount = 4;
  static constexpr u32 kVariants = 1648;

  // Launcher A.
  static constexpr u32 kLauncherA = 1904;
  auto a_state() const { return Field<u32, 1904>(); }
  auto a_speed() const { return Field<f32, 1908>(); }
  static constexpr u32 kAMatrix = 1920;
  auto a_matrix() const { return Field<f32[16], kAMatrix>(); }
  auto a_flags() const { return Field<u32, 1932>(); }
  static constexpr u32 kAStored = 1984;
  static constexpr u32 kAHandles = 2048;
  auto a_handles() const { return Field<u32[2], kAHandles>(); }
  static constexpr u32 kATrailRef = 2064;
  static constexpr u32 kALandingRef = 2160;
  auto a_children() const { return Field<u32[2], 2256>(); }

  // Launcher B.
  static constexpr u32 kLauncherB = 2272;
  auto b_state() const { return Field<s32, 2272>(); }
  static constexpr u32 kBShells = 2372;
  auto b_shells() const { return Field<u32[6], kBShells>(); }
  static constexpr u32 kBFragments = 2396;
  auto b_fragments() const { return Field<u32[6], kBFragments>(); }
  static constexpr u32 kBStored = 2432;
  static constexpr u32 kBTrailRef = 2496;
  static constexpr u32 kBFragmentRefs = 2592;
  auto b_shell_children() const { return Field<u32[6], 3168>(); }
  auto b_fragment_children() const { return Field<u32[6], 3192>(); }

  static constexpr u32 kShake = 3216;
  auto table() const { return Field<u32, 3256>(); }
  auto level() const { return Field<u32, 3260>(); }
  // -1 after reset, then 1, 2, 0.
  auto sequence() const { return Field<s32, 3264>(); }
};
static_assert(GlobalManager::kStations + 4 * ShuttleStation::kSize == GlobalManager::kVariants);
static_assert(GlobalManager::kVariants + 4 * ManagerVariantGroup::kSize ==
              GlobalManager::kLauncherA);
static_assert(GlobalManager::kLauncherB + ShuttleLauncherB::kSize == GlobalManager::kShake);
static_assert(GlobalManager::kBStored == GlobalManager::kLauncherB + ShuttleLauncherB::kStored);

// Launcher A's and B's fire points on the shown pair's clip.
inline constexpr f32 kManagerFireA = 0.75f;
inline constexpr u32 kManagerFireBBits = 0x3F3DC062;

// The level panel and the switches.
struct LevelPanel : GuestRecord<1464> {
  auto vtable() const { return Field<u32, 0>(); }
  auto open() const { return Field<u8, 636>(); }
  static constexpr u32 kSprites = 656;
};

}  // namespace qv::game
