#pragma once
// Game-controller input as start-up sees it. For now starting it does nothing:
// no controller is read yet.

namespace qv::input {

void Start();

}  // namespace qv::input
