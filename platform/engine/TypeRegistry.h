/*
 * Maps type names to type information that the registry points to but does not own.
 */
#pragma once

#include "platform/engine/TypeInfo.h"
#include "platform/engine/TypeOf.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Component;

// The component types that scene data may name.
class TypeRegistry {
public:
    template <class T> void Register() { Add(TypeOf<T>()); }
    // The info must outlive its use here; a second type of the same name replaces the first.
    void Add(const TypeInfo& type) { byName_[type.name] = &type; }
    const TypeInfo* Find(std::string_view name) const {
        auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : it->second;
    }
    std::unique_ptr<Component> Create(std::string_view name) const;

private:
    // The transparent comparator lets Find search by string_view without building a string.
    std::map<std::string, const TypeInfo*, std::less<>> byName_;
};

} // namespace engine
