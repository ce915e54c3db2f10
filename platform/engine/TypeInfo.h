#pragma once

#include <any>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

class Component;
class LoadContext;

// A public field: set from scene data, carried over by the field copy.
struct FieldInfo {
    std::string name;
    std::function<void(Component&, const nlohmann::json&, LoadContext&)> read;
    std::function<void(const Component& from, Component& to)> copy;
};

// A method reachable by name: named messages and event bindings in scene data.
struct MethodInfo {
    std::string name;
    bool takesArgument = false;
    std::type_index argumentType = typeid(void);
    // Calls the method; a method with a parameter needs an argument of exactly its type.
    std::function<void(Component&, const std::any&)> invoke;
    // Reads a constant argument given in scene data (throws on a value of the wrong kind).
    std::function<std::any(const nlohmann::json&)> argumentFromJson;
};

// What the engine knows about a component type: name, base, fields, methods and a factory.
class TypeInfo {
public:
    std::string name;
    const TypeInfo* base = nullptr;
    std::type_index cppType = typeid(void);
    std::function<std::unique_ptr<Component>()> create; // empty for abstract types
    std::vector<FieldInfo> fields;                      // this type's own, in declaration order
    std::vector<MethodInfo> methods;                    // this type's own

    bool IsA(const TypeInfo& other) const {
        for (const TypeInfo* t = this; t != nullptr; t = t->base) {
            if (t == &other) {
                return true;
            }
        }
        return false;
    }

    // The most derived method of that name, looking through the base types.
    const MethodInfo* FindMethod(std::string_view methodName) const {
        for (const TypeInfo* t = this; t != nullptr; t = t->base) {
            for (const MethodInfo& m : t->methods) {
                if (m.name == methodName) {
                    return &m;
                }
            }
        }
        return nullptr;
    }

    const FieldInfo* FindField(std::string_view fieldName) const {
        for (const TypeInfo* t = this; t != nullptr; t = t->base) {
            for (const FieldInfo& f : t->fields) {
                if (f.name == fieldName) {
                    return &f;
                }
            }
        }
        return nullptr;
    }

    // Every public field, the base types' first.
    void ForEachField(const std::function<void(const FieldInfo&)>& visit) const {
        if (base != nullptr) {
            base->ForEachField(visit);
        }
        for (const FieldInfo& f : fields) {
            visit(f);
        }
    }
};

} // namespace engine
