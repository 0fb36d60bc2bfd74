/*
 * Builds the front end's screen objects in guest memory, in the order a C++ constructor would:
 * base, panel stack, the class's own virtual table, then its block of drawables. The blocks are
 * described by constant group lists, which InitBlock walks to construct each member in place and
 * BlockSize adds up for the compile-time size checks. PanelClass and OptionsClass hold the shared
 * sequences, and the constructors supply the table, the block initializer and any extra fields.
 * Constructors return the address they were given. A small deleting destructor for the movie
 * player sits at the end.
 */
#include "game/frontend/screen_constructors.h"

#include <initializer_list>

#include "game/frontend/image_data.h"
#include "game/frontend/panel_box.h"
#include "symbols/game/components.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using Method = GuestFn<void(u32), Convention::kThiscall>;

// A block's member groups in declaration order: single drawables, an array of drawables,
// or one two-drawable record.
enum class Kind : u8 { kSingles, kArray, kTwoDrawables };
// `count` matters for singles and arrays only. A two-drawable record is always one per entry, so
// two of them take two entries in a list.
struct Group {
  Kind kind;
  u32 count = 1;
};
// Singles and arrays take the same space but are built differently: one initializer call for each
// drawable, or one ConstructArray call for the whole run.
constexpr Group Singles(u32 n) {
  return {Kind::kSingles, n};
}
constexpr Group Array(u32 n) {
  return {Kind::kArray, n};
}
constexpr Group kTwoDrawables{Kind::kTwoDrawables};

// Gives the bytes that InitBlock will step over for the same list, so the asserts below tie each
// list to its block's fixed size. The pause screen has 3 + 3 + 2 = 8 drawables of 80 bytes, or
// 640.
constexpr u32 BlockSize(std::initializer_list<Group> groups) {
  u32 size = 0;
  for (const Group& group : groups) {
    size += group.kind == Kind::kTwoDrawables ? PanelBox::kSize : Drawable::kSize * group.count;
  }
  return size;
}

// Ten drawables take 800 bytes and the two records 236 each: 800 + 472 = 1272. A PanelBox is
// larger than two bare drawables (160), so it cannot be replaced by Singles(2).
constexpr std::initializer_list<Group> kNameEntryWidgets{Singles(8), Array(2), kTwoDrawables,
                                                         kTwoDrawables};
static_assert(BlockSize(kNameEntryWidgets) == 1272);
// 13 + 4 + 2 = 19 drawables make 1520 bytes, and one record of 236 brings the block to 1756.
constexpr std::initializer_list<Group> kDeviceScreenWidgets{Singles(13), Array(4), Singles(2),
                                                            kTwoDrawables};
static_assert(BlockSize(kDeviceScreenWidgets) == 1756);
// The two neighbouring Array(2) groups are separate members, each built by its own ConstructArray
// call; merging them would keep the size but change the calls.
constexpr std::initializer_list<Group> kShopScreenWidgets{
    Singles(2), Array(4), Singles(1), Array(2), Array(2), kTwoDrawables, kTwoDrawables};
static_assert(BlockSize(kShopScreenWidgets) == 1352);
constexpr std::initializer_list<Group> kPauseScreenWidgets{Array(3), Array(3), Singles(2)};
static_assert(BlockSize(kPauseScreenWidgets) == 640);
// Also the layout of the four-item menu's block, so a change here alters both screens.
constexpr std::initializer_list<Group> kWorldSelectWidgets{Singles(1), Array(6), Array(8),
                                                           Singles(5)};
static_assert(BlockSize(kWorldSelectWidgets) == 1600);
// Shared by the level results screen and the timed prompt, which place this block at offsets of
// their own.
constexpr std::initializer_list<Group> kLevelResultsWidgets{Array(8), Singles(11)};
static_assert(BlockSize(kLevelResultsWidgets) == 1520);
constexpr std::initializer_list<Group> kOptionsWidgets{Singles(1), Array(7), Array(3)};
static_assert(BlockSize(kOptionsWidgets) == 880);
constexpr std::initializer_list<Group> kOptionsPage5Widgets{Singles(1), Array(2), Array(2),
                                                            Singles(3), Array(2), Singles(3)};
static_assert(BlockSize(kOptionsPage5Widgets) == 1040);
constexpr std::initializer_list<Group> kOptionsPage6Widgets{
    Singles(2), Array(3), Array(2), Singles(1), Array(2), Array(3), Array(3)};
static_assert(BlockSize(kOptionsPage6Widgets) == 1280);
constexpr std::initializer_list<Group> kOptionsPage7Widgets{Singles(2), Array(4), Array(3),
                                                            Array(3)};
