#pragma once
// Fakes of the list and table routines other changes build, behaving as their texts say:
// the node constructor and destructor (and the node class's deleting destructor in its
// planted virtual table), the list's advance and node-object steps, the cache read; and
// elements with a planted virtual table whose copy, match and release slots log their
// calls. Lists and tables are built empty as their constructors leave them.

#include <memory>
#include <vector>

#include "game/objects/object_records.h"
#include "game/testing/game_fixture.h"

namespace qv::game::testing {

class ListFakes {
 public:
  // Installs the fakes in the running game fixture; the element virtual table goes in the
  // 16 bytes at `element_vtable`.
  ListFakes(Env g, u32 element_vtable);
  ~ListFakes();

  // An empty list at `at` (the end node's next left as the fill value `end_next`).
  static void BuildList(Env& g, u32 at, u32 end_next = 0xCDCDCDCD);
  // A table with two empty lists at `at` (its cache as it is).
  static void BuildTable(Env& g, u32 at);

  // Gives the record at `at` the element virtual table. Its copy slot makes a 16-byte copy
  // whose word +4 is kCopyMark.
  void MakeElement(Env& g, u32 at) const;
  static constexpr u32 kCopyMark = 0xC0B1;

  struct Logs {
    std::vector<u32> node_inits;                // nodes built
    std::vector<u32> node_destroys;             // nodes destroyed
    std::vector<u32> copies;                    // elements copied
    std::vector<u32> copies_made;               // the copies
    std::vector<std::pair<u32, u32>> matches;   // (element, key)
    std::vector<std::pair<u32, u32>> releases;  // (element, flags)
    u32 node_object_calls = 0;                  // steps of list walks
    u32 cache_reads = 0;
    u32 match_key = 0;     // the key every element answers
    u32 match_answer = 1;  // what a matching element answers
  };
  Logs& logs() { return *logs_; }

 private:
  struct Impl;
  std::unique_ptr<Logs> logs_;
  std::unique_ptr<Impl> impl_;
  u32 element_vtable_ = 0;
};

}  // namespace qv::game::testing
