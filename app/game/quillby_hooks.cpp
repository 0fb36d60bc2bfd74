#include "app/game/quillby_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "app/game/quillby.h"
#include "app/handover.h"
#include "app/window.h"
#include "base/log.h"
#include "menu/menu.h"
#include "platform/window_system.h"
#include "runtime/guest_strings.h"

namespace qv::quillby {
namespace {

// One step of the console's 60 frames a second, as the float the game uses.
constexpr float kStep = 0.016666668f;
constexpr float kMostCarried = 0.25f;
constexpr int32_t kLastEntry = 4;
constexpr uint32_t kBack = 1u << 0;
constexpr uint32_t kForward = 1u << 1;
constexpr uint16_t kConfirm = 0x1010;
constexpr uint32_t kTextLimit = 4096;

// The frame of the routine that calls a hook: its arguments above ebp, its
// locals below.
class CallerFrame {
 public:
  CallerFrame(const X86Context& ctx, uint8_t* mem) : mem_(mem), ebp_(ctx.ebp) {}

  // Argument i, counted from 0, at ebp + 8 + 4i.
  template <class T>
  Ref<T> Argument(uint32_t i) const {
    return Ref<T>(mem_, ebp_ + 8 + 4 * i);
  }
  // The local at ebp - offset.
  template <class T>
  Ref<T> Local(uint32_t offset) const {
    return Ref<T>(mem_, ebp_ - offset);
  }

