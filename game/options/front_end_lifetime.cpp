/*
 * Builds the front end, runs and draws its frames, and takes it down again. FrontEndSetUp creates
 * the world, the camera, the shared quad node and paint, the text and the texture slots before it
 * opens the splash. FrontEndStep then updates the screens, or holds them while a pulled controller
 * has the front end suspended, and FrontEndRender draws through FrontEndDraw2D inside the camera's
 * update. FrontEndShutdown frees what the set-up made, the camera before its world. Texture slot
 * loading, pad recording and a camera parameter are handled here too.
 */
#include "game/options/front_end_lifetime.h"

#include <bit>

#include "engine/pictures/textures.h"
#include "engine/transforms/cameras.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/components/drawable.h"
#include "game/levels/image_data.h"
#include "game/options/attract.h"
#include "game/options/image_data.h"
#include "game/options/texture_slots.h"
#include "game/records/pad_slot.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kFrameObjectWord = 4;
// The front end's world box: the maximum corner, then the minimum one.
constexpr f32 kWorldBox[] = {10.0f, 10.0f, 10.0f, -10.0f, -10.0f, -10.0f};
constexpr u32 kWorldBoxBytes = sizeof kWorldBox;
constexpr u32 kAttractSize = GameStateRecord::kSize;
constexpr u32 kStatsWindowMs = 1000;
constexpr u32 kClearImage = 1;
constexpr u32 kClearDepth = 2;
constexpr u32 kMessagePanelMode = 1;

// The pause box: its placement, fill, frame colours and text.
constexpr f32 kPauseBoxY = 0.38f;
constexpr f32 kPauseBoxWidth = 0.8f;
// 0.38 + 0.24 = 0.62, which leaves 0.38 below the box as well as above it.
constexpr f32 kPauseBoxHeight = 0.24f;
constexpr f32 kPauseFrameCorner = 0.02f;
constexpr f32 kPauseTextY = 0.41f;
constexpr f32 kPauseTextWidth = 1.0f;
constexpr f32 kPauseTextHeight = 0.2f;
constexpr u8 kPauseFont = 4;
constexpr u8 kPauseFill[] = {116, 116, 166, 220};
constexpr u8 kPauseFrameTop[] = {212, 221, 246, 255};
constexpr u8 kPauseFrameBottom[] = {127, 148, 233, 255};
constexpr u32 kPlacementBytes = 16;
constexpr u32 kPauseTextBytes = 64;
constexpr u32 kExtensionBytes = 4;
// The fourth of the extension's bytes is for the terminator.
constexpr u32 kExtensionLength = 3;

f32 F(Env& g, f64 value) {
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, value));
}

// The address can be 0, and callers test it before use.
Guest<GameStateRecord> Attract(Env& g) {
  return CurrentGameState(g);
}

void StoreColour(Env& g, u32 at, const u8 (&colour)[4]) {
  for (u32 i = 0; i < 4; ++i) g.Store<u8>(at + i, colour[i]);
}

