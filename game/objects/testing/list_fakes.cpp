/*
 * Plants working versions of the list node, list walk and cache routines in guest memory, and an
 * element virtual table whose slots log their calls. Destroying a node goes through the virtual
 * tables: it releases the element, then deletes the next node, so one call takes down a whole
 * chain. The fakes write to one Logs object, which tests read and also use to choose what match
 * answers. Lists built here are empty, with first and end both at the embedded end node.
 */
#include "game/objects/testing/list_fakes.h"

#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::testing {
namespace {

using Method0 = Fake<u32(u32), Convention::kThiscall>;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;
using VoidMethod0 = Fake<void(u32), Convention::kThiscall>;

// The record's first word is its virtual table and entries are 4 bytes wide, so slot 3 is the word
// at +12 of the table.
GuestFn<u32(u32, u32), Convention::kThiscall> Slot(Env& g, u32 record, u32 n) {
  return {g.Load<u32>(g.Load<u32>(record) + 4 * n)};
}

}  // namespace

// Holds the fakes for as long as ListFakes lives. Their lambdas keep references to the Logs passed
// in, which must outlive this object.
struct ListFakes::Impl {
  explicit Impl(Logs& logs)
      : node_init(sym::game::ObjectListNodeInit.address,
                  [&logs](Env& g, u32 node) {
                    // next() is not written here, so whoever links the node has to set it.
                    const ObjectListNode n = g[Guest<ObjectListNode>{node}];
                    n.vtable() = kObjectListNodeVtable.address;
                    n.prev() = 0;
                    n.element() = 0;
                    logs.node_inits.push_back(node);
                    return node;
                  }),
        node_destroy(sym::game::ObjectListNodeDestroy.address,
                     [&logs](Env& g, u32 node) {
                       logs.node_destroys.push_back(node);
                       const ObjectListNode n = g[Guest<ObjectListNode>{node}];
                       n.vtable() = kObjectListNodeVtable.address;
                       const u32 element = n.element();
                       // Slot 3 is the release entry; the 1 is the flags word that the log records
                       // beside the element.
                       if (element != 0) g.Call(Slot(g, element, 3), element, 1);
                       const u32 next = n.next();
                       // Slot 0 of a node is node_delete, which calls this destructor again, so
                       // the chain is followed until a next of 0. The fill value BuildList leaves
                       // in an end node is not 0, so an end node has to be given a next of 0
                       // before it is destroyed.
                       if (next != 0) g.Call(Slot(g, next, 0), next, 1);
                     }),
        node_delete([](Env& g, u32 node, u32 flags) {
          g.Call(sym::game::ObjectListNodeDestroy, node);
          // Bit 0 asks for the memory as well; without it the node is destroyed in place.
          if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, node);
          return node;
        }),
        advance(sym::game::ObjectListAdvance.address,
                [](Env& g, u32 list, u32 node) -> u32 {
                  GuestAssert(g, node != 0, 0, 0, 0, 0);
                  // The end node advances to itself, so a walk cannot step past it into the fill
                  // value.
                  if (node == g[Guest<ObjectList>{list}].end()) return node;
                  return g[Guest<ObjectListNode>{node}].next();
                }),
        node_object(sym::game::ObjectListNodeObject.address,
                    [&logs](Env& g, u32 list, u32 node) -> u32 {
                      ++logs.node_object_calls;
                      GuestAssert(g, node != 0, 0, 0, 0, 0);
                      // Asking for an element of an empty list asserts, even when the node is not
                      // null.
                      GuestAssert(g, g[Guest<ObjectList>{list}].count() != 0, 0, 0, 0, 0);
                      return g[Guest<ObjectListNode>{node}].element();
                    }),
        cache_get(sym::game::ObjectTableCacheGet.address,
                  [&logs](Env& g, u32 cache, u32 slot) -> u32 {
                    ++logs.cache_reads;
                    // The cache has slots 0 to 1023; a larger slot reads as 0 instead of the
                    // memory behind it.
                    return slot <= 1023 ? g.Load<u32>(cache + 4 * slot) : 0;
                  }),
        copy([&logs](Env& g, u32 element) {
          const u32 made = g.Call(sym::game::CrtOperatorNew, 16);
          // The copy takes the element's virtual table, so its own copy, match and release calls
          // are logged too. The mark at +4 tells it from the original.
          g.Store<u32>(made, g.Load<u32>(element));
          g.Store<u32>(made + 4, kCopyMark);
          logs.copies.push_back(element);
          logs.copies_made.push_back(made);
          return made;
        }),
        match([&logs](u32 element, u32 key) {
          logs.matches.push_back({element, key});
          // match_key starts at 0, so until a test sets it, a key of 0 matches every element.
          return key == logs.match_key ? logs.match_answer : 0;
        }),
        release([&logs](u32 element, u32 flags) {
          logs.releases.push_back({element, flags});
          return element;
        }) {}

  Method0 node_init;
  VoidMethod0 node_destroy;
  Method1 node_delete;
  Method1 advance;
  Method1 node_object;
  Method1 cache_get;
  Method0 copy;
  Method1 match;
  Method1 release;
};

// The logs are made before the fakes that refer to them and, by member order, are destroyed after
// them.
ListFakes::ListFakes(Env g, u32 element_vtable)
    : logs_(std::make_unique<Logs>()),
      impl_(std::make_unique<Impl>(*logs_)),
      element_vtable_(element_vtable) {
  g.Store<u32>(kObjectListNodeVtable.address, impl_->node_delete.address());
  // The order is the virtual table's own: copy in slot 1, match in 2, release in 3. Slot 0 is left
  // 0, so elements must not be called through it.
  const u32 slots[] = {0, impl_->copy.address(), impl_->match.address(), impl_->release.address()};
  for (u32 i = 0; i < 4; ++i) g.Store<u32>(element_vtable + 4 * i, slots[i]);
}

ListFakes::~ListFakes() = default;

void ListFakes::BuildList(Env& g, u32 at, u32 end_next) {
  const ObjectList list = g[Guest<ObjectList>{at}];
  list.vtable() = kObjectListVtable.address;
  const ObjectListNode end = list.end_node();
  end.vtable() = kObjectListNodeVtable.address;
  end.next() = end_next;
  end.prev() = 0;
  end.element() = 0;
  list.count() = 0;
  // An empty list is one whose first node is its end node; both point into the list itself, so it
  // cannot be moved by copying its bytes.
  list.end() = end.Address();
  list.first() = end.Address();
}

void ListFakes::BuildTable(Env& g, u32 at) {
  const ObjectTable t = g[Guest<ObjectTable>{at}];
  BuildList(g, t.resources().Address());
  BuildList(g, t.objects().Address());
}

void ListFakes::MakeElement(Env& g, u32 at) const {
  // Writes the first word only; the rest of the record stays as the caller left it.
  g.Store<u32>(at, element_vtable_);
}

}  // namespace qv::game::testing
