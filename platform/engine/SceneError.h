#pragma once

#include <stdexcept>

namespace engine {

// Thrown while reading scene or template data; the loader adds where it happened.
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace engine
