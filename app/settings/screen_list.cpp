/*
 * Holds the screen names in one list, built at first use.
 */
#include "app/settings/screen_list.h"

namespace qv::app {

const std::vector<std::string>& ScreenList() {
  static const std::vector<std::string>* list = new std::vector<std::string>{"main"};
  return *list;
}

}  // namespace qv::app
