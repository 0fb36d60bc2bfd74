#include "app/main.h"

namespace qv::app {

int Main(int, char**) { return 0; }

}  // namespace qv::app
