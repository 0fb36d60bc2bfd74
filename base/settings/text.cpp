/*
 * Guards reads and writes of the text with its mutex, handing values in and out as whole copies.
 */
#include "base/settings/text.h"

namespace qv::settings {

Text& Text::operator=(const Text& other) {
  // Get releases the other text's lock before Set takes this one, so two texts assigned to each
  // other cannot deadlock.
  if (this != &other) Set(other.Get());
  return *this;
}

Text& Text::operator=(std::string value) {
  Set(std::move(value));
  return *this;
}

std::string Text::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return value_;
}

void Text::Set(std::string value) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    value_.swap(value);
  }
  // The old text is released here, outside the lock.
}

bool Text::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return value_.empty();
}

bool operator==(const Text& text, std::string_view other) {
  std::lock_guard<std::mutex> lock(text.mutex_);
  return std::string_view(text.value_) == other;
}

}  // namespace qv::settings