void PauseBox(Env& g) {
  // Each local's offset is 4 plus the sizes of the locals up to and including itself. With 16-byte
  // placements and colour blocks that gives 20, 36, 52, 68 and 132, so none overlaps another. A
  // new local needs its size added both here and in the offsets after it.
  GuestFrame frame(g, 0, 2 * kPlacementBytes + 2 * QuadColours::kSize + kPauseTextBytes);
  const u32 placement = frame.Local(kFrameObjectWord + kPlacementBytes, kPlacementBytes);
  const u32 second = frame.Local(kFrameObjectWord + 2 * kPlacementBytes, kPlacementBytes);
  const u32 fill =
      frame.Local(kFrameObjectWord + 2 * kPlacementBytes + QuadColours::kSize, QuadColours::kSize);
  const u32 colours = frame.Local(kFrameObjectWord + 2 * kPlacementBytes + 2 * QuadColours::kSize,
                                  QuadColours::kSize);
  const u32 text =
      frame.Local(kFrameObjectWord + 2 * kPlacementBytes + 2 * QuadColours::kSize + kPauseTextBytes,
                  kPauseTextBytes);
  const Guest<PadManager> input = g[CurrentShell(g)].pad_manager();
  // Port 0 prints as 1 and port 1 as 2. Without a pad manager, or with one that takes any port,
  // the text names 1.
  const s8 port = input ? s8{g[input].port()} : PadManager::kAnyPort;
  const u32 digit = port == PadManager::kAnyPort ? u32{'1'} : u32{'1'} + static_cast<u8>(port);
  g.Call(sym::game::CrtSprintf, text, kPauseFormat, digit);

  // Centres the box: with a divisor of 2, (1 - 0.8) / 2 = 0.1.
  const f32 x = F(g, static_cast<f64>(F(g, static_cast<f64>(g[kFloatOne]) - kPauseBoxWidth)) /
                         g[kView2DDivisor]);
  for (const u32 at : {placement, second}) {
    g.Call(sym::game::SetMemberQuad, at, std::bit_cast<u32>(x), std::bit_cast<u32>(kPauseBoxY),
           std::bit_cast<u32>(kPauseBoxWidth), std::bit_cast<u32>(kPauseBoxHeight));
  }
  // All four corners get one colour, so the fill is flat, while the frame below runs from one
  // colour to another.
  for (u32 corner = 0; corner < 4; ++corner) StoreColour(g, fill + 4 * corner, kPauseFill);
  g.Call(sym::game::DrawWidgetGraphics, placement, fill, 0.0f);
  StoreColour(g, colours, kPauseFrameTop);
  StoreColour(g, colours + 4, kPauseFrameTop);
  StoreColour(g, colours + 8, kPauseFrameBottom);
  StoreColour(g, colours + 12, kPauseFrameBottom);
  // The same 0.02 is both the corner size and the outline factor. Being non-zero, it gives an
  // outline over the fill instead of a second filled box.
  g.Call(sym::game::DrawTextBlock, placement, kPauseFrameCorner, colours, kPauseFrameCorner);

  g.Call(sym::game::SetDrawColour, 155u, 55u, 55u, 255u);
  g.Call(sym::game::SetGlobalColour, u8{0}, u8{0}, u8{0}, u8{0});
  // Held at 1 for this one print and put back to 0 after it, so text printed later does not take
  // it over.
  g.Call(sym::game::SetSharedInt, s32{1});
  g.Call(sym::game::TextPrintBox, text, 0.0f, kPauseTextY, kPauseTextWidth, kPauseTextHeight,
         kPauseFont);
  g.Call(sym::game::SetSharedInt, s32{0});
}

// Takes the camera apart from the outside in: its visible sectors, its frame, its two rasters,
// then the camera itself. The sectors are freed through the world, so this must run while the
// world still exists.
void DestroyCamera(Env& g) {
  const u32 camera = g.Load<u32>(kFrontEndCameraWord);
  const u32 world = g[kFrontEndWorld];
  if (camera == 0 || world == 0) return;
  g.Call(sym::game::CameraFreeVisibleSectors, world, camera);
  const Camera c = g[Guest<Camera>{camera}];
  if (const u32 frame = c.frame().Get().address; frame != 0) {
    // Detached first, so the camera does not hold a frame that has been destroyed.
    g.Call(sym::game::ObjectSetFrame, camera, 0u);
    g.Call(sym::game::FrameDestroy, frame);
  }
  for (auto raster : {c.raster(), c.second_raster()}) {
    if (raster == 0) continue;
    g.Call(sym::game::RasterDestroy, u32{raster});
    // `raster` refers to the field in guest memory, so this clears the camera's own field before
    // the camera is destroyed.
    raster = 0;
  }
  g.Call(sym::game::CameraDestroy, camera);
  // With the word at 0, a second call returns at the top.
  g.Store<u32>(kFrontEndCameraWord, 0);
}

