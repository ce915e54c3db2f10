#pragma once

#include "platform/engine/FieldCopy.h"

#include <string>
#include <vector>

namespace Lib {

// Copies the public fields of one component onto another of the same type.
class ComponentUtils {
public:
    template <class T> static T& CopyComponent(const T& original, T& destination) {
        engine::CopyPublicFields(original, destination);
        return destination;
    }
    // The same, leaving alone every field named in keepFieldsName (exact names).
    template <class T>
    static T& CopyComponent(const T& original, T& destination,
                            const std::vector<std::string>& keepFieldsName) {
        engine::CopyPublicFields(original, destination, keepFieldsName);
        return destination;
    }
};

} // namespace Lib
