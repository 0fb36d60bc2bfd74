#pragma once
// The values of the game image and the module words that the 2-D layer of game/options/
// is the first to read, by role, read in place at each use. Those with no known address
// take slots 4120 to 4599, 4600 to 4799, 6000 to 6999 (the streaks), 7000 to 7499 (the
// options screens), 8000 to 8499 (the front end's lifetime), 17000 to 17999 (the save and
// load screen) and 18000 to 18999 (the message panel and the HUD) of the placeholder block.

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"

namespace qv::game {

// The widgets' sizing: the reference width and height a texel count is divided by, and
// the quantum a size is truncated to (f32).
inline constexpr Guest<f32> kRefWidth{PlaceholderSlot(4120)};
inline constexpr Guest<f32> kRefHeight{PlaceholderSlot(4121)};
inline constexpr Guest<f32> kSizeQuantum{PlaceholderSlot(4122)};
// The texel scales of sprite placement (kAtlasScale, in game/levels/image_data.h) and of
// its twin (f32).
inline constexpr Guest<f32> kAtlasScaleAlt{PlaceholderSlot(4123)};

// The texture slots: 32 records of 12 bytes; the registry of the image, 32 entries of 40
// bytes; the texture folder's file-name part (32 bytes); the load log, 160 entries of 8
// bytes, with its scroll timer and the folder path's word; the log's three labels (15 bytes
// each, for kinds 1, 2 and 3) and its line format (64 bytes).
inline constexpr u32 kTexSlots = 0x339AE0;
inline constexpr u32 kTexSlotRegistry = 0x2DC190;
inline constexpr u32 kTextureFolderName = PlaceholderSlot(4124);
inline constexpr Guest<u32> kTextureFolder{PlaceholderSlot(4132)};
inline constexpr Guest<u32> kTexLogTimer{PlaceholderSlot(4133)};
inline constexpr u32 kTexSlotLog = PlaceholderSlot(4134);  // to slot 4453
inline constexpr u32 kTexLogLabels = PlaceholderSlot(4454);
inline constexpr u32 kTexLogFormat = PlaceholderSlot(4466);

// The 2-D drawing (its camera is kViewCamera): the node and the paint every quad is drawn
// through; the near clip last handed on; the 2-D transform's offset and scale (two f32
// each); Ky and Kd of the view window's transform, K2 of the untextured quad's line width
// (f32); the draw colour.
inline constexpr Guest<u32> kQuadNode{PlaceholderSlot(4482)};
inline constexpr Guest<u32> kQuadPaint{PlaceholderSlot(4483)};
inline constexpr Guest<f32> kLastNearClip{PlaceholderSlot(4484)};
inline constexpr Guest<f32> kView2DOffsetX{PlaceholderSlot(4485)};
inline constexpr Guest<f32> kView2DOffsetY{PlaceholderSlot(4486)};
inline constexpr Guest<f32> kView2DScaleX{PlaceholderSlot(4487)};
inline constexpr Guest<f32> kView2DScaleY{PlaceholderSlot(4488)};
inline constexpr Guest<f32> kView2DVertical{PlaceholderSlot(4489)};
inline constexpr Guest<f32> kView2DDivisor{PlaceholderSlot(4490)};
inline constexpr Guest<f32> kQuadLineFactor{PlaceholderSlot(4491)};
inline constexpr u32 kDrawColour = 0x33C354;

// The fonts: the size factor of each of the ten slots (f32); the paint that holds the text
// colour, with the flag byte stored after it; the files of slots 0, 2, 4 and 6 and the
// font folder's name (32 bytes each); the text box's margin M and its lift N (f32).
inline constexpr u32 kFontSizes = PlaceholderSlot(4492);
inline constexpr Guest<u32> kDrawFont{PlaceholderSlot(4502)};
inline constexpr Guest<u8> kTextFlag{PlaceholderSlot(4503)};
inline constexpr u32 kFontFiles = PlaceholderSlot(4504);  // 4 x 32 bytes
inline constexpr u32 kFontFolderName = PlaceholderSlot(4536);
inline constexpr Guest<f32> kTextBoxMargin{PlaceholderSlot(4544)};
inline constexpr Guest<f32> kTextBoxLift{PlaceholderSlot(4545)};

// The widget effects' clocks and values (u32 milliseconds, the flip's progress f32, the
// pulses' values and directions s32).
inline constexpr Guest<u32> kScrollClocks{PlaceholderSlot(4546)};  // four words
inline constexpr Guest<u32> kBlinkClock{PlaceholderSlot(4550)};
inline constexpr Guest<u32> kDriftClock{PlaceholderSlot(4551)};
inline constexpr Guest<f32> kFlipProgress{PlaceholderSlot(4552)};
inline constexpr Guest<u32> kPulseAClock{PlaceholderSlot(4553)};
inline constexpr Guest<s32> kPulseAValue{PlaceholderSlot(4554)};
inline constexpr Guest<s32> kPulseAUp{PlaceholderSlot(4555)};
inline constexpr Guest<u32> kPulseBClock{PlaceholderSlot(4556)};
inline constexpr Guest<s32> kPulseBValue{PlaceholderSlot(4557)};
inline constexpr Guest<s32> kPulseBUp{PlaceholderSlot(4558)};
inline constexpr Guest<u32> kBobClock{PlaceholderSlot(4559)};
// The effects' constants, by the letters of their formulas: A and E doubles, the rest f32.
inline constexpr Guest<f64> kEffectTimeDivisor{PlaceholderSlot(4560)};  // A
inline constexpr Guest<f32> kBlinkNumerator{PlaceholderSlot(4562)};     // B
inline constexpr Guest<f32> kZoomUnit{PlaceholderSlot(4563)};           // C
inline constexpr Guest<f32> kZoomCentring{PlaceholderSlot(4564)};       // D
inline constexpr Guest<f64> kDriftTimeDivisor{PlaceholderSlot(4565)};   // E
inline constexpr Guest<f32> kDriftFactor{PlaceholderSlot(4567)};        // F
inline constexpr Guest<f32> kEffectDivisor{PlaceholderSlot(4568)};      // G
inline constexpr Guest<f32> kFlipPhase1{PlaceholderSlot(4569)};         // H
inline constexpr Guest<f32> kFlipPhase2{PlaceholderSlot(4570)};         // I
inline constexpr Guest<f32> kFlipPhase3{PlaceholderSlot(4571)};         // J
inline constexpr Guest<f32> kPulseOffsetRise{PlaceholderSlot(4572)};    // P1
inline constexpr Guest<f32> kPulseOffsetFall{PlaceholderSlot(4573)};    // P2
inline constexpr Guest<f32> kZoomStep{PlaceholderSlot(4574)};           // S
inline constexpr Guest<f32> kPulseAStepFactor{PlaceholderSlot(4575)};   // U
inline constexpr Guest<f32> kPulseBStepFactor{PlaceholderSlot(4576)};   // V
inline constexpr Guest<f32> kDimDivisor{PlaceholderSlot(4577)};         // W
// The fixed zooms' jump table (a word per mode 31 to 35) and its five case labels, in the
// order of the routine's bodies (zooms 1.1, 1.2, 1.3, 1.4, 1.5).
inline constexpr u32 kFixedZoomTable = PlaceholderSlot(4578);
inline constexpr u32 kFixedZoomLabels = PlaceholderSlot(4583);
inline constexpr u32 kFixedZoomCount = 5;

// The loading screen: its icon, bar and bar frame (80 bytes each), the word whose bits 0, 1
// and 2 say each is set up, and the level last drawn. The bar is full at kSizeQuantum.
inline constexpr u32 kLoadingIcon = PlaceholderSlot(4600);      // to slot 4619
inline constexpr u32 kLoadingBar = PlaceholderSlot(4620);       // to slot 4639
inline constexpr u32 kLoadingBarFrame = PlaceholderSlot(4640);  // to slot 4659
inline constexpr Guest<u32> kLoadingSetUp{PlaceholderSlot(4660)};
inline constexpr Guest<u32> kLoadingLevel{PlaceholderSlot(4661)};

// The controller ports: the switch that lets the left stick give the direction bits, and
// the constants c, s and t of its test, n = (c + axis) / s against c and t (f32).
inline constexpr Guest<s32> kStickNavigation{PlaceholderSlot(4662)};
inline constexpr Guest<f32> kNavStickOffset{PlaceholderSlot(4663)};   // c
inline constexpr Guest<f32> kNavStickDivisor{PlaceholderSlot(4664)};  // s
inline constexpr Guest<f32> kNavStickLow{PlaceholderSlot(4665)};      // t

// The two-button prompt: its labels' first x K1 and their spacing K2 (f32).
inline constexpr Guest<f32> kPromptLabelX{PlaceholderSlot(4666)};
inline constexpr Guest<f32> kPromptLabelSpacing{PlaceholderSlot(4667)};

// The screen-position page: its fade level, exit reason and exit counter (bytes); the
// title's position (two f32) and texel rectangle (four bytes u, v, w, h), and the four
// pictures' positions and rectangles in the same forms.
inline constexpr Guest<u8> kScreenOffsetFadeLevel{PlaceholderSlot(4668)};
inline constexpr Guest<u8> kScreenOffsetExitReason{PlaceholderSlot(4669)};
inline constexpr Guest<u8> kScreenOffsetExitStep{PlaceholderSlot(4670)};
inline constexpr u32 kScreenOffsetTitlePosition = PlaceholderSlot(4671);  // to slot 4672
inline constexpr u32 kScreenOffsetTitleRect = PlaceholderSlot(4673);
inline constexpr u32 kScreenOffsetPicturePositions = PlaceholderSlot(4674);  // to slot 4681
inline constexpr u32 kScreenOffsetPictureRects = PlaceholderSlot(4682);      // to slot 4685

// The streak-lines background: the effect's switch (s32), the reciprocal of w its vertices
// carry and the band of the streak being set; the values of the streak being thrown in
// (f32); per streak its start and end (four f32, screen fractions, y upward), its life (s8)
// and its per-frame motion (f32); the vertex buffer's word.
inline constexpr Guest<u32> kStreakVertices{0x3380A4};
inline constexpr Guest<s32> kStreaksOn{PlaceholderSlot(6000)};
inline constexpr Guest<f32> kStreakRhw{PlaceholderSlot(6001)};
inline constexpr Guest<u8> kStreakBand{PlaceholderSlot(6002)};
inline constexpr Guest<f32> kStreakStartX{PlaceholderSlot(6003)};
inline constexpr Guest<f32> kStreakStartY{PlaceholderSlot(6004)};
inline constexpr Guest<f32> kStreakSpeed{PlaceholderSlot(6005)};
inline constexpr Guest<f32> kStreakLength{PlaceholderSlot(6006)};
inline constexpr Guest<f32> kStreakSlope{PlaceholderSlot(6007)};
inline constexpr u32 kStreakPositions = PlaceholderSlot(6008);  // to slot 6487
inline constexpr u32 kStreakLives = PlaceholderSlot(6488);      // to slot 6517
inline constexpr u32 kStreakDx = PlaceholderSlot(6518);         // to slot 6637
inline constexpr u32 kStreakDy = PlaceholderSlot(6638);         // to slot 6757
// The streaks' game data: the band thresholds T1 and T2 and the divisor N0 of the band
// test; per band (three entries) the two vertex colours (bytes R, G, B, A), the speed base,
// factor and minimum, and the length base; the start's scale Sx, the random divisor D, the
// length divisor Kd and minimum, the slant origin (Px, Py), the length unit and the life
// base (f32).
inline constexpr Guest<f32> kStreakBandLow{PlaceholderSlot(6758)};        // T1
inline constexpr Guest<f32> kStreakBandHigh{PlaceholderSlot(6759)};       // T2
inline constexpr Guest<f32> kStreakBandDivisor{PlaceholderSlot(6760)};    // N0
inline constexpr u32 kStreakFirstColours = PlaceholderSlot(6761);         // to slot 6763
inline constexpr u32 kStreakSecondColours = PlaceholderSlot(6764);        // to slot 6766
inline constexpr u32 kStreakSpeedBases = PlaceholderSlot(6767);           // to slot 6769
inline constexpr u32 kStreakSpeedFactors = PlaceholderSlot(6770);         // to slot 6772
inline constexpr u32 kStreakMinSpeeds = PlaceholderSlot(6773);            // to slot 6775
inline constexpr u32 kStreakLengthBases = PlaceholderSlot(6776);          // to slot 6778
inline constexpr Guest<f32> kStreakStartScale{PlaceholderSlot(6779)};     // Sx
inline constexpr Guest<f32> kStreakRandomDivisor{PlaceholderSlot(6780)};  // D
inline constexpr Guest<f32> kStreakLengthDivisor{PlaceholderSlot(6781)};  // Kd
inline constexpr Guest<f32> kStreakMinLength{PlaceholderSlot(6782)};
inline constexpr Guest<f32> kStreakSlantX{PlaceholderSlot(6783)};  // Px
inline constexpr Guest<f32> kStreakSlantY{PlaceholderSlot(6784)};  // Py
inline constexpr Guest<f32> kStreakLengthUnit{PlaceholderSlot(6785)};
inline constexpr Guest<f32> kStreakLifeBase{PlaceholderSlot(6786)};

// The options menu: its rows' positions (five x, y f32 pairs), texel rectangles (five u, v,
// w, h f32 quadruples) and leaving targets (five pairs); its value pictures' positions
// (three pairs) and rectangles (three quadruples of bytes); the rows' resting x; the
// slide-in, selected-row and slide-out progress (f32); the game-wide secret mode (u32).
inline constexpr u32 kOptionsRowPositions = PlaceholderSlot(7000);    // to slot 7009
inline constexpr u32 kOptionsRowRects = PlaceholderSlot(7010);        // to slot 7029
inline constexpr u32 kOptionsRowTargets = PlaceholderSlot(7030);      // to slot 7039
inline constexpr u32 kOptionsValuePositions = PlaceholderSlot(7040);  // to slot 7045
inline constexpr u32 kOptionsValueRects = PlaceholderSlot(7046);      // to slot 7048
inline constexpr Guest<f32> kOptionsRowX{PlaceholderSlot(7049)};
inline constexpr Guest<f32> kOptionsSlideIn{PlaceholderSlot(7050)};
inline constexpr Guest<f32> kOptionsSelectMove{PlaceholderSlot(7051)};
inline constexpr Guest<f32> kOptionsSlideOut{PlaceholderSlot(7052)};
inline constexpr Guest<u32> kSecretCode{PlaceholderSlot(7053)};

// The sound page: its fade level, exit reason and exit counter (bytes); the title's
// position (two f32) and texel rectangle (four bytes u, v, w, h) and the three labels' in
// the same forms; the mode picture's x and rectangle per speaker mode and its y; the
// arrows' x per mode (left then right, f32), their y and rectangles (four signed bytes
// each); the empty and filled segments' rectangles; the bars' origin x, segment step, and
// each bar's x offset and y (f32).
inline constexpr Guest<u8> kSoundFadeLevel{PlaceholderSlot(7100)};
inline constexpr Guest<u8> kSoundExitReason{PlaceholderSlot(7101)};
inline constexpr Guest<u8> kSoundExitStep{PlaceholderSlot(7102)};
inline constexpr u32 kSoundTitlePosition = PlaceholderSlot(7103);  // to slot 7104
inline constexpr u32 kSoundTitleRect = PlaceholderSlot(7105);
inline constexpr u32 kSoundLabelPositions = PlaceholderSlot(7106);  // to slot 7111
inline constexpr u32 kSoundLabelRects = PlaceholderSlot(7112);      // to slot 7114
inline constexpr u32 kSoundModeX = PlaceholderSlot(7115);           // to slot 7117
inline constexpr u32 kSoundModeRects = PlaceholderSlot(7118);       // to slot 7120
inline constexpr Guest<f32> kSoundModeY{PlaceholderSlot(7121)};
inline constexpr u32 kSoundArrowX = PlaceholderSlot(7122);  // to slot 7127
inline constexpr Guest<f32> kSoundArrowY{PlaceholderSlot(7128)};
inline constexpr u32 kSoundArrowRects = PlaceholderSlot(7129);    // to slot 7130
inline constexpr u32 kSoundSegmentRects = PlaceholderSlot(7131);  // to slot 7132
inline constexpr Guest<f32> kSoundBarX{PlaceholderSlot(7133)};
inline constexpr Guest<f32> kSoundSegmentStep{PlaceholderSlot(7134)};
inline constexpr u32 kSoundBarOffsets = PlaceholderSlot(7135);  // x, y of each bar, to slot 7138

// The controller page: its fade level, exit reason, the steps of the layout-change and
// defaults blinks (bytes) and the layout change to make (s8); the thirteen widgets'
// positions (two f32 each) and texel rectangles (four bytes); the three callout index
// tables (seven bytes per layout: the button position, the first icon's rectangle, the
// second's), the button positions (two f32 each, 32 of them), the icon rectangles (four
// signed bytes, 32 of them), the controller picture's rectangle per layout (four signed
// bytes) and the icons' offsets from the label (first x, y, second x, y; f32).
inline constexpr Guest<u8> kControllerFadeLevel{PlaceholderSlot(7200)};
inline constexpr Guest<u8> kControllerExitReason{PlaceholderSlot(7201)};
inline constexpr Guest<u8> kControllerLayoutStep{PlaceholderSlot(7202)};
inline constexpr Guest<u8> kControllerDefaultsStep{PlaceholderSlot(7203)};
inline constexpr Guest<s8> kControllerLayoutDelta{PlaceholderSlot(7204)};
inline constexpr u32 kControllerPositions = PlaceholderSlot(7205);     // to slot 7230
inline constexpr u32 kControllerRects = PlaceholderSlot(7231);         // to slot 7243
inline constexpr u32 kCalloutButtonIndex = PlaceholderSlot(7244);      // to slot 7249
inline constexpr u32 kCalloutIconAIndex = PlaceholderSlot(7250);       // to slot 7255
inline constexpr u32 kCalloutIconBIndex = PlaceholderSlot(7256);       // to slot 7261
inline constexpr u32 kCalloutButtonPositions = PlaceholderSlot(7262);  // to slot 7325
inline constexpr u32 kCalloutIconRects = PlaceholderSlot(7326);        // to slot 7357
inline constexpr u32 kControllerLayoutRects = PlaceholderSlot(7358);   // to slot 7360
inline constexpr u32 kCalloutIconOffsets = PlaceholderSlot(7361);      // to slot 7364

// The front end's lifetime (game/options/front_end_lifetime.h), slots 8000 to 8499: its
// world; the controller state the pause test saw; the frame's result; the camera value last
// handed to the 2-D layer (f32); the statistics window (ms), its frames, its rate (f32), the
// 25 counters the game fills each frame, their sums and the last window's averages (f32);
// the pause box's format (64 bytes), the extension of the slots read as images (4 bytes) and
// the message of the debug break when the world cannot be made (64 bytes). The word that
// suspends the front end's update (1 while the pause box shows), which the controller's pause
// request reads too.
inline constexpr Guest<u32> kFrontEndSuspended{0x338B14};
inline constexpr Guest<u32> kFrontEndWorld{PlaceholderSlot(8000)};
inline constexpr Guest<s32> kPadConnected{PlaceholderSlot(8001)};
inline constexpr Guest<u32> kFrameResult{0x338BDC};
inline constexpr Guest<f32> kLastCameraParam{PlaceholderSlot(8002)};
inline constexpr Guest<u32> kStatsWindow{PlaceholderSlot(8003)};
inline constexpr Guest<u32> kStatsFrames{PlaceholderSlot(8004)};
inline constexpr Guest<f32> kStatsFps{PlaceholderSlot(8005)};
inline constexpr u32 kStatCount = 25;
inline constexpr u32 kStatCounters = PlaceholderSlot(8006);  // to slot 8030
inline constexpr u32 kStatSums = PlaceholderSlot(8031);      // to slot 8055
inline constexpr u32 kStatAverages = PlaceholderSlot(8056);  // to slot 8080
inline constexpr u32 kPauseFormat = PlaceholderSlot(8081);   // to slot 8096
inline constexpr u32 kImageFileExtension = PlaceholderSlot(8097);
inline constexpr u32 kWorldFailedMessage = PlaceholderSlot(8098);  // to slot 8113

// The attract controller (game/options/attract.h): the player count of the last demo (its
// start value the image's), the variant, the demo's game mode and the time in the current
// state (ms); the variant's divisor R and its bounds W1, W2 and C (f32); the three default
// demo names (40 bytes each).
inline constexpr Guest<u8> kDemoPlayers{PlaceholderSlot(8114)};
inline constexpr Guest<u8> kDemoVariant{PlaceholderSlot(8115)};
inline constexpr Guest<s32> kDemoLevel{PlaceholderSlot(8116)};
inline constexpr Guest<u32> kDemoClock{PlaceholderSlot(8117)};
inline constexpr Guest<f32> kDemoVariantDivisor{PlaceholderSlot(8118)};  // R
inline constexpr Guest<f32> kDemoVariantBound1{PlaceholderSlot(8119)};   // W1
inline constexpr Guest<f32> kDemoVariantBound2{PlaceholderSlot(8120)};   // W2
inline constexpr Guest<f32> kDemoVariantEnd{PlaceholderSlot(8121)};      // C
inline constexpr u32 kDemoDefaultNames = PlaceholderSlot(8122);          // to slot 8151

// The save and load screen (game/options/save_load_screen.h), slots 17000 to 17999: its
// call counter, message timer (ms), last storage result (0, 1 or -1) and device poll timer
// (ms); the front end's widget its enter places (80 bytes); the front end's two words and
// byte its save-mode leave tests; the slide's step and its lower and upper bounds (f32); the
// state machine's tables: a case byte per state 0 to 100, the handlers' jump table and their
// case labels, in the order of the handlers (kSaveLoadHandlers words each).
inline constexpr Guest<u32> kSaveTickCount{PlaceholderSlot(17000)};
inline constexpr Guest<u32> kSaveMessageTimer{PlaceholderSlot(17001)};
inline constexpr Guest<s8> kSaveResult{PlaceholderSlot(17002)};
inline constexpr Guest<u32> kDevicePollTimer{PlaceholderSlot(17003)};
inline constexpr u32 kSaveLoadPlacedWidget = PlaceholderSlot(17004);  // to slot 17023
inline constexpr Guest<u32> kFrontEndSaveWordA{PlaceholderSlot(17024)};
inline constexpr Guest<u32> kFrontEndSaveWordB{PlaceholderSlot(17025)};
inline constexpr Guest<u8> kFrontEndSaveByte{PlaceholderSlot(17026)};
inline constexpr Guest<f32> kSlotSlideStep{PlaceholderSlot(17027)};
inline constexpr Guest<f32> kSlotSlideLowerBound{PlaceholderSlot(17028)};
inline constexpr Guest<f32> kSlotSlideUpperBound{PlaceholderSlot(17029)};
inline constexpr u32 kSaveLoadHandlers = 40;
inline constexpr u32 kSaveLoadStateCases = PlaceholderSlot(17030);     // 101 bytes, to slot 17055
inline constexpr u32 kSaveLoadHandlerTable = PlaceholderSlot(17056);   // to slot 17095
inline constexpr u32 kSaveLoadHandlerLabels = PlaceholderSlot(17096);  // to slot 17135
// Its texts and formats (64 bytes each, from slot 17200): the no-device question and its two
// lines; the formats naming a device gone while saving and while loading, the first of each
// pair for an empty name; the acknowledge line; the save and load messages for results 0
// and 1; the saving and loading messages; the overwrite question, not enough space on the
// hard disk and on a unit, the save question and the load question's format (a save name);
// the empty slot and the unreadable slot's format (its name); preparing, nothing to load,
// timed out, the unusable device, a failed mount of the hard disk and of a unit, the format
// question, and a full hard disk and unit.
inline constexpr u32 kNoDeviceQuestion = PlaceholderSlot(17200);
inline constexpr u32 kNoDeviceLine1 = PlaceholderSlot(17216);
inline constexpr u32 kNoDeviceLine2 = PlaceholderSlot(17232);
inline constexpr u32 kSaveDeviceFormatUnnamed = PlaceholderSlot(17248);
inline constexpr u32 kSaveDeviceFormatNamed = PlaceholderSlot(17264);
inline constexpr u32 kLoadDeviceFormatUnnamed = PlaceholderSlot(17280);
inline constexpr u32 kLoadDeviceFormatNamed = PlaceholderSlot(17296);
inline constexpr u32 kAcknowledgeText = PlaceholderSlot(17312);
inline constexpr u32 kSaveFailedText = PlaceholderSlot(17328);
inline constexpr u32 kSavedText = PlaceholderSlot(17344);
inline constexpr u32 kLoadFailedText = PlaceholderSlot(17360);
inline constexpr u32 kLoadedText = PlaceholderSlot(17376);
inline constexpr u32 kSavingText = PlaceholderSlot(17392);
inline constexpr u32 kLoadingText = PlaceholderSlot(17408);
inline constexpr u32 kOverwriteQuestion = PlaceholderSlot(17424);
inline constexpr u32 kNoSpaceHardDiskText = PlaceholderSlot(17440);
inline constexpr u32 kNoSpaceUnitText = PlaceholderSlot(17456);
inline constexpr u32 kSaveQuestion = PlaceholderSlot(17472);
inline constexpr u32 kLoadQuestionFormat = PlaceholderSlot(17488);
inline constexpr u32 kEmptySlotMessage = PlaceholderSlot(17504);
inline constexpr u32 kUnreadableSlotFormat = PlaceholderSlot(17520);
inline constexpr u32 kPreparingText = PlaceholderSlot(17536);
inline constexpr u32 kNothingToLoadText = PlaceholderSlot(17552);
inline constexpr u32 kTimedOutText = PlaceholderSlot(17568);
inline constexpr u32 kUnusableDeviceText = PlaceholderSlot(17584);
inline constexpr u32 kMountFailedHardDiskText = PlaceholderSlot(17600);
inline constexpr u32 kMountFailedUnitText = PlaceholderSlot(17616);
inline constexpr u32 kFormatQuestion = PlaceholderSlot(17632);
inline constexpr u32 kFullHardDiskText = PlaceholderSlot(17648);
inline constexpr u32 kFullUnitText = PlaceholderSlot(17664);

// The message panel (game/options/message_panel.h), slots 18000 to 18299: the page ends (128
// words, -1 unused), the open kind, the page shown, the typing position and the character the
// typing end hides, typing done, the title highlight, the talk picture's switch, the slide
// step, the pages turned in the tutorial kind; the step, arrow, talk, blink-wait and blink
// clocks (ms) and the blink interval; the arrow's, blink's and talk's frames, steps (255 is
// -1) and the blink's steps done.
inline constexpr u32 kPageStartCount = 128;
inline constexpr u32 kPageStarts = PlaceholderSlot(18000);  // to slot 18127
inline constexpr Guest<u8> kMsgKind{PlaceholderSlot(18128)};
inline constexpr Guest<s32> kMsgPage{PlaceholderSlot(18129)};
inline constexpr Guest<s32> kMsgTypePos{PlaceholderSlot(18130)};
inline constexpr Guest<u8> kMsgSavedChar{PlaceholderSlot(18131)};
inline constexpr Guest<s32> kMsgTypeDone{PlaceholderSlot(18132)};
inline constexpr Guest<s32> kMsgTitleOn{PlaceholderSlot(18133)};
inline constexpr Guest<s32> kMsgTalkOn{PlaceholderSlot(18134)};
inline constexpr Guest<s32> kMsgSlideStep{PlaceholderSlot(18135)};
inline constexpr Guest<u8> kMsgPageCount{PlaceholderSlot(18136)};
inline constexpr Guest<u32> kMsgStepClock{PlaceholderSlot(18137)};
inline constexpr Guest<u32> kMsgArrowClock{PlaceholderSlot(18138)};
inline constexpr Guest<u32> kMsgTalkClock{PlaceholderSlot(18139)};
inline constexpr Guest<u32> kMsgBlinkWait{PlaceholderSlot(18140)};
inline constexpr Guest<u32> kMsgBlinkClock{PlaceholderSlot(18141)};
inline constexpr Guest<s32> kMsgBlinkInterval{PlaceholderSlot(18142)};
inline constexpr Guest<u8> kMsgArrowFrame{PlaceholderSlot(18143)};
inline constexpr Guest<u8> kMsgArrowDir{PlaceholderSlot(18144)};
inline constexpr Guest<u8> kMsgBlinkFrame{PlaceholderSlot(18145)};
inline constexpr Guest<u8> kMsgBlinkDir{PlaceholderSlot(18146)};
inline constexpr Guest<u8> kMsgBlinkSteps{PlaceholderSlot(18147)};
inline constexpr Guest<u8> kMsgTalkFrame{PlaceholderSlot(18148)};
inline constexpr Guest<u8> kMsgTalkDir{PlaceholderSlot(18149)};
// Its constants, by the letters of their formulas (f32): the tiles' x (X0 + X1 i / X2) and
// slide (Y1 - Y2 step / Y3), the arrow's strip K, the blink's K2 and M, the talk's U and V,
// the text box's height T1 + T2 z (the HUD's counts too) and the wrap's width L.
inline constexpr Guest<f32> kTileX0{PlaceholderSlot(18150)};
inline constexpr Guest<f32> kTileX1{PlaceholderSlot(18151)};
inline constexpr Guest<f32> kTileX2{PlaceholderSlot(18152)};
inline constexpr Guest<f32> kTileY1{PlaceholderSlot(18153)};
inline constexpr Guest<f32> kTileY2{PlaceholderSlot(18154)};
inline constexpr Guest<f32> kTileY3{PlaceholderSlot(18155)};
inline constexpr Guest<f32> kArrowStrip{PlaceholderSlot(18156)};     // K
inline constexpr Guest<f32> kBlinkStrip{PlaceholderSlot(18157)};     // K2
inline constexpr Guest<f32> kBlinkInset{PlaceholderSlot(18158)};     // M
inline constexpr Guest<f32> kTalkStrip{PlaceholderSlot(18159)};      // U
inline constexpr Guest<f32> kTalkInset{PlaceholderSlot(18160)};      // V
inline constexpr Guest<f32> kTextBoxBase{PlaceholderSlot(18161)};    // T1
inline constexpr Guest<f32> kTextBoxFactor{PlaceholderSlot(18162)};  // T2
inline constexpr Guest<f32> kWrapWidth{PlaceholderSlot(18163)};      // L
// Its texts: the addresses of the nine titles, the separator (16 bytes), the bodies' jump
// table (a word per kind) and its nine case labels in the order of the bodies (four plain
// texts, the one-glyph formats of the words +0, +132 and +36, the two-glyph formats of +116
// and +112 and of +124 and +108), the addresses of the four plain texts, the three one-glyph
// and the two two-glyph formats; the tutorial's page jump table (a word per count 2 to 7)
// and its six labels (highlight items 0, 1 and 2, highlight off, count cleared, nothing);
// the glyphs of the face buttons 0x10, 0x20, 0x40 and 0x80 (bytes).
inline constexpr u32 kMsgKinds = 9;
inline constexpr u32 kMsgTitles = PlaceholderSlot(18164);        // to slot 18172
inline constexpr u32 kMsgSeparator = PlaceholderSlot(18173);     // to slot 18176
inline constexpr u32 kMsgBodyTable = PlaceholderSlot(18177);     // to slot 18185
inline constexpr u32 kMsgBodyLabels = PlaceholderSlot(18186);    // to slot 18194
inline constexpr u32 kMsgPlainBodies = PlaceholderSlot(18195);   // to slot 18198
inline constexpr u32 kMsgGlyphFormats = PlaceholderSlot(18199);  // to slot 18201
inline constexpr u32 kMsgPairFormats = PlaceholderSlot(18202);   // to slot 18203
inline constexpr u32 kMsgPageTable = PlaceholderSlot(18204);     // to slot 18209
inline constexpr u32 kMsgPageLabels = PlaceholderSlot(18210);    // to slot 18215
inline constexpr u32 kFaceButtonGlyphs = PlaceholderSlot(18216);

// The HUD (game/options/hud.h), slots 18300 to 18499: counter A's position (two f32) and
// counter C's; the item selection's switch, the selected item (255 none), counter A's target,
// the count clock (ms), the timer's text (16 bytes), the HUD's style (1 items, 2 timer); the
// timer's text past an hour and its format, the count's format (16 bytes each); the byte
// table the player's +308 indexes; the constants (f32) of the item bar (B, C255, G, the full
// times of item 0 and of items 1 and 2), the digits (D0 to D2), the timer (E0, E1) and the
// item row (S, S0, S1).
inline constexpr u32 kHudPosA = 0x3394FC;
inline constexpr u32 kHudPosC = PlaceholderSlot(18300);  // to slot 18301
inline constexpr Guest<s32> kItemHighlight{PlaceholderSlot(18302)};
inline constexpr Guest<u8> kSelectedItem{PlaceholderSlot(18303)};
inline constexpr Guest<u16> kHudTargetA{PlaceholderSlot(18304)};
inline constexpr Guest<u32> kHudCountClock{PlaceholderSlot(18305)};
inline constexpr u32 kTimerText = PlaceholderSlot(18306);  // to slot 18309
inline constexpr Guest<u8> kHudStyle{PlaceholderSlot(18310)};
inline constexpr u32 kTimerOverText = PlaceholderSlot(18311);         // to slot 18314
inline constexpr u32 kTimerFormat = PlaceholderSlot(18315);           // to slot 18318
inline constexpr u32 kItemCountFormat = PlaceholderSlot(18319);       // to slot 18322
inline constexpr u32 kItemBlockTable = PlaceholderSlot(18323);        // 256 bytes, to slot 18386
inline constexpr Guest<f32> kItemBarHeight{PlaceholderSlot(18387)};   // B
inline constexpr Guest<f32> kItemBarFull{PlaceholderSlot(18388)};     // C255
inline constexpr Guest<f32> kItemBarDivisor{PlaceholderSlot(18389)};  // G
inline constexpr Guest<f32> kItem0Time{PlaceholderSlot(18390)};
inline constexpr Guest<f32> kItem12Time{PlaceholderSlot(18391)};
inline constexpr Guest<f32> kDigitOffset{PlaceholderSlot(18392)};   // D0
inline constexpr Guest<f32> kDigitSpacing{PlaceholderSlot(18393)};  // D1
inline constexpr Guest<f32> kDigitTexels{PlaceholderSlot(18394)};   // D2
inline constexpr Guest<f32> kTimerX0{PlaceholderSlot(18395)};       // E0
inline constexpr Guest<f32> kTimerStep{PlaceholderSlot(18396)};     // E1
inline constexpr Guest<f32> kItemSpacing{PlaceholderSlot(18397)};   // S
inline constexpr Guest<f32> kCountOffsetX{PlaceholderSlot(18398)};  // S0
inline constexpr Guest<f32> kCountOffsetY{PlaceholderSlot(18399)};  // S1
// The shared display record (the HUD's record begins at its first word): the two words the
// front end's mode sync clears and the points it shows (its third word is the front end's
// kDisplayShownC); and the level clock of the level the launch screen started, 0 without a
// level run, from which the timer counts.
inline constexpr Guest<u32> kDisplayShownA{0x339630};
inline constexpr Guest<u32> kDisplayShownB{0x3396E4};
inline constexpr Guest<u16> kDisplayPoints{0x339690};
inline constexpr Guest<u32> kLevelStartClock{0x336624};

}  // namespace qv::game
