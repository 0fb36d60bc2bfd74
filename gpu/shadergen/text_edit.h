#pragma once
// The two text operations every shader-variant pass is built from. Passes find exact anchor
// lines of the base texts; an anchor that is absent leaves the text as it is, so any pass
// may run over a vertex text and a pixel text alike.

#include <string>
#include <string_view>

namespace qv::gpu {

// The first `anchor` becomes before + anchor + after.
std::string WrapFirst(std::string text, std::string_view anchor, std::string_view before,
                      std::string_view after);

// The first `anchor`, or with `all` every one, becomes `replacement`; the search goes on
// after each inserted replacement, so a replacement that holds the anchor is not replaced
// again. An empty anchor changes nothing.
std::string ReplaceText(std::string text, std::string_view anchor, std::string_view replacement,
                        bool all);

}  // namespace qv::gpu
