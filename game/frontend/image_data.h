#pragma once
// The values of the game image and the state words that the code of game/frontend/ is the
// first to read, by role, at the addresses the image has them, read in place at each use. Those
// that a lower folder reads too are in that folder's (most in game/common/image_data.h).

#include "game/audio/image_data.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/machines/image_data.h"
#include "game/options/image_data.h"

namespace qv::game {

// The screen base's virtual table, stored by its constructor before the derived one's.
inline constexpr u32 kScreenBaseVtable = 0x2BD2B8;

// The prompt's texts: the default labels of items 0, 1 and 2 and the quit prompts' title.
inline constexpr u32 kDefaultLabel0 = 0x2BD2E8;
inline constexpr u32 kDefaultLabel1 = 0x2BD2E4;
inline constexpr u32 kDefaultLabel2 = 0x2BD01C;
inline constexpr u32 kQuitPromptTitle = 0x2BC514;
// The highlight's pulse: its level byte, its direction (0 falling, 1 rising) and the time
// gathered towards its next step.
inline constexpr Guest<u8> kPromptPulse{0x2DA0B4};
inline constexpr Guest<u32> kPromptPulseDir{0x3372E0};
inline constexpr Guest<u32> kPromptPulseTime{0x3372E4};
// The prompt's drawing: the height of one text line (set with the fonts), the box's height
// margin, the text's inset from the box's height, the bar's extra height and its x inset,
// and the lift of a label's shadow.
inline constexpr Guest<f32> kPromptLineHeight{0x339344};
inline constexpr Guest<f32> kPromptHeightMargin{0x2BD2F4};
inline constexpr Guest<f32> kPromptTextInset{0x2BD2FC};
inline constexpr Guest<f32> kPromptBarExtra{0x2BD2F8};
inline constexpr Guest<f32> kPromptBarInset{0x2BD2F0};
inline constexpr Guest<f32> kPromptShadowLift{0x2BD2EC};

// The layout's screen width and height divisors (the snapping step is the engine's
// kPvsPercentScale).
inline constexpr Guest<f32> kScreenWidthDivisor{0x2BC4F8};
inline constexpr Guest<f32> kScreenHeightDivisor{0x2BC4F4};
// The device icons' x offsets of a port's first (odd devices) and second slot.
inline constexpr Guest<f32> kDeviceIconFirstSlotX{0x2BD348};
inline constexpr Guest<f32> kDeviceIconSecondSlotX{0x2BD344};

// The backdrop's drift (its start values the image's), its tile pitch and row step; the
// panel strip's colour tables, four bytes an entry, by pair and by the caller's index. The
// strip's gaps are the prompt's text inset and height margin.
inline constexpr Guest<f32> kBackdropScrollX{0x2DA0B8};
inline constexpr Guest<f32> kBackdropScrollY{0x2DA0BC};
inline constexpr Guest<f32> kBackdropTilePitch{0x2BD304};
inline constexpr Guest<f32> kBackdropRowStep{0x2BD300};
inline constexpr u32 kPanelColoursA = 0x2DA0A0;
inline constexpr u32 kPanelColoursB = 0x2DA084;

// The panel box's fill: its y inset from the box (its x inset is kPanelRowTextY).
inline constexpr Guest<f32> kPanelBoxFillInsetY{0x2BC4F0};

// What the controller's frame hands up: 1 while play has the frame; its start value is the
// image's. The front end's suspended word is game/options/image_data.h's.
inline constexpr Guest<u32> kFrontEndWorldActive{0x2D869C};

// The shared display record's third word the mode sync clears (the other two and the points it
// shows are the HUD's, in game/options/image_data.h).
inline constexpr Guest<u32> kDisplayShownC{0x339504};

// The movie path: the folder prefix, the names (40 bytes an entry, 1 to 9 used) and the
// suffix; the level-to-movie choice as a case byte per level 1 to 30 and its ten targets.
inline constexpr u32 kMovieFolderPrefix = 0x2BC650;
inline constexpr u32 kMovieSuffix = 0x2BC648;
inline constexpr u32 kMovieNameTable = 0x2D9A38;
inline constexpr u32 kLevelMovieCases = 0xCC281;
inline constexpr u32 kLevelMovieTargets = 0xCC259;

// The screen classes' virtual tables, stored by their constructors after the base's.
inline constexpr u32 kSplashScreenVtable = 0x2BC61C;
inline constexpr u32 kStorageCheckScreenVtable = 0x2BC668;
inline constexpr u32 kNameEntryScreenVtable = 0x2BC698;
inline constexpr u32 kMainMenuVtable = 0x2BC6C8;
inline constexpr u32 kFourItemMenuVtable = 0x2BC6F8;
inline constexpr u32 kDeviceScreenVtable = 0x2BC728;
inline constexpr u32 kShopScreenVtable = 0x2BC758;
inline constexpr u32 kPauseScreenVtable = 0x2BC788;
inline constexpr u32 kLevelLaunchScreenVtable = 0x2BC7B8;
inline constexpr u32 kWorldSelectVtable = 0x2BC7E8;
inline constexpr u32 kLevelResultsVtable = 0x2BC818;
inline constexpr u32 kTimedPromptVtable = 0x2BC848;
inline constexpr u32 kOptionsScreenVtable = 0x2BC878;
inline constexpr u32 kOptionsPage5Vtable = 0x2BC8A8;
inline constexpr u32 kOptionsPage6Vtable = 0x2BC8D8;
inline constexpr u32 kOptionsPage7Vtable = 0x2BC908;
// The name a progress reset gives the player.
inline constexpr u32 kDefaultPlayerName = 0x2BC604;
// 1 once the splash screen has brought in the picture groups and the shared display.
inline constexpr Guest<u32> kSplashGroupsPrepared{0x337198};

// The main menu's drifting drawables: their steps and restart x positions, one float each.
inline constexpr u32 kMenuDriftSteps = 0x2D83F8;
inline constexpr u32 kMenuDriftRestartX = 0x2D8408;

// The main menu's layout: the items' positions (x, y) and picture rectangles (four signed
// bytes u, v, width, height), the decorations' rectangles and positions, the logo letters'
// positions with the logo backdrop's after them, the backdrop panel's lift, and the logo
// wave's clock in ms.
inline constexpr u32 kMenuItemPositions = 0x2D82A0;
inline constexpr u32 kMenuItemRects = 0x2D8300;
inline constexpr u32 kMenuDecorationRects = 0x2D8318;
inline constexpr u32 kMenuDecorationPositions = 0x2D8328;
inline constexpr u32 kMenuLogoPositions = 0x2D8348;
inline constexpr Guest<f32> kMenuPanelLift{0x2BC59C};
inline constexpr Guest<u32> kMenuWaveClock{0x336570};

// The name entry screen's texts: the key characters (key k types character k), the default
// name, the confirmation prompt's text after the name; and the name that opens every stage.
inline constexpr u32 kNameEntryKeys = 0x2BD17C;
inline constexpr u32 kDefaultEntryName = 0x2BD170;
inline constexpr u32 kNameConfirmSuffix = 0x2BD1B0;
inline constexpr u32 kAllStagesName = 0x2BC5F0;

// The name entry screen's drawing: the glyph atlas's cell size (the second factor of the
// keyboard's left column is levels' kFinaleTargetLowering), the first name position's x and the
// step between positions, and the key cursor's y offset (its x offset is kDebugMenuDragScale).
inline constexpr Guest<f32> kGlyphCellSize{0x2BD1CC};
inline constexpr Guest<f32> kNameFirstX{0x2BD1C4};
inline constexpr Guest<f32> kNameStepX{0x2BD1C8};
inline constexpr Guest<f32> kKeyCursorOffsetY{0x2BD1D0};

// The main menu's states: the one-shot word that delays the title by 5 s, the slides'
// velocities, positions and slide-out index (game/frontend/main_menu.h's MenuSlides), the
// animation timers and offsets (MenuTimers), the secondary list's base positions, the
// main list's slide-out distance, the Exit prompt's title and the chosen secondary entry.
inline constexpr Guest<u32> kMenuTitleDelay{0x2D8388};
inline constexpr u32 kMenuSlideWords = 0x2D838C;
inline constexpr u32 kMenuTimerWords = 0x336578;
inline constexpr u32 kMenuSecondaryPositions = 0x2D82D0;
inline constexpr Guest<f32> kMenuSlideOutDistance{0x2BC5EC};
inline constexpr u32 kExitPromptTitle = 0x2BC5A0;
inline constexpr Guest<u8> kChosenSecondary{0x338CE0};

// The pause screen's states: the backdrop's dim level (0 to 100), the ms since it was
// entered, the slide-running word and its neighbour, cleared together, and the items'
// base x, opening and closing offsets (game/frontend/pause_screen.h's PauseSlides); the
// slides' divisors (the title's start offset is kPauseTitleStart, the items' k2DFarCorner, the
// title fade's divisor kGroupPlaceC, the offsets' limit kFloatZero).
inline constexpr Guest<u32> kPauseDimLevel{0x3361D8};
inline constexpr Guest<u32> kPauseOpenTime{0x3361DC};
inline constexpr Guest<u32> kPauseSlideRunning{0x3362E0};
inline constexpr Guest<u32> kPauseSlideNeighbour{0x3362E4};
inline constexpr u32 kPauseSlideWords = 0x2D7D1C;
inline constexpr Guest<f32> kPauseTitleOpenDivisor{0x2BC54C};
inline constexpr Guest<f32> kPauseItemOpenDivisor{0x2BC544};
inline constexpr Guest<f32> kPauseCloseDivisor{0x2BC540};

// The level results screen: the level clock at the level's end (its start is
// kLevelStartClock), the counter shown; the counter's first x and the time separator's offset
// (the word set when a level ends there is kLevelEnded, the with-slide label's offset is
// kStageActorRiseSway, the digits' base kWaveRiseEnd, the counter's pitch kPanelTitleX, the
// slide's step kPanelRowDrawableY, its end kPathMarkerHalfSize, the against-slide label's
// base kMenuSlideOutDistance).
inline constexpr Guest<u32> kLevelEndClock{0x336618};
inline constexpr Guest<u32> kResultsCounter{0x33661C};
inline constexpr Guest<f32> kResultsCounterX{0x2BD258};
inline constexpr Guest<f32> kResultsSeparatorX{0x2BD25C};

// The timed prompt screen: 1 while its prompt is open, the prompt's title, and the level
// number play continues with.
inline constexpr Guest<u32> kTimedPromptOpen{0x336F20};
inline constexpr u32 kTimedPromptTitle = 0x2BD26C;
inline constexpr Guest<u8> kContinueLevel{0x336E18};

// The shop screen: the flags cleared by a choice at the maximum and by one too expensive,
// the button sequence's step and timer, the purchase question and the two notices, and the
// widgets' positions and picture rectangles (game/frontend/shop_screen.h's ShopLayout); the
// world the world select screen opens on is kSelectedWorld.
inline constexpr Guest<u32> kShopNotAtMaximum{0x336320};
inline constexpr Guest<u32> kShopAffordable{0x336324};
inline constexpr Guest<u8> kShopSequenceStep{0x336428};
inline constexpr Guest<u32> kShopSequenceTime{0x33642C};
inline constexpr u32 kShopBuyQuestion = 0x2BC584;
inline constexpr u32 kShopMaximumNotice = 0x2BC570;
inline constexpr u32 kShopPointsNotice = 0x2BC55C;
inline constexpr u32 kShopLayoutWords = 0x2D7F7C;

// The storage check screen: 1 while it has something to show, 1 until its fade-in has
// started, the ms since its confirmation message appeared; its state's case bytes (0 to
// 100) and handler words, and the report codes' case bytes (code - 10, 0 to 50) and handler
// words of its two report tables.
inline constexpr Guest<u32> kStorageScreenShown{0x2D8AE4};
inline constexpr Guest<u32> kStorageFadePending{0x2D8AE8};
inline constexpr Guest<u32> kStorageMessageClock{0x3367F0};
inline constexpr u32 kStorageStateCases = 0xCE9BF;
inline constexpr u32 kStorageStateHandlers = 0xCE98B;
inline constexpr u32 kFirstReportCases = 0xCEA40;
inline constexpr u32 kFirstReportHandlers = 0xCEA24;
inline constexpr u32 kSecondReportCases = 0xCEA8F;
inline constexpr u32 kSecondReportHandlers = 0xCEA73;
// Its prompts' texts: the title with one device answering, the device formats for a full
// unit and another failure (port digit, slot letter), the device prompt's labels, the
// confirmation, its message, the timed messages and their label, the title with no device.
inline constexpr u32 kOneDeviceTitle = 0x2BCA38;
inline constexpr u32 kUnitFullFormat = 0x2BC9C8;
inline constexpr u32 kUnitFailingFormat = 0x2BC968;
inline constexpr u32 kStorageLabelContinue = 0x2BD000;
inline constexpr u32 kStorageLabelDashboard = 0x2BC940;
inline constexpr u32 kStorageLabelRetry = 0x2BC95C;
inline constexpr u32 kStorageConfirmTitle = 0x2BD058;
inline constexpr u32 kStorageConfirmedMessage = 0x2BD0D8;
inline constexpr u32 kStorageTimedMessageA = 0x2BD148;
inline constexpr u32 kStorageTimedMessageB = 0x2BD130;
inline constexpr u32 kStorageTimedLabel = 0x2BD144;
inline constexpr u32 kNoDeviceTitle = 0x2BD024;
// The report prompts' titles (first table, then second) and their own middle labels.
inline constexpr u32 kReportLabelThreeWay = 0x2BCF98;
inline constexpr u32 kReportLabelConfirmA = 0x2BCDF0;
inline constexpr u32 kReportLabelConfirmB = 0x2BCB40;
inline constexpr u32 kReportTitleA0 = 0x2BCFB0;
inline constexpr u32 kReportTitleA1 = 0x2BCF38;
inline constexpr u32 kReportTitleA2 = 0x2BCE98;
inline constexpr u32 kReportTitleA3 = 0x2BCE08;
inline constexpr u32 kReportTitleA4 = 0x2BCD80;
inline constexpr u32 kReportTitleA5 = 0x2BCD38;
inline constexpr u32 kReportTitleB0 = 0x2BCCE8;
inline constexpr u32 kReportTitleB1 = 0x2BCC88;
inline constexpr u32 kReportTitleB2 = 0x2BCBE8;
inline constexpr u32 kReportTitleB3 = 0x2BCB58;
inline constexpr u32 kReportTitleB4 = 0x2BCAD0;
inline constexpr u32 kReportTitleB5 = 0x2BCA8C;

// Storage: the memory-unit device type, the root path's template (first byte the drive
// letter), the five save files' 12-byte names, the saved game's name format (name, A, B,
// slot + 1), the save file search's suffix and the empty slot's name format.
inline constexpr u32 kMemoryUnitType = 0x2A99C0;
inline constexpr Guest<u32> kDriveTemplate{0x2BD160};
inline constexpr u32 kSaveFileNames = 0x2DA304;
inline constexpr u32 kSaveGameNameFormat = 0x2BD34C;
inline constexpr u32 kSaveFileSuffix = 0x2BD364;
inline constexpr u32 kSlotNameFormat = 0x2BD36C;

// The device screen's drawing: the panel box's y inset; the grid's label and marker x
// offsets (hard disk, port columns, the two markers), their y; the cells' y, x offsets
// (hard disk, slot 0, slot 1), the cursor's y and x offsets (slot 0, slot 1); the slot
// rows' second piece's x, the panel box's x, the bar's x, the slot texts' x (a double)
// and y inset, the empty and bad slots' texts, the slot cursor's y.
inline constexpr Guest<f32> kDevicePanelInsetY{0x2BD38C};
inline constexpr Guest<f32> kDiskLabelX{0x2BD330};
inline constexpr Guest<f32> kGridLabelY{0x2BD334};
inline constexpr Guest<f32> kPortLabelX{0x2BD32C};
inline constexpr Guest<f32> kPortMarkerAX{0x2BD328};
inline constexpr Guest<f32> kPortMarkerBX{0x2BD324};
inline constexpr Guest<f32> kDeviceCellY{0x2BD320};
inline constexpr Guest<f32> kDiskCellX{0x2BD31C};
inline constexpr Guest<f32> kSlotACellX{0x2BD318};
inline constexpr Guest<f32> kSlotBCellX{0x2BD314};
inline constexpr Guest<f32> kDeviceCursorY{0x2BD340};
inline constexpr Guest<f32> kSlotACursorX{0x2BD33C};
inline constexpr Guest<f32> kSlotBCursorX{0x2BD338};
inline constexpr Guest<f32> kSlotRowPieceX{0x2BD408};
inline constexpr Guest<f32> kSlotPanelX{0x2BD404};
inline constexpr Guest<f32> kSlotBarX{0x2BD400};
inline constexpr Guest<f64> kSlotTextX{0x2BD3F0};
inline constexpr Guest<f32> kSlotTextInsetY{0x2BD3FC};
inline constexpr u32 kEmptySlotText = 0x2BD3E0;
inline constexpr u32 kBadSlotText = 0x2BD3D0;
inline constexpr Guest<f32> kSlotCursorY{0x2BD3CC};
// The slot bar's pulse: its alpha byte, direction (0 falling, 1 rising) and gathered time.
inline constexpr Guest<u8> kSlotBarPulse{0x2DA588};
inline constexpr Guest<u32> kSlotBarPulseDir{0x2DA584};
inline constexpr Guest<u32> kSlotBarPulseTime{0x337560};
// The device box: the default names (the hard disk's 15 bytes, the units' 6 bytes each),
// the count format, the text for a count above 50000, the line's format and its two
// joining texts; the build lines' two texts and format.
inline constexpr u32 kDiskDefaultName = 0x2BD770;
inline constexpr u32 kUnitDefaultNames[8] = {0x2BD768, 0x2BD760, 0x2BD758, 0x2BD750,
                                             0x2BD748, 0x2BD740, 0x2BD738, 0x2BD730};
inline constexpr u32 kBlockCountFormat = 0x2BD720;
inline constexpr u32 kManyBlocksText = 0x2BD724;
inline constexpr u32 kDeviceLineFormat = 0x2BD6DC;
inline constexpr u32 kDeviceLineTotalText = 0x2BD710;
inline constexpr u32 kDeviceLineFreeText = 0x2BD718;
inline constexpr u32 kBuildTextA = 0x2BD3C0;
inline constexpr u32 kBuildTextB = 0x2BD3B4;
inline constexpr u32 kBuildLineFormat = 0x2BD390;
// A slot's panel: its layout table (28-byte text entries and float positions, copied
// whole, up to the device line's format), its text's x and the texts' y offset, the two numbers'
// formats and x (doubles), the frames' second x and their y, the level picture's x (a double) and
// y, the picture sheet's column width; the level picture's drawable and its corners' sub-record.
inline constexpr u32 kSlotPanelLayout = 0x2BD45C;
inline constexpr u32 kSlotPanelLayoutBytes = 640;
inline constexpr Guest<f32> kSlotPanelTextX{0x2BD454};
inline constexpr Guest<f32> kSlotPanelTextY{0x2BD458};
inline constexpr u32 kSlotNumberFormatA = 0x2BD44C;
inline constexpr Guest<f64> kSlotNumberXA{0x2BD440};
inline constexpr u32 kSlotNumberFormatB = 0x2BD434;
inline constexpr Guest<f64> kSlotNumberXB{0x2BD428};
inline constexpr Guest<f32> kSlotFrameXB{0x2BD420};
inline constexpr Guest<f32> kSlotFrameY{0x2BD424};
inline constexpr Guest<f64> kSlotMarkerX{0x2BD410};
inline constexpr Guest<f32> kSlotMarkerY{0x2BD41C};
inline constexpr u32 kSlotMarkerDrawable = 0x337568;
inline constexpr u32 kSlotMarkerCorners = 0x337578;

// The world select screen: the world frames' positions (two floats) and picture rectangles
// (four bytes), the buttons' positions and rectangles, the colour frame's rectangle by
// world, the worlds' names (0 to 7), and 1 while its quit prompt is open.
inline constexpr u32 kWorldFramePositions = 0x2D8F60;
inline constexpr u32 kWorldFrameRects = 0x2D8FA0;
inline constexpr u32 kWorldButtonPositions = 0x2D8FC0;
inline constexpr u32 kWorldButtonRects = 0x2D8FE0;
inline constexpr u32 kWorldColourRects = 0x2D8FF0;
inline constexpr u32 kWorldName0 = 0x2BD230;
inline constexpr u32 kWorldName1 = 0x2BD220;
inline constexpr u32 kWorldName2 = 0x2BD214;
inline constexpr u32 kWorldName3 = 0x2BD208;
inline constexpr u32 kWorldName4 = 0x2BD200;
inline constexpr u32 kWorldName5 = 0x2BD1F0;
inline constexpr u32 kWorldName6 = 0x2BD1E8;
inline constexpr u32 kWorldName7 = 0x2BD1E0;
inline constexpr Guest<u32> kWorldSelectPromptOpen{0x336B70};
// The text heights by font slot (one float a slot), which the name's placement takes for
// the selected slot.
inline constexpr u32 kFontHeights = 0x33932C;

// The four-item menu: the items' positions (two floats) and rectangles (four bytes), the
// rows the return from play places (four floats each), and 1 while its quit prompt is open.
inline constexpr u32 kFourItemPositions = 0x2D926C;
inline constexpr u32 kFourItemRects = 0x2D928C;
inline constexpr u32 kFourItemRows = 0x2D9718;
inline constexpr Guest<u32> kFourItemPromptOpen{0x336CA8};

}  // namespace qv::game