 private:
  uint8_t* mem_;
  uint32_t ebp_;
};

struct TimeEntry {
  float carry = 0.0f;
  uint32_t ticks = 0;
};

// Only the game's simulation code reaches it, so it needs no lock.
std::unordered_map<uint64_t, TimeEntry>& TimeTable() {
  static auto* table = new std::unordered_map<uint64_t, TimeEntry>();
  return *table;
}

// The body and the element the simulation routines work on: their first and
// second arguments.
struct SimStep {
  SimBody body;
  SimElement element;
};

SimStep StepOf(const X86Context& ctx, uint8_t* mem) {
  CallerFrame frame(ctx, mem);
  Guest<SimBody> body = frame.Argument<Guest<SimBody>>(0);
  uint32_t index = frame.Argument<u32>(1);
  SimBody b = Deref(mem, body);
  return {b, Deref(mem, b.elements().Get().At(index))};
}

int32_t TimeTableStep(X86Context& ctx, uint8_t* mem, uint32_t channel) {
  SimStep step = StepOf(ctx, mem);
  return ObjectTimeTable(mem, PointerTo(step.element), channel, step.body.time_step());
}

void PlayCue(X86Context& ctx, uint8_t* mem, CueFn cue) {
  Env{ctx, mem}.Call<CallContract::kRestoreAll>(cue, 0);
}

void Damp(Ref<f32> damping, Ref<f32> value, float dt) {
  float c = (damping - 1.0f) * 50.0f;
  float t = c / 60.0f + 1.0f;
  float v = value;
  if (t > 0.0f && dt > 0.0f) {
    v = v * std::pow(t, 60.0f * dt);
  } else {
    v = v + c * v * dt;
  }
  value = v;
}

// Ends the program the orderly way: the exit code, then the main window's close.
void Quit() {
  app::ExitCode().exchange(0);
  platform::Windows().PostMessage(app::MainWindow(), platform::kWmClose, 0, 0);
}

std::string GuestText(const uint8_t* mem, uint32_t address) {
  return ReadGuestCString(mem, address, kTextLimit);
}

}  // namespace

int32_t ObjectTimeTable(uint8_t* mem, Guest<SimElement> element, uint32_t channel, float dt) {
  TimeEntry& entry = TimeTable()[uint64_t{element.address} * 4 + channel];
  float rate = static_cast<float>(Deref(mem, element).rate().Get());
  entry.carry = std::min(kMostCarried, entry.carry + dt);
  if (entry.carry < kStep) return 0;
  uint32_t sum = 0;
  do {
    float f = entry.ticks % 3 == 0 ? 0.016f : 0.017f;
    entry.carry -= kStep;
    sum += static_cast<uint32_t>(cpu::TruncateToInt<int32_t>(f * rate * 20.0f));
    ++entry.ticks;
  } while (entry.carry >= kStep);
  return static_cast<int32_t>(sum);
}

bool SkipIntroMovie(X86Context&, uint8_t*) {
  if (skip_intro) log::Write(log::Severity::kInfo, "quillby: intro movie skipped");
  return skip_intro;
}

bool ScaleFrameTime(X86Context& ctx, uint8_t* mem) {
  SimStep step = StepOf(ctx, mem);
  float dt = step.body.time_step();
  Damp(step.body.primary_damping(), step.element.primary(), dt);
  Damp(step.body.secondary_damping(), step.element.secondary(), dt);
  return true;
}

bool ScaledStepA(X86Context& ctx, uint8_t* mem) {
  ctx.eax = static_cast<uint32_t>(static_cast<int16_t>(TimeTableStep(ctx, mem, 0)));
  return true;
}

bool ScaledStepB(X86Context& ctx, uint8_t* mem) {
  ctx.eax = static_cast<uint32_t>(static_cast<int16_t>(TimeTableStep(ctx, mem, 1)));
  return true;
}

bool ScaledStepC(X86Context& ctx, uint8_t* mem) {
  float result = static_cast<float>(TimeTableStep(ctx, mem, 2));
  CallerFrame(ctx, mem).Local<f32>(8) = result;
  return true;
}

bool NoDriveContinue(X86Context&, uint8_t*) {
  log::Write(log::Severity::kInfo, "quillby: no Xbox drive, continuing XAPI startup");
  return true;
}

bool ScreenAdjustNavigate(X86Context& ctx, uint8_t* mem) {
  CallerFrame frame(ctx, mem);
  uint32_t buttons = frame.Local<u32>(12);
  auto selected = Deref(mem, frame.Local<Guest<ScreenAdjustment>>(4).Get()).selected();
  if (buttons & kBack) {
    int32_t sel = selected;
    selected = sel <= 0 ? kLastEntry : sel - 1;
    PlayCue(ctx, mem, kPlayCue0);
  }
  if (buttons & kForward) {
    int32_t sel = selected;
    selected = sel >= kLastEntry ? 0 : sel + 1;
    PlayCue(ctx, mem, kPlayCue0);
  }
  return true;
}

bool OpenRecompMenu(X86Context& ctx, uint8_t* mem) {
  CallerFrame frame(ctx, mem);
  if ((frame.Local<u16>(12) & kConfirm) == 0) return false;
  ScreenAdjustment screen = Deref(mem, frame.Local<Guest<ScreenAdjustment>>(4).Get());
  switch (screen.selected()) {
    case 4:
      // The last entry leaves the screen, as it always did.
      screen.state() = 11;
      screen.state_word() = 0;
      PlayCue(ctx, mem, kPlayCue1);
      return true;
    case 3:
      PlayCue(ctx, mem, kPlayCue1);
      log::Write(log::Severity::kInfo, "quillby: Options > Screen Adjustment: the recomp menu");
      menu::Open();
      return true;
    default:
      return false;
  }
}

bool ForceTrue(X86Context&, uint8_t*) {
  return true;
}

bool CallGuestMember(X86Context& ctx, uint8_t* mem) {
  ScreenAdjustment screen =
      Deref(mem, CallerFrame(ctx, mem).Local<Guest<ScreenAdjustment>>(4).Get());
  Env{ctx, mem}.Call<CallContract::kRestoreAll>(kDrawEntryWidget,
                                                PointerTo(screen.fifth_entry_widget()));
  return false;
}

bool QuitLabel(X86Context& ctx, uint8_t* mem) {
  CallerFrame frame(ctx, mem);
  if (frame.Argument<u32>(1) != kQuitPromptTitle) return false;
  QuitMenu menu = Deref(mem, frame.Local<Guest<QuitMenu>>(4).Get());
  menu.choice_count() = 3;
  std::memcpy(mem + menu.third_choice().Address(), kQuitToDesktop, sizeof kQuitToDesktop);
  return false;
}

bool QuitFromMainMenu(X86Context&, uint8_t*) {
  log::Write(log::Severity::kInfo, "quillby: main menu > Exit > Yes: quitting");
  Quit();
  return false;
}

bool QuitFromPause(X86Context& ctx, uint8_t* mem) {
  QuitMenu menu = Deref(mem, CallerFrame(ctx, mem).Local<Guest<QuitMenu>>(4).Get());
  if (menu.chosen() != 2 || menu.choice_count() != 3) return false;
  if (GuestText(mem, menu.title().Address()) != GuestText(mem, kQuitPromptTitle)) return false;
  if (GuestText(mem, menu.third_choice().Address()) != kQuitToDesktop) return false;
  menu.chosen() = 1;
  log::Write(log::Severity::kInfo, "quillby: pause > Quit > Quit to desktop: quitting");
  Quit();
  return false;
}

}  // namespace qv::quillby
