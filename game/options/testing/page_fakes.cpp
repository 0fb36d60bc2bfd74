/*
 * Logs the calls an options page makes to shared front-end code, naming each object by its
 * distance from the page so that expected lines do not depend on where the page was allocated.
 */
#include "game/options/testing/page_fakes.h"

#include "game/options/testing/options_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game::testing {

// The fakes keep a reference to the log, so it must outlive this object.
PageFakes::PageFakes(u32 page, std::vector<std::string>& log) {
  // For a page at 0x1000, an object at 0x1040 logs as "draw +64"; address 0 gives the bare name.
  // The page is captured by value because copies of this lambda live on in the fakes after the
  // constructor returns.
  const auto on = [page](const char* name, u32 at) {
    return at == 0 ? std::string(name) : std::string(name) + " +" + std::to_string(at - page);
  };
  const auto method = [&](const auto& row, const char* name) {
    fakes_.At(row, [&log, on, name](u32 at) { log.push_back(on(name, at)); });
  };
  method(sym::game::PlaySoundCue0, "cue 0");
  method(sym::game::PlaySoundCue1, "cue 1");
  method(sym::game::WidgetSetDefaultFrame, "default frame");
  method(sym::game::FrontEndDrawScreen, "screen");
  method(sym::game::FrontEndDrawPanels, "panels");
  fakes_.At(sym::game::WidgetDraw, [&log, on](u32 at) {
    log.push_back(on("draw", at));
    return 0u;
  });
  // Cue 2 is a plain call: no object.
  fakes_.At(sym::game::PlaySoundCue2, [&log] { log.push_back("cue 2"); });
  fakes_.At(sym::game::WidgetPlaceSprite,
            [&log, page](u32 w, f32 x, f32 y, f32 u, f32 v, f32 sw, f32 sh) {
              log.push_back("place +" + std::to_string(w - page) + " " + F(x) + " " + F(y) + " " +
                            F(u) + " " + F(v) + " " + F(sw) + " " + F(sh));
            });
  fakes_.At(sym::game::ConstructOptionsScreen, [&log](u32 block, u32 row) {
    log.push_back("options menu row " + std::to_string(row));
    return block;
  });
}

}  // namespace qv::game::testing
