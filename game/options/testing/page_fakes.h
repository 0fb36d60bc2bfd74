#pragma once
// The front-end calls the options pages share, faked into a page test's log: the sound cues,
// the default frame, the screen and panel draws, the widget draw, the sprite placement and
// the options menu made on leaving.

#include <string>
#include <vector>

#include "game/testing/fake.h"
#include "runtime/guest.h"

namespace qv::game::testing {

class PageFakes {
 public:
  // Lines into `log`: "cue 0", "cue 1", "default frame", "screen", "panels" and "draw", each
  // with " +N" for an object N bytes into the page; "cue 2"; "place +N x y u v w h" (the
  // numbers "%g"); "options menu row R", which gives its block back.
  PageFakes(u32 page, std::vector<std::string>& log);

 private:
  FakeSet fakes_;
};

}  // namespace qv::game::testing
