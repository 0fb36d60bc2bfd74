#pragma once
// The text of a target's own failure (a fixture's message before the target aborts). The
// fuzz build's runs drop what the targets write to the standard error stream (their log
// lines), so there the text also goes to a file beside the findings,
// "<artifact prefix>failure-<process id>.txt", the process id being the one libFuzzer's
// report of the crash names.

#include <string_view>

namespace qv::fuzz {

// Writes "<file>:<line>: <message>" to the standard error stream and, in a fuzz run, to
// the file beside the findings.
void WriteFailureText(const char* file, int line, std::string_view message);

}  // namespace qv::fuzz
