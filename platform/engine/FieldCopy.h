#pragma once

#include "platform/engine/Component.h"

#include <string>
#include <vector>

namespace engine {

// Copies every public field (the registered ones, base types' included) of `from` onto
// `to`, skipping the names in `keep`. References are shared, not cloned. Both must be of
// the same type; answers false, copying nothing, when they are not.
bool CopyPublicFields(const Component& from, Component& to,
                      const std::vector<std::string>& keep = {});

} // namespace engine
