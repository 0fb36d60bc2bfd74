/*
 * Anchor-based edits on a by-value copy of a text, which is returned unchanged when nothing
 * matches.
 */
#include "gpu/shadergen/text_edit.h"

namespace qv::gpu {

std::string WrapFirst(std::string text, std::string_view anchor, std::string_view before,
                      std::string_view after) {
  if (anchor.empty() || anchor.size() > text.size()) return text;
  size_t at = text.find(anchor);
  if (at == std::string::npos) return text;
  // The later insertion point goes first, so that at still marks the anchor's start for the second
  // insertion.
  text.insert(at + anchor.size(), after);
  text.insert(at, before);
  return text;
}

std::string ReplaceText(std::string text, std::string_view anchor, std::string_view replacement,
                        bool all) {
  if (anchor.empty()) return text;
  size_t at = 0;
  while ((at = text.find(anchor, at)) != std::string::npos) {
    text.replace(at, anchor.size(), replacement);
    at += replacement.size();
    if (!all) break;
  }
  return text;
}

}  // namespace qv::gpu