static_assert(BlockSize(kOptionsPage7Widgets) == 960);
// 3 + 6 + 1 + 6 + 4 + 9 + 1 = 30 drawables, hence 2400 bytes.
constexpr std::initializer_list<Group> kMainMenuSprites{Singles(3), Array(6), Singles(1), Array(6),
                                                        Array(4),   Array(9), Singles(1)};
static_assert(BlockSize(kMainMenuSprites) == 2400);

// The number of save records built into the device screen, one for each save slot.
constexpr u32 kSaveRecords = 5;

// Walks the list with a running address, so the order of the groups alone fixes where each member
// lies. `self` is the start of the block, not of the screen, and is returned unchanged.
u32 InitBlock(Env& g, u32 self, std::initializer_list<Group> groups) {
  u32 at = self;
  for (const Group& group : groups) {
    switch (group.kind) {
      case Kind::kSingles:
        for (u32 i = 0; i < group.count; ++i, at += Drawable::kSize) {
          g.Call(sym::game::InitSpriteDefaults, at);
        }
        break;
      case Kind::kArray:
        // The guest helper receives the element size, the count and the address of the initializer
        // to run on the elements; `at` is then moved past the whole array by hand.
        g.Call(sym::game::ConstructArray, at, Drawable::kSize, group.count,
               sym::game::InitSpriteDefaults.address);
        at += Drawable::kSize * group.count;
        break;
      case Kind::kTwoDrawables:
        // One call sets up the whole record, and the step is the record's full size, not that of
        // two drawables.
        g.Call(sym::game::InitTwoSprites, at);
        at += PanelBox::kSize;
        break;
    }
  }
  return self;
}

// The base with (first, 0) and the panel stack, both under the base's virtual table.
PanelScreen BaseAndPanels(Env& g, Guest<PanelScreen> self, u32 first) {
  // Whatever its name says, this call serves as the base class's constructor here. It has to come
  // first, because it leaves the base's virtual table in place and would overwrite a derived one
  // set earlier.
  g.Call(sym::game::OpenQuitMenu, self.address, first, 0u);
  const PanelScreen s = g[self];
  g.Call(sym::game::InitSpritePair, s.panels().Address());
  return s;
}

// The steps of a class with a panel stack up to its block, which `init` builds at +1464.
template <class Init>
u32 PanelClass(Env& g, Guest<PanelScreen> self, u32 vtable, Init init) {
  // The derived table goes in after the base and the panels but before the block. Fields that a
  // class adds beyond its block are set by the caller once this returns.
  const PanelScreen s = BaseAndPanels(g, self, 0);
  s.base().vtable() = vtable;
  init(g, self.address + PanelScreen::kBlock);
  return self.address;
}

// The options family: its plain drawable at +1464 before the virtual table, its block at
// +1544, then the screen's enter method on the new object.
u32 OptionsClass(Env& g, Guest<PanelScreen> self, u32 value, u32 vtable, u32 (*init)(Env&, u32),
                 Method enter) {
  // Unlike PanelClass, this passes the caller's value on to the base instead of 0.
  const PanelScreen s = BaseAndPanels(g, self, value);
  // This one drawable fills the 80 bytes from +1464 to +1544, which is why the options block
  // starts later than that of other panel screens.
  ConstructPlainSprite(g, Guest<Drawable>{self.address + PanelScreen::kBlock});
  s.base().vtable() = vtable;
  init(g, self.address + PanelScreen::kOptionsBlock);
  // Must stay last: the enter method runs on the new object and needs its table and drawables
  // already built.
  g.Call(enter, self.address);
  return self.address;
}

// Only retypes the address, so that screens with a type of their own can go through PanelClass;
// nothing in guest memory changes.
Guest<PanelScreen> Panel(u32 address) {
  return Guest<PanelScreen>{address};
}

}  // namespace