// Adds up the frame rate and the counters over a window of at least 1000 ms. The frame that fills
// the window closes it and is not counted: at 100 ms a frame, nine are counted and the tenth gives
// 9 x 1000 / 1000 = 9.
void CountStatistics(Env& g) {
  g[kStatsWindow] = g[kStatsWindow] + ScreenFrameTime(g);
  const u32 window = g[kStatsWindow];
  if (window < kStatsWindowMs) {
    g[kStatsFrames] = g[kStatsFrames] + 1;
    for (u32 i = 0; i < kStatCount; ++i) {
      // The counters are whole numbers, and each is added to a float sum once a frame.
      const u32 sum = kStatSums + 4 * i;
      g.Store<f32>(sum, F(g, static_cast<f64>(g.Load<f32>(sum)) +
                                 static_cast<f64>(g.Load<u32>(kStatCounters + 4 * i))));
    }
    return;
  }
  const u32 frames = g[kStatsFrames];
  g[kStatsFps] = F(g, static_cast<f64>(frames) * 1000.0 / static_cast<f64>(window));
  for (u32 i = 0; i < kStatCount; ++i) {
    const u32 sum = kStatSums + 4 * i;
    // A window that one long frame filled counted no frame: its averages stay the last ones.
    if (frames != 0) {
      g.Store<f32>(kStatAverages + 4 * i,
                   F(g, static_cast<f64>(g.Load<f32>(sum)) / static_cast<f64>(frames)));
    }
    // Cleared whether or not an average was made, so the next window starts from nothing.
    g.Store<f32>(sum, 0.0f);
  }
  // Starts again from 0; time beyond the 1000 ms is not carried into the next window.
  g[kStatsWindow] = 0;
  g[kStatsFrames] = 0;
}

}  // namespace

u32 FrontEndSetUp(Env& g) {
  g[kFrontEndSuspended] = 0;
  g[kFrameResult] = 0;
  u32 world = 0;
  {
    // The box is needed only during the create call, and the inner scope gives its frame space
    // back straight after.
    GuestFrame frame(g, 0, kWorldBoxBytes);
    const u32 box = frame.Local(kFrameObjectWord + kWorldBoxBytes, kWorldBoxBytes);
    for (u32 i = 0; i < 6; ++i) g.Store<f32>(box + 4 * i, kWorldBox[i]);
    world = g.Call(sym::game::WorldCreate, box);
  }
  g[kFrontEndWorld] = world;
  // Without a world the rest is skipped: no camera, node, paint, text, texture slots or splash.
  // The result is 1 on this path as well.
  if (world == 0) {
    g.Call(sym::game::ConsoleDebugBreak, kWorldFailedMessage);
    return 1;
  }
  if (const u32 camera = g.Call(sym::game::CameraCreateForWorld, world, 0u); camera != 0) {
    g.Store<u32>(kFrontEndCameraWord, camera);
    // The two words hold the same camera. Drawing reads the view camera, while the shutdown frees
    // the other.
    g[kViewCamera] = camera;
    g.Call(sym::game::Open2D, camera);
  }
  if (g[kViewCamera] != 0) {
    // A path made just to measure the view. Its bounds are written from kView2DOffsetX onward, and
    // it is destroyed at once.
    const u32 node = g.Call(sym::game::PathCreate);
    g.Call(sym::game::PathSetToView, node);
    g.Call(sym::game::PathGetBounds, node, kView2DOffsetX.address);
    g.Call(sym::game::PathDestroy, node);
  }
  // The pair that the quads in draw_2d.cpp go through. They are made even when no camera could be
  // created, and FrontEndShutdown destroys them.
  g[kQuadNode] = g.Call(sym::game::PathCreate);
  g[kQuadPaint] = g.Call(sym::game::PaintCreate);
  g.Call(sym::game::TextInit);
  g.Call(sym::game::TexSlotsInit);
  g.Call(sym::game::ScreenFadeClearTimers);
  // The block's address goes into the game state pointer, where Attract finds it in each later
  // frame.
  CreateInFrame(g, kAttractSize, sym::game::AttractCreateUnwind.address,
                kGameStateRecordPointer.As<u32>(),
                [&](u32 block) { return AttractInit(g, Guest<GameStateRecord>{block}); });
  // The front end's start routine is the controller's splash opening, which takes no
  // argument: the 1 the start pushes is the splash start's own variant.
  g.Call(sym::game::FrontEndShowSplash, kFrontEndController.address);
  return 1;
}

