/*
 * Walks the source type's field list and lets each field's own copy function carry the value over;
 * types are compared by descriptor address, not by name.
 */
#include "platform/engine/FieldCopy.h"

#include <algorithm>

namespace engine {

bool CopyPublicFields(const Component& from, Component& to, const std::vector<std::string>& keep) {
    if (&from.Type() != &to.Type()) {
        return false;
    }
    from.Type().ForEachField([&](const FieldInfo& field) {
        if (std::find(keep.begin(), keep.end(), field.name) == keep.end()) {
            field.copy(from, to);
        }
    });
    return true;
}

} // namespace engine
