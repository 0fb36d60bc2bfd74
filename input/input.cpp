#include "input/input.h"

namespace qv::input {

void Start() {}

}  // namespace qv::input
