/*
 * Paints the layer over the game picture: the achievement toast, the notes, the captions and,
 * last, the menu window. Draw asks the shell hooks, the clock and the snapshot tick afresh on
 * every call; the one thing it remembers itself is when the renderer fallback was first seen.
 * Notes go to the foreground draw list, placed against the main viewport. With the menu closed,
 * the call ends in ForgetMenuDrawn instead of the window.
 */
#include "menu/draw.h"

#include <atomic>
#include <cfloat>
#include <cstdio>

#include <imgui.h>

#include "base/hooks/menu_shell.h"
#include "base/hooks/snapshot.h"
#include "extras/achievements.h"
#include "menu/captions.h"
#include "menu/look.h"
#include "menu/menu.h"
#include "menu/menu_window.h"
#include "runtime/kernel/clock.h"

namespace qv::menu {
namespace {

constexpr ImU32 kNoteColour = IM_COL32(255, 220, 90, 230);
constexpr int64_t kSnapshotNoteMs = 3000;
constexpr double kFallbackNoteSeconds = 12;

std::atomic<TickFunction> g_tick{nullptr};
// The Dear ImGui time of the first frame that saw the fallback; below 0 before it.
double g_fallback_start = -1;

int64_t NoteTick() {
  if (TickFunction tick = g_tick.load(); tick != nullptr) return tick();
  return app::GetSnapshotSources().tick_ms();
}

void Note(ImDrawList* dl, float m, ImVec2 position, const char* text) {
  dl->AddText(ImGui::GetFont(), m, position, kNoteColour, text);
}

}  // namespace

void Draw(double) {
  ImGuiIO& io = ImGui::GetIO();
  const bool open = IsOpen();
  // With the flag set, Dear ImGui's back end leaves the mouse cursor alone, so the menu affects it
  // only while open.
  if (open) {
    io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
  } else {
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  }
  achievements::DrawToast(OverlayScale());

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 v = viewport->Pos;
  const ImVec2 size = viewport->Size;
  // The height of a note's text in pixels; the margins are multiples of it, so text and spacing
  // scale together.
  const float m = OverlayScale() * ImGui::GetFontSize();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const hooks::MenuShell& shell = hooks::GetMenuShell();

  if (shell.texture_packs_off->load())
    Note(dl, m, ImVec2(v.x + m, v.y + 0.8f * m), "Texture packs off (F8)");

  if (const uint32_t speed = clock::Speed(); speed >= 2 && !open) {
    char badge[16];
    std::snprintf(badge, sizeof badge, ">> %ux", speed);
    // Measured at the drawn size, so the badge ends one m from the right edge however many digits
    // the speed has.
    const float width = ImGui::GetFont()->CalcTextSizeA(m, FLT_MAX, 0, badge).x;
    Note(dl, m, ImVec2(v.x + size.x - m - width, v.y + 0.8f * m), badge);
  }

  // 0 means no snapshot yet. For one taken at 10000 the note shows up to 12999 and is gone at
  // 13000.
  if (const int64_t taken = app::LastSnapshotTick.load();
      taken != 0 && NoteTick() - taken < kSnapshotNoteMs) {
    const char* text = "Snapshot saved: screenshot, frame capture and diagnostics";
    const float width = ImGui::GetFont()->CalcTextSizeA(m, FLT_MAX, 0, text).x;
    Note(dl, m, ImVec2(v.x + (size.x - width) / 2, v.y + 0.8f * m), text);
  }

  if (shell.renderer_fallback()) {
    const double now = ImGui::GetTime();
    // Set once and kept even if the fallback later reads false, so the note has a single 12-second
    // window.
    if (g_fallback_start < 0) g_fallback_start = now;
    if (now - g_fallback_start < kFallbackNoteSeconds)
      Note(dl, m, ImVec2(v.x + m, v.y + size.y - 2 * m),
           "Direct3D 12 couldn't start: the Vulkan renderer is drawing the game");
  }

  DrawSubtitles(OverlayScale());

  if (!open) {
    ForgetMenuDrawn();
    return;
  }
  DrawMenuWindow();
}

void SetNoteTickForTest(TickFunction tick) {
  g_tick.store(tick);
}

void ResetDrawForTest() {
  g_tick.store(nullptr);
  g_fallback_start = -1;
}

}  // namespace qv::menu
