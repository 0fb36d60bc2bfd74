#pragma once
// A settings text that one thread may change while others read it: every read
// copies the whole value out under a lock, so a reader never sees a torn text.

#include <mutex>
#include <string>
#include <string_view>

namespace qv::settings {

class Text {
 public:
  Text() = default;
  Text(std::string value) : value_(std::move(value)) {}  // NOLINT: reads as a plain text
  Text(const char* value) : value_(value) {}             // NOLINT
  Text(const Text& other) : value_(other.Get()) {}
  Text& operator=(const Text& other);
  Text& operator=(std::string value);
  Text& operator=(const char* value) { return *this = std::string(value); }

  std::string Get() const;
  void Set(std::string value);
  operator std::string() const { return Get(); }  // NOLINT
  bool empty() const;

  friend bool operator==(const Text& text, std::string_view other);

 private:
  mutable std::mutex mutex_;
  std::string value_;
};

}  // namespace qv::settings
