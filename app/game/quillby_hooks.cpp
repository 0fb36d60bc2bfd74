#include "app/game/quillby_hooks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "app/game/quillby.h"
#include "app/handover.h"
#include "app/window.h"
#include "base/log.h"
#include "game/records/pad_slot.h"
#include "menu/menu.h"
#include "platform/window_system.h"
#include "runtime/guest_strings.h"

namespace qv::quillby {
namespace {

// One step of the console's 60 frames a second, as the float the game uses.
constexpr f32 kStep = 0.016666668f;
constexpr f32 kMostCarried = 0.25f;
constexpr s32 kLastEntry = 4;
constexpr u32 kBack = 1u << 0;
constexpr u32 kForward = 1u << 1;
constexpr u32 kTextLimit = 4096;

struct TimeEntry {
  f32 carry = 0.0f;
  u32 ticks = 0;
};

// The time table's entries by element and channel, an open-addressed table looked up once
// per living element and step each frame: a power-of-two size and a multiplicative hash
// spare the division of a bucket lookup, and linear probing keeps a probe in one or two
// lines. Entries are never removed, so an empty slot ends every probe. Only the game's
// simulation code reaches it, so it needs no lock.
class TimeEntries {
 public:
  TimeEntry& operator[](u64 key) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    Slot& slot = Find(key);
    if (slot.stored_key == 0) {
      slot.stored_key = key + 1;
      ++used_;
    }
    return slot.entry;
  }

 private:
  struct Slot {
    u64 stored_key = 0;  // the key plus 1; 0 for an empty slot
    TimeEntry entry;
  };

  Slot& Find(u64 key) {
    const size_t mask = slots_.size() - 1;
    size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (slots_[i].stored_key != 0 && slots_[i].stored_key != key + 1) i = (i + 1) & mask;
    return slots_[i];
  }

  void Grow() {
    std::vector<Slot> before(slots_.empty() ? kFirstSize : 2 * slots_.size());
    before.swap(slots_);
    for (const Slot& s : before) {
      if (s.stored_key != 0) Find(s.stored_key - 1) = s;
    }
  }

