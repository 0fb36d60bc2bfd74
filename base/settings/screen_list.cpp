#include "base/settings/screen_list.h"

#include "app/display.h"

namespace qv::app {

const std::vector<std::string>& ScreenList() {
  static const std::vector<std::string>* list = new std::vector<std::string>(BuildScreenList());
  return *list;
}

}  // namespace qv::app
