#pragma once
// The front end's controller (kFrontEndController): its screen slots, the current screen and the
// four-byte navigation request that the screens, the level code and the actor's steps post.
// Its handlers are in game/frontend/front_end_controller.h.

#include "game/records/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The records the controller links to, declared here so that this record includes none of them.
struct FrontEndScreen;
struct MainMenu;

struct FrontEndController : GuestRecord<84> {
  // The screen slots by their offsets, the handlers' names for them.
  static constexpr u32 kNameEntry = 0;
  static constexpr u32 kOptions = 4;
  static constexpr u32 kOptionsPage5 = 8;
  static constexpr u32 kOptionsPage6 = 12;
  static constexpr u32 kOptionsPage7 = 16;
  static constexpr u32 kSplash = 24;
  static constexpr u32 kShop = 28;
  static constexpr u32 kStorageCheck = 32;
  static constexpr u32 kWorldSelect = 36;
  static constexpr u32 kFourItemMenu = 40;
  static constexpr u32 kLevelResults = 44;
  static constexpr u32 kTimedPrompt = 48;
  static constexpr u32 kLevelLaunch = 52;
  static constexpr u32 kPause = 56;
  static constexpr u32 kDevice = 60;
  static constexpr u32 kMainMenu = 80;
  // The words at +0 to +60: a slot's word is slots()[offset / 4].
  auto slots() const { return Field<u32[16], 0>(); }
  // The request: from screen, action, to screen, parameter, compared signed.
  auto request_from() const { return Field<s8, 64>(); }
  auto request_action() const { return Field<s8, 65>(); }
  auto request_to() const { return Field<s8, 66>(); }
  auto request_parameter() const { return Field<s8, 67>(); }
  auto request_pending() const { return Field<u32, 68>(); }
  // The screen that takes the frame's input and step, 0 for none.
  auto current() const { return Field<Guest<FrontEndScreen>, 76>(); }
  // The main menu's slot (kMainMenu), which its release call reads.
  auto main_menu() const { return Field<Guest<MainMenu>, 80>(); }
};

}  // namespace qv::game
