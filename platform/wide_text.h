#pragma once
// UTF-8 text to and from the UTF-16 the Windows interfaces take (Windows build only).

#include <string>
#include <string_view>

namespace qv::platform {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace qv::platform