u32 FrontEndStep(Env& g) {
  const Shell shell = g[CurrentShell(g)];
  // Read before the attract update, so the start button is tested as it stood when the frame
  // began.
  u32 pressed = shell.buttons();
  g.Call(sym::game::UpdateStreaks);
  const Guest<GameStateRecord> attract = Attract(g);
  // A controller that could not be allocated has no update and no state.
  if (attract.address != 0) AttractUpdate(g, attract);
  // Play counts as such only with a record whose state is kAttractOff. A missing record counts as
  // not playing.
  const bool playing = attract.address != 0 && g[attract].state_code() == kAttractOff;
  const Guest<PadManager> input = shell.pad_manager();
  const u32 connected = input ? g.Call(sym::game::InputConnected, input.address) : 0u;
  // Outside play the pad is reported as connected, whatever the input says.
  g[kPadConnected] = playing ? static_cast<s32>(connected) : 1;
  // Without an input source the front end cannot tell a pulled controller: it never pauses.
  const bool any_port = !input || g[input].port() == PadManager::kAnyPort;
  if (!any_port) {
    // While playing, a pulled controller suspends again on each frame, so start resumes only once
    // the controller is back.
    if (playing && connected == 0) {
      g[kFrontEndSuspended] = 1;
    } else if (g[kFrontEndSuspended] != 0 && (pressed & kPadStart) != 0) {
      g[kFrontEndSuspended] = 0;
      // The press that ends the pause is used up here; otherwise the screens updated below would
      // act on the same start.
      shell.buttons() = 0;
      shell.held_buttons() = 0;
      pressed = 0;
    }
    if (g[kFrontEndSuspended] == 0) g[kFrameResult] = 1;
  }
  // Suspension holds the screens alone. The HUD, the screen fade and the statistics after it go
  // on, and the frame's result is 0.
  if (g[kFrontEndSuspended] == 0) {
    g.Call(sym::game::FrontEndPreUpdate, kFrontEndController.address);
    g[kFrameResult] = g.Call(sym::game::FrontEndUpdate, kFrontEndController.address);
  } else {
    g[kFrameResult] = 0;
  }
  g.Call(sym::game::HudUpdate);
  g.Call(sym::game::ScreenFade);
  CountStatistics(g);
  return g[kFrameResult];
}

u32 FrontEndRender(Env& g) {
  const u32 camera = g[kViewCamera];
  // Without a view camera nothing is cleared or drawn, and the result is still 1.
  if (camera == 0) return 1;
  {
    // One 4-byte colour of zero serves both clears, first the image and then the depth.
    GuestFrame frame(g, 0, 4);
    const u32 colour = frame.Local(kFrameObjectWord + 4, 4);
    g.Store<u32>(colour, 0);
    g.Call(sym::game::CameraClear, camera, colour, kClearImage);
    g.Call(sym::game::CameraClear, camera, colour, kClearDepth);
  }
  g.Call(sym::game::CameraBeginUpdate, camera);
  // The drawing has to fall between the camera's begin and end, and the raster is shown only after
  // the end.
  FrontEndDraw2D(g);
  g.Call(sym::game::CameraEndUpdate, camera);
  g.Call(sym::game::ShowCameraRaster, camera);
  return 1;
}

