#pragma once
// The image addresses the whole program's runs read, traced (XBE_IMAGE_READS) and kept in a
// list beside the goldens, golden/image_reads.txt: one range a line, "RUN 0xSTART SIZE", for
// the image's constant tables and its placeholder block. The
// planted values' check (cmake/check_planted_values.py) takes it as the runs' reads: a value
// the runs read is entered in a ledger or has its reason, one they never read says so.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv::game_start {

// The environment that traces a run's image reads into `trace`, from `from_seconds` of its
// clock on (a run under lockstep) when that is above 0, with the C library's baseline routines
// chosen whatever the processor offers.
std::vector<std::string> ImageReadsEnvironment(const std::filesystem::path& trace,
                                               double from_seconds = 0);

// Compares the reads a run traced into `trace` with the kept list's lines of `run`: an
// address read outside them fails, naming the routine that read it, and, when `listed_are_read` (a
// run whose frames fall the same way each time), a listed range none of whose bytes it read.
// QV_GOLDEN_UPDATE=1 writes the run's lines anew from the trace.
void ExpectReadsListed(const std::filesystem::path& trace, std::string_view run,
                       bool listed_are_read);
// The same against the list at `list_path`.
void ExpectReadsListedIn(const std::filesystem::path& list_path, const std::filesystem::path& trace,
                         std::string_view run, bool listed_are_read);

}  // namespace qv::game_start