  static constexpr size_t kFirstSize = 1024;
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

TimeEntries& TimeTable() {
  static auto* table = new TimeEntries();
  return *table;
}

// The body and the element the simulation routines work on: their first and
// second arguments.
struct SimStep {
  SimBody body;
  SimBodyElement element;
};

SimStep StepOf(Env& g, HookFrame frame) {
  SimBody b = g[frame.Argument<Guest<SimBody>>(0)];
  const u32 index = frame.Argument<u32>(1);
  return {b, g[b.elements().Get().At(index)]};
}

s32 TimeTableStep(Env& g, HookFrame frame, u32 channel) {
  SimStep step = StepOf(g, frame);
  return ObjectTimeTable(g.mem, PointerTo(step.element), channel, step.body.frame_time());
}

void PlayCue(Env& g, CueFn cue) {
  g.Call<CallContract::kRestoreAll>(cue, 0);
}

// t^(60 dt) for one of the two damped scales: every element of a body damps by the same
// growth over the same frame time, so the last power of each scale is kept and given again
// for the same two floats, bit for bit what powf gives.
enum class Scale : u32 { kHeight, kWidth };

f32 DampingPower(Scale scale, f32 t, f32 exponent) {
  struct Last {
    u32 t_bits;
    u32 exponent_bits;
    f32 power;
    bool valid;
  };
  static Last last[2] = {};
  Last& l = last[static_cast<u32>(scale)];
  const u32 t_bits = std::bit_cast<u32>(t);
  const u32 exponent_bits = std::bit_cast<u32>(exponent);
  if (!l.valid || l.t_bits != t_bits || l.exponent_bits != exponent_bits) {
    l = {t_bits, exponent_bits, std::pow(t, exponent), true};
  }
  return l.power;
}

void Damp(Scale scale, Ref<f32> damping, Ref<f32> value, f32 dt) {
  f32 c = (damping - 1.0f) * 50.0f;
  f32 t = c / 60.0f + 1.0f;
  f32 v = value;
  if (t > 0.0f && dt > 0.0f) {
    v = v * DampingPower(scale, t, 60.0f * dt);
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

std::string GuestText(const Env& g, u32 address) {
  return ReadGuestCString(g.mem, address, kTextLimit);
}

}  // namespace

s32 ObjectTimeTable(uint8_t* mem, Guest<SimBodyElement> element, u32 channel, f32 dt) {
  TimeEntry& entry = TimeTable()[u64{element.address} * 4 + channel];
  f32 rate = static_cast<f32>(Deref(mem, element).fade_step().Get());
  entry.carry = std::min(kMostCarried, entry.carry + dt);
  if (entry.carry < kStep) return 0;
  u32 sum = 0;
  do {
    f32 f = entry.ticks % 3 == 0 ? 0.016f : 0.017f;
    entry.carry -= kStep;
    sum += static_cast<u32>(cpu::TruncateToInt<s32>(f * rate * 20.0f));
    ++entry.ticks;
  } while (entry.carry >= kStep);
  return static_cast<s32>(sum);
}

bool SkipIntroMovie(Env&, HookFrame) {
  if (skip_intro) log::Write(log::Severity::kInfo, "quillby: intro movie skipped");
  return skip_intro;
}

bool ScaleFrameTime(Env& g, HookFrame frame) {
  SimStep step = StepOf(g, frame);
  f32 dt = step.body.frame_time();
  Damp(Scale::kHeight, step.body.height_growth(), step.element.scale_y(), dt);
  Damp(Scale::kWidth, step.body.width_growth(), step.element.scale_x(), dt);
  return true;
}

s16 ScaledStepA(Env& g, HookFrame frame) {
  return static_cast<s16>(TimeTableStep(g, frame, 0));
}

s16 ScaledStepB(Env& g, HookFrame frame) {
  return static_cast<s16>(TimeTableStep(g, frame, 1));
}

bool ScaledStepC(Env& g, HookFrame frame) {
  frame.Local<f32>(8) = static_cast<f32>(TimeTableStep(g, frame, 2));
  return true;
}

bool NoDriveContinue(Env&, HookFrame) {
  log::Write(log::Severity::kInfo, "quillby: no Xbox drive, continuing XAPI startup");
  return true;
}

bool ScreenAdjustNavigate(Env& g, HookFrame frame) {
  const u32 buttons = frame.Local<u32>(12);
  auto selected = g[frame.Local<Guest<FrontEndScreen>>(4)].first();
  if (buttons & kBack) {
    const s32 sel = selected;
    selected = sel <= 0 ? kLastEntry : sel - 1;
    PlayCue(g, kPlayCue0);
  }
  if (buttons & kForward) {
    const s32 sel = selected;
    selected = sel >= kLastEntry ? 0 : sel + 1;
    PlayCue(g, kPlayCue0);
  }
  return true;
}

bool OpenRecompMenu(Env& g, HookFrame frame) {
  if ((frame.Local<u16>(12) & game::kPadConfirm) == 0) return false;
  FrontEndScreen screen = g[frame.Local<Guest<FrontEndScreen>>(4)];
  switch (screen.first()) {
    case 4:
      // The last entry leaves the screen, as it always did.
      screen.step() = 11;
      screen.ready() = 0;
      PlayCue(g, kPlayCue1);
      return true;
    case 3:
      PlayCue(g, kPlayCue1);
      log::Write(log::Severity::kInfo, "quillby: Options > Screen Adjustment: the recomp menu");
      menu::Open();
      return true;
    default:
      return false;
  }
}

bool ForceTrue(Env&, HookFrame) {
  return true;
}

bool CallGuestMember(Env& g, HookFrame frame) {
  OptionsMenuScreen screen = g[frame.Local<Guest<OptionsMenuScreen>>(4)];
  // The widget of the fifth entry, drawn by the runtime.
  g.Call<CallContract::kRestoreAll>(kDrawEntryWidget,
                                    screen.rows()[OptionsMenuScreen::kRowCount - 1].Address());
  return false;
}

bool QuitLabel(Env& g, HookFrame frame) {
  if (frame.Argument<u32>(1) != kQuitPromptTitle) return false;
  QuitMenu menu = g[frame.Local<Guest<QuitMenu>>(4)];
  menu.choice_count() = 3;
  WriteGuestCString(g, menu.third_choice().Address(), kQuitToDesktop);
  return false;
}

bool QuitFromMainMenu(Env&, HookFrame) {
  log::Write(log::Severity::kInfo, "quillby: main menu > Exit > Yes: quitting");
  Quit();
  return false;
}

bool QuitFromPause(Env& g, HookFrame frame) {
  QuitMenu menu = g[frame.Local<Guest<QuitMenu>>(4)];
  if (menu.chosen() != 2 || menu.choice_count() != 3) return false;
  if (GuestText(g, menu.title().Address()) != GuestText(g, kQuitPromptTitle)) return false;
  if (GuestText(g, menu.third_choice().Address()) != kQuitToDesktop) return false;
  menu.chosen() = 1;
  log::Write(log::Severity::kInfo, "quillby: pause > Quit > Quit to desktop: quitting");
  Quit();
  return false;
}

}  // namespace qv::quillby