// Draws in layers, from the streaks up to the fade overlay. The order of the calls is the order on
// the screen, so moving one changes what covers what.
void FrontEndDraw2D(Env& g) {
  g.Call(sym::game::OptionsApplyValues);
  g.Call(sym::game::DrawStreaks);
  // Without a panel there is nothing to draw.
  const u32 panel = g.Load<u32>(kRequestRecord);
  if (g[CurrentShell(g)].level_index() == kMessagePanelMode && panel != 0) {
    g.Call(sym::game::MessagePanelDraw, panel);
  }
  g.Call(sym::game::FrontEndCallCurrentScreen, kFrontEndController.address);
  g.Call(sym::game::HudDraw);
  g.Call(sym::game::DrawScreenFadeOverlay);
  // Sets the draw colour, the global colour and the slot afresh, so that what the overlay left
  // behind does not reach the text after it.
  g.Call(sym::game::SetDrawColour, 255u, 255u, 255u, 255u);
  g.Call(sym::game::SetGlobalColour, u8{50}, u8{50}, u8{50}, u8{120});
  g.Call(sym::game::SelectSlotIfPresent, u8{0});
  // Comes after the fade overlay, so the fade does not cover it, and before the close, because its
  // placement needs the 2-D transform.
  if (g[kFrontEndSuspended] == 1) PauseBox(g);
  g.Call(sym::game::OptionsSetDefaults);
}

u32 FrontEndShutdown(Env& g) {
  if (const u32 paint = g[kQuadPaint]; paint != 0) {
    g.Call(sym::game::PaintDestroy, paint);
    // Cleared after the destroy, as the node is below, so that a second shutdown skips it.
    g[kQuadPaint] = 0;
  }
  if (const u32 node = g[kQuadNode]; node != 0) {
    g.Call(sym::game::PathDestroy, node);
    g[kQuadNode] = 0;
  }
  g.Call(sym::game::TexSlotsShutdown);
  if (const Guest<GameStateRecord> attract = Attract(g); attract.address != 0) {
    AttractRelease(g, attract);
    // The 1 asks AttractDestroy to free the block as well.
    AttractDestroy(g, attract, 1);
  }
  // Before the world is destroyed, because DestroyCamera returns without freeing anything when the
  // world is 0 and hands the world to the sector call.
  DestroyCamera(g);
  g.Call(sym::game::WorldDestroy, u32{g[kFrontEndWorld]});
  FrontEndIdle(g);
  g.Call(sym::game::UnloadFonts);
  g.Call(sym::game::FrontEndClose, kFrontEndController.address);
  return 1;
}

// Hands on the first float of the camera's record plus one, 1.5 for 0.5, and only when it has
// changed. It keeps its own last value, apart from the near clip that OptionsApplyValues remembers
// for the same parameter.
void SyncCameraParam(Env& g, u32) {
  constexpr u32 kRecordBytes = 64;
  GuestFrame frame(g, 0, kRecordBytes);
  const u32 record = frame.Local(kFrameObjectWord + kRecordBytes, kRecordBytes);
  const u32 holder = CurrentCameraControllerUnchecked(g).address;
  // The value is read from the address the call returns, not straight from the local passed in.
  const u32 copied = g.Call(sym::game::CameraGetFrame, holder, record);
  const f32 n = g.Load<f32>(copied);
  if (n == g[kLastCameraParam]) return;
  g.Call(sym::game::SetPositiveFloatParam, F(g, static_cast<f64>(n) + g[kFloatOne]));
  g[kLastCameraParam] = n;
}

