/*
 * Runs DrawToast in a Dear ImGui context and reads the outcome from the window's vertex buffer.
 * Frame does a whole NewFrame to Render pass, and the query methods look at what it left behind.
 * They use ImGui's current context, so with two objects alive they see the one set last.
 */
#include "extras/testing/note_frames.h"

#include <mutex>

#include "base/hooks/imgui_mutex.h"
#include "extras/achievements.h"

namespace qv::achievements::testing {
namespace {

// Alpha is 0 to match a vertex colour with its alpha bits masked off.
constexpr ImU32 kHeadingRgb = IM_COL32(242, 204, 115, 0);  // (0.95, 0.80, 0.45)

}  // namespace

NoteFrames::NoteFrames(ImVec2 display_size) {
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Without an ini file no window state carries over between runs.
  io.IniFilename = nullptr;
  io.DisplaySize = display_size;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // This call builds the font atlas, which NewFrame needs; the pixels go unused.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
}

NoteFrames::~NoteFrames() {
  ImGui::DestroyContext(context_);
}

void NoteFrames::Frame(float seconds, float scale) {
  std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().DeltaTime = seconds;
  ImGui::NewFrame();
  DrawToast(scale);
  ImGui::Render();
}

ImGuiWindow* NoteFrames::Note() const {
  ImGuiWindow* window = ImGui::FindWindowByName("##achievement");
  // ImGui keeps a window after frames that did not draw it, so finding it by name is not enough.
  return window != nullptr && window->Active ? window : nullptr;
}

int NoteFrames::CountVertices(ImU32 colour) const {
  const ImGuiWindow* window = Note();
  if (window == nullptr) return 0;
  int count = 0;
  for (const ImDrawVert& v : window->DrawList->VtxBuffer) count += v.col == colour;
  return count;
}

int NoteFrames::VisibleVertices() const {
  const ImGuiWindow* window = Note();
  if (window == nullptr) return 0;
  int count = 0;
  for (const ImDrawVert& v : window->DrawList->VtxBuffer) count += (v.col & IM_COL32_A_MASK) != 0;
  return count;
}

int NoteFrames::HeadingAlpha() const {
  const ImGuiWindow* window = Note();
  if (window == nullptr) return -1;
  for (const ImDrawVert& v : window->DrawList->VtxBuffer)
    if ((v.col & ~IM_COL32_A_MASK) == kHeadingRgb)
      return static_cast<int>(v.col >> IM_COL32_A_SHIFT);
  return -1;
}

}  // namespace qv::achievements::testing
