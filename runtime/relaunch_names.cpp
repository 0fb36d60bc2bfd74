/*
 * Matches a launch path against the game descriptor's translated images and builds the hand-over
 * event's name from the descriptor and a process id.
 */
#include "runtime/relaunch_names.h"

#include <cctype>

#include "base/game/game_info.h"

namespace qv::boot {

const char* FindRecompiledImage(std::string path) {
  // The cast matters: tolower is undefined for negative char values. Only the path is lowered, so
  // descriptor names must be lower case to match.
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const GameInfo::TranslatedImage& image : GetGameInfo().translated_images) {
    const std::string& name = image.xbe_name;
    if (path.size() < name.size() ||
        path.compare(path.size() - name.size(), name.size(), name) != 0) {
      continue;
    }
    // Returning here also keeps the index below from wrapping.
    if (path.size() == name.size()) return image.image_name.c_str();
    const char before = path[path.size() - name.size() - 1];
    if (before == '\\' || before == ';') return image.image_name.c_str();
  }
  return nullptr;
}

std::wstring HandoverEventName(uint32_t process_id) {
  std::wstring name = L"Local\\";
  for (unsigned char c : GetGameInfo().class_name) name += static_cast<wchar_t>(c);
  name += L"Handover-";
  name += std::to_wstring(process_id);
  return name;
}

}  // namespace qv::boot
