/*
 * Points the process-wide log at a temporary folder named after the process id and searches the
 * file written there. Two captures alive at once in one process would share, and delete, the same
 * folder, so keep to one at a time.
 */
#pragma once
// The log of one test, in a folder of its own, read back as text.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/log.h"
#include "platform/process.h"

namespace qv::app::testing {

class LogCapture {
 public:
  explicit LogCapture(int32_t level = 0) {
    folder_ = std::filesystem::temp_directory_path() /
              ("qv_log_" + std::to_string(platform::CurrentProcessId()));
    std::filesystem::remove_all(folder_);
    log::ResetForTest();
    log::Open(folder_.string(), "test", false);
    log::SetLevel(level);
  }
  ~LogCapture() {
    log::ResetForTest();
    std::filesystem::remove_all(folder_);
  }

  std::string Text() const {
    // Text still held by the log has to reach the file before it is read.
    log::Flush();
    std::ifstream in(folder_ / "test.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Has(const std::string& text) const { return Text().find(text) != std::string::npos; }
  size_t Count(const std::string& text) const {
    const std::string all = Text();
    size_t count = 0;
    // Moving on by one character counts overlapping matches too: "aa" is found twice in "aaa".
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace qv::app::testing