// This and the initializers after it take the address of the block inside a screen and return it.
u32 InitNameEntryWidgets(Env& g, u32 self) {
  return InitBlock(g, self, kNameEntryWidgets);
}
u32 InitDeviceScreenWidgets(Env& g, u32 self) {
  return InitBlock(g, self, kDeviceScreenWidgets);
}
u32 InitShopScreenWidgets(Env& g, u32 self) {
  return InitBlock(g, self, kShopScreenWidgets);
}
u32 InitPauseScreenWidgets(Env& g, u32 self) {
  return InitBlock(g, self, kPauseScreenWidgets);
}
u32 InitWorldSelectWidgets(Env& g, u32 self) {
  return InitBlock(g, self, kWorldSelectWidgets);
}
u32 InitLevelResultsWidgets(Env& g, u32 self) {
  return InitBlock(g, self, kLevelResultsWidgets);
}
u32 InitOptionsWidgets(Env& g, u32 self) {
  return InitBlock(g, self, kOptionsWidgets);
}
u32 InitOptionsPage5Widgets(Env& g, u32 self) {
  return InitBlock(g, self, kOptionsPage5Widgets);
}
u32 InitOptionsPage6Widgets(Env& g, u32 self) {
  return InitBlock(g, self, kOptionsPage6Widgets);
}
u32 InitOptionsPage7Widgets(Env& g, u32 self) {
  return InitBlock(g, self, kOptionsPage7Widgets);
}
u32 ConstructMainMenuSprites(Env& g, u32 self) {
  return InitBlock(g, self, kMainMenuSprites);
}

// Has a panel stack but no block of its own, so it stops after the table instead of using
// PanelClass.
u32 ConstructStorageCheckScreen(Env& g, Guest<PanelScreen> self) {
  const PanelScreen s = BaseAndPanels(g, self, 0);
  s.base().vtable() = kStorageCheckScreenVtable;
  return self.address;
}
u32 ConstructNameEntryScreen(Env& g, Guest<PanelScreen> self) {
  return PanelClass(g, self, kNameEntryScreenVtable, InitNameEntryWidgets);
}
u32 ConstructMainMenu(Env& g, Guest<PanelScreen> self) {
  // The block is built through the guest symbol, not by a direct C++ call as in the other panel
  // screens; the lambda drops the address it returns.
  return PanelClass(g, self, kMainMenuVtable,
                    [](Env& e, u32 block) { e.Call(sym::game::ConstructMainMenuSprites, block); });
}
// Differs from the world select screen in its table and in having no animation step to set; the
// block is the same.
u32 ConstructFourItemMenu(Env& g, Guest<PanelScreen> self) {
  return PanelClass(g, self, kFourItemMenuVtable, InitWorldSelectWidgets);
}
u32 ConstructDeviceScreen(Env& g, Guest<DeviceScreen> self) {
  PanelClass(g, Panel(self.address), kDeviceScreenVtable, InitDeviceScreenWidgets);
  // The save records are built after the widgets, by one array call that runs InitSaveRecord on
  // five records of 1,628 bytes, 8,140 in all. DeviceScreenResetSlots later refills these same
  // records.
  g.Call(sym::game::ConstructArray, g[self].save_records().Address(), ShellState::kSize,
         kSaveRecords, sym::game::InitSaveRecord.address);
  return self.address;
}
u32 ConstructShopScreen(Env& g, Guest<PanelScreen> self) {
  return PanelClass(g, self, kShopScreenVtable, InitShopScreenWidgets);
}
u32 ConstructPauseScreen(Env& g, Guest<PanelScreen> self) {
  return PanelClass(g, self, kPauseScreenVtable, InitPauseScreenWidgets);
}
// Consists of the base alone: no panel stack and no block, only its own table.
u32 ConstructLevelLaunchScreen(Env& g, Guest<FrontEndScreen> self) {
  g.Call(sym::game::OpenQuitMenu, self.address, 0u, 0u);
  g[self].vtable() = kLevelLaunchScreenVtable;
  return self.address;
}
u32 ConstructWorldSelect(Env& g, Guest<WorldSelectScreen> self) {
  PanelClass(g, Panel(self.address), kWorldSelectVtable, InitWorldSelectWidgets);
  // Set after PanelClass, once the base and the block are complete; the step starts at 1, not 0.
  g[self].animation_step() = 1;
  return self.address;
}
// Has no panel stack, so the base is called directly and the block lies at this class's own offset
// instead of +1464.
u32 ConstructLevelResults(Env& g, Guest<LevelResultsScreen> self) {
  g.Call(sym::game::OpenQuitMenu, self.address, 0u, 0u);
  g[Guest<FrontEndScreen>{self.address}].vtable() = kLevelResultsVtable;
  InitLevelResultsWidgets(g, self.address + LevelResultsScreen::kBlock);
  g[self].input_time() = 0;
  return self.address;
}
// Uses the level results' widget list, but behind a panel stack and therefore at +1464.
u32 ConstructTimedPrompt(Env& g, Guest<TimedPromptScreen> self) {
  PanelClass(g, Panel(self.address), kTimedPromptVtable, InitLevelResultsWidgets);
  g[self].idle_time() = 0;
  return self.address;
}
// This and the three option pages differ only in their table, their block and the enter method
// that runs at the end; `value` goes to the base unread.
u32 ConstructOptionsScreen(Env& g, Guest<PanelScreen> self, u32 value) {
  return OptionsClass(g, self, value, kOptionsScreenVtable, InitOptionsWidgets,
                      sym::game::OptionsMenuEnter.fn());
}
u32 ConstructOptionsPage5(Env& g, Guest<PanelScreen> self, u32 value) {
  return OptionsClass(g, self, value, kOptionsPage5Vtable, InitOptionsPage5Widgets,
                      sym::game::ControllerSettingsEnter.fn());
}
u32 ConstructOptionsPage6(Env& g, Guest<PanelScreen> self, u32 value) {
  return OptionsClass(g, self, value, kOptionsPage6Vtable, InitOptionsPage6Widgets,
                      sym::game::SoundSettingsEnter.fn());
}
u32 ConstructOptionsPage7(Env& g, Guest<PanelScreen> self, u32 value) {
  return OptionsClass(g, self, value, kOptionsPage7Vtable, InitOptionsPage7Widgets,
                      sym::game::ScreenOffsetEnter.fn());
}

