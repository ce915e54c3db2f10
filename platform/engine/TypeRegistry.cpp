/*
 * Creates components by registered name, giving null for an unknown name or a type without a
 * factory.
 */
#include "platform/engine/TypeRegistry.h"

#include "platform/engine/Component.h"

namespace engine {

std::unique_ptr<Component> TypeRegistry::Create(std::string_view name) const {
    const TypeInfo* type = Find(name);
    if (type == nullptr || !type->create) {
        return nullptr;
    }
    return type->create();
}

} // namespace engine
