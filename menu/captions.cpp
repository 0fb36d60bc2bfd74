/*
 * Keeps one caption behind a mutex and draws it with Dear ImGui. Setting it records only the text
 * and how long to hold it; the next draw turns that into an end time, because the clock is read
 * there alone. Each later draw works out the fade from the start and end times, and drops the text
 * once the end has passed.
 */
#include "menu/captions.h"

#include <algorithm>
#include <mutex>

#include <imgui.h>

namespace qv::menu {
namespace {

constexpr double kFadeIn = 0.2;
constexpr double kFadeOut = 0.4;

struct Caption {
  std::mutex mutex;
  std::string text;
  double hold = 0;
  // 0: set, not yet drawn; below 0: extend at the next draw; else when it disappears.
  double end = 0;
  double fade_start = 0;
};

Caption& Current() {
  static auto* caption = new Caption;
  return *caption;
}

}  // namespace

void SetSubtitleMovie(const std::string& text, double seconds) {
  Caption& c = Current();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (text == c.text && c.end > 0) {
    // Only marks the caption for extension, since ImGui's clock belongs to the drawing side.
    c.end = -1;
  } else {
    c.text = text;
    c.end = 0;
  }
  c.hold = seconds;
}

void DrawSubtitles(float font_scale) {
  Caption& c = Current();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.text.empty()) return;
  const double now = ImGui::GetTime();
  if (c.end == 0) {
    // Time counts from the first draw, so a caption set long before a frame still gets its full
    // hold.
    c.fade_start = now;
    c.end = now + c.hold;
  } else if (c.end < 0) {
    // The fade start stays as it was, so the text holds on without fading in again.
    c.end = now + c.hold;
  }
  if (now > c.end) {
    c.text.clear();
    return;
  }
  // The lowest of the three wins. With a hold of 3 s, alpha is 0.5 at 0.1 s, 1 in the middle and
  // 0.5 again at 2.8 s.
  const auto alpha =
      static_cast<float>(std::min({1.0, (now - c.fade_start) / kFadeIn, (c.end - now) / kFadeOut}));

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 p = viewport->Pos;
  const float w = viewport->Size.x;
  const float h = viewport->Size.y;
  // The pivot puts the window's bottom centre at this point, so longer text grows upward. At a
  // height of 1080 the gap below is about 49 pixels, and it is never under 12.
  ImGui::SetNextWindowPos(ImVec2(p.x + 0.5f * w, p.y + h - std::max(h / 22, 12.0f)),
                          ImGuiCond_Always, ImVec2(0.5f, 1.0f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(0.8f * w, h / 3));
  ImGui::SetNextWindowBgAlpha(0.6f * alpha);
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, alpha);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs |
      ImGuiWindowFlags_NoNavFocus;
  ImGui::Begin("##subtitle", nullptr, kFlags);
  ImGui::SetWindowFontScale(font_scale * 1.15f);
  const float limit = 0.8f * w - 2 * ImGui::GetStyle().WindowPadding.x;
  // Only text wider than the limit wraps; shorter text leaves the window to fit its own width.
  const bool wrap = ImGui::CalcTextSize(c.text.c_str()).x > limit;
  if (wrap) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + limit);
  ImGui::TextUnformatted(c.text.c_str());
  if (wrap) ImGui::PopTextWrapPos();
  ImGui::End();
  // Must match the two style pushes above.
  ImGui::PopStyleVar(2);
}

void ResetCaptionsForTest() {
  Caption& c = Current();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.text.clear();
  c.hold = 0;
  c.end = 0;
  c.fade_start = 0;
}

}  // namespace qv::menu
