#pragma once
// The names of the last files the game opened, kept in a small ring for the
// diagnostic snapshot.

#include <string>
#include <vector>

namespace qv::fs {

constexpr size_t kRecentFileCount = 24;

// Called for every open that produces a file; the oldest name goes once the ring is full.
void NoteRecentFile(const std::string& name);
// Oldest first.
std::vector<std::string> RecentFiles();

// Test hook: empties the ring.
void ResetRecentFilesForTest();

}  // namespace qv::fs