u32 TexSlotLoad(Env& g, s32 id) {
  const TexSlot slot = g[TexSlotOf(id)];
  const u32 name = slot.name();
  // A slot with no name or an empty one gives 0 without a log entry, unlike a read that fails.
  if (name == 0 || g.Load<u8>(name) == 0) return 0;
  // Set before either read, so the name is looked up in the texture folder.
  g.Call(sym::game::ImageSetSearchPath, u32{g[kTextureFolder]});
  GuestFrame frame(g, 0, kExtensionBytes);
  const u32 ext = frame.Local(kFrameObjectWord + kExtensionBytes, kExtensionBytes);
  const u32 length = GuestStrlen(g, name);
  // A name shorter than the extension is compared whole.
  const u32 tail = length > kExtensionLength ? name + length - kExtensionLength : name;
  // Three characters are copied and the terminator is stored by hand, as the copy need not add
  // one. A name of seven characters is copied from its fifth.
  GuestStrncpy(g, ext, tail, kExtensionLength);
  g.Store<u8>(ext + kExtensionLength, 0);
  const u32 texture = GuestStrcmp(g, ext, kImageFileExtension) == 0
                          ? g.Call(sym::game::TextureReadDdsFile, name)
                          : g.Call(sym::game::TextureRead, name, 0u);
  // Stored before the test, so a failed read leaves the slot at 0 and not at an earlier texture.
  slot.texture() = texture;
  if (texture == 0) {
    g.Call(sym::game::TexSlotLogAdd, id, u8{2});
    return 0;
  }
  g.Call(sym::game::TexSlotLogAdd, id, u8{1});
  // Only the low byte of the slot's flags becomes the filter.
  g[Guest<Texture>{texture}].filter() = static_cast<u8>(slot.flags());
  return texture;
}

// Refuses with 0 during playback and changes nothing. Otherwise it starts an empty recording, even
// when one was already running.
u32 InputStartRecording(Env& g, Guest<PadManager> self) {
  const PadManager p = g[self];
  if (p.mode() == PadManager::kPlayback) return 0;
  if (p.count() != 0 || p.first() != 0) g.Call(sym::game::InputClearList, self.address);
  p.mode() = PadManager::kRecord;
  p.hold() = 0;
  // Times are counted from the world's present time, so a world root must be current when this is
  // called.
  p.last_time() = g[CurrentWorldRoot(g)].time();
  return 1;
}

// The list is cleared while the pads are still open, and the result is that of closing them.
u32 PadManagerRelease(Env& g, Guest<PadManager> self) {
  g.Call(sym::game::InputClearList, self.address);
  return g.Call(sym::game::ClosePads);
}

// Bit 0 of the flags frees the block. The address comes back either way, and after a free it must
// not be read through.
u32 AttractDestroy(Env& g, Guest<GameStateRecord> self, u32 flags) {
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

// Has nothing to release. FrontEndShutdown calls it before the destroy, and the table below
// registers it for guest callers.
void AttractRelease(Env&, Guest<GameStateRecord>) {}

void FrontEndIdle(Env&) {}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FrontEndSetUp),
    QV_SYMBOL_ROW(Cdecl, game::FrontEndStep),
    QV_SYMBOL_ROW(Cdecl, game::FrontEndRender),
    QV_SYMBOL_ROW(Cdecl, game::FrontEndDraw2D),
    QV_SYMBOL_ROW(Cdecl, game::FrontEndShutdown),
    QV_SYMBOL_ROW(Thiscall, game::SyncCameraParam),
    QV_SYMBOL_ROW(Cdecl, game::TexSlotLoad),
    QV_SYMBOL_ROW(Thiscall, game::InputStartRecording),
    QV_SYMBOL_ROW(Thiscall, game::PadManagerRelease),
    QV_SYMBOL_ROW(Thiscall, game::AttractDestroy),
    QV_SYMBOL_ROW(Thiscall, game::AttractRelease),
    QV_SYMBOL_ROW(Cdecl, game::FrontEndIdle),
    QV_SYMBOL_ROW(Cdecl, game::AttractCreateUnwind),
};
// clang-format on

}  // namespace
}  // namespace qv::game