// A constructor for a lone drawable, with the same initializer that the blocks use; OptionsClass
// calls it for its drawable at +1464.
u32 ConstructPlainSprite(Env& g, Guest<Drawable> self) {
  return g.Call(sym::game::InitSpriteDefaults, self.address);
}

// Shuts the player down first, while its memory is still valid, and frees it only if bit 0 of
// `flags` is set: 1 or 3 frees, 0 or 2 leaves the memory to its owner. The address is returned
// either way, so after a free it must not be dereferenced.
u32 DeleteMoviePlayer(Env& g, Guest<MoviePlayer> self, u32 flags) {
  g.Call(sym::game::MoviePlayerShutdown, self.address);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ConstructStorageCheckScreen),
    QV_SYMBOL_ROW(Thiscall, game::ConstructNameEntryScreen),
    QV_SYMBOL_ROW(Thiscall, game::ConstructMainMenu),
    QV_SYMBOL_ROW(Thiscall, game::ConstructFourItemMenu),
    QV_SYMBOL_ROW(Thiscall, game::ConstructDeviceScreen),
    QV_SYMBOL_ROW(Thiscall, game::ConstructShopScreen),
    QV_SYMBOL_ROW(Thiscall, game::ConstructPauseScreen),
    QV_SYMBOL_ROW(Thiscall, game::ConstructLevelLaunchScreen),
    QV_SYMBOL_ROW(Thiscall, game::ConstructWorldSelect),
    QV_SYMBOL_ROW(Thiscall, game::ConstructLevelResults),
    QV_SYMBOL_ROW(Thiscall, game::ConstructTimedPrompt),
    QV_SYMBOL_ROW(Thiscall, game::ConstructOptionsScreen),
    QV_SYMBOL_ROW(Thiscall, game::ConstructOptionsPage5),
    QV_SYMBOL_ROW(Thiscall, game::ConstructOptionsPage6),
    QV_SYMBOL_ROW(Thiscall, game::ConstructOptionsPage7),
    QV_SYMBOL_ROW(Thiscall, game::InitNameEntryWidgets),
    QV_SYMBOL_ROW(Thiscall, game::InitDeviceScreenWidgets),
    QV_SYMBOL_ROW(Thiscall, game::InitShopScreenWidgets),
    QV_SYMBOL_ROW(Thiscall, game::InitPauseScreenWidgets),
    QV_SYMBOL_ROW(Thiscall, game::InitWorldSelectWidgets),
    QV_SYMBOL_ROW(Thiscall, game::InitLevelResultsWidgets),
    QV_SYMBOL_ROW(Thiscall, game::InitOptionsWidgets),
    QV_SYMBOL_ROW(Thiscall, game::InitOptionsPage5Widgets),
    QV_SYMBOL_ROW(Thiscall, game::InitOptionsPage6Widgets),
    QV_SYMBOL_ROW(Thiscall, game::InitOptionsPage7Widgets),
    QV_SYMBOL_ROW(Thiscall, game::ConstructMainMenuSprites),
    QV_SYMBOL_ROW(Thiscall, game::ConstructPlainSprite),
    QV_SYMBOL_ROW(Thiscall, game::DeleteMoviePlayer),
    QV_SYMBOL_ROW(Forward, game::ScreenGetStateFwdG),
    QV_SYMBOL_ROW(Forward, game::ScreenResetStateFwdF),
};
// clang-format on

}  // namespace
}  // namespace qv::game
