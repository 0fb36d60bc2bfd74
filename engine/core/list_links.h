#pragma once
// Circular doubly linked lists of the engine's records, each link {next, previous} at a
// link's address and pointing at other links or at the list's head.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

inline void ListMakeEmpty(Env& g, u32 head) {
  g[Guest<ListLink>{head}].next() = head;
  g[Guest<ListLink>{head}].previous() = head;
}

inline void ListLinkFront(Env& g, u32 head, u32 link) {
  const u32 first = g[Guest<ListLink>{head}].next();
  g[Guest<ListLink>{link}].next() = first;
  g[Guest<ListLink>{link}].previous() = head;
  g[Guest<ListLink>{first}].previous() = link;
  g[Guest<ListLink>{head}].next() = link;
}

// Takes the link out of its list; its own words stay as they were.
inline void ListUnlink(Env& g, u32 link) {
  const u32 next = g[Guest<ListLink>{link}].next();
  const u32 previous = g[Guest<ListLink>{link}].previous();
  g[Guest<ListLink>{previous}].next() = next;
  g[Guest<ListLink>{next}].previous() = previous;
}

}  // namespace qv::game
