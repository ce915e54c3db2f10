#pragma once

#include <string>

namespace MVCUtils {

// Names the success answer of a controller's validation.
class Controller {
public:
    static const std::string& SUCCESS() {
        static const std::string success = "success";
        return success;
    }
};

} // namespace MVCUtils
