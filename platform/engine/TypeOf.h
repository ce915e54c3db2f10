#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/TypeInfo.h"

#include <concepts>
#include <memory>
#include <type_traits>

namespace engine {

template <class T> class TypeBuilder;

// A component type known to the engine: derives from ComponentOf and names itself.
template <class T>
concept RegisteredComponent = std::derived_from<T, Component> && requires {
    { T::kTypeName } -> std::convertible_to<std::string_view>;
};

template <class T> const TypeInfo& TypeOf();

namespace detail {
template <class T>
concept Describable = requires(TypeBuilder<T>& builder) {
    T::Describe(builder);
};
} // namespace detail

// Gives a component type its type information. Use as
//   class Button : public ComponentOf<Button, Selectable> { ... };
// with `static constexpr std::string_view kTypeName = "Button";` and, for fields and
// methods reachable by name, `static void Describe(TypeBuilder<Button>&)`.
template <class Self, class BaseT = Component> class ComponentOf : public BaseT {
public:
    using Base = BaseT;
    using BaseT::BaseT;
    const TypeInfo& Type() const override { return TypeOf<Self>(); }
};

template <> inline const TypeInfo& TypeOf<Component>() {
    static const TypeInfo info = [] {
        TypeInfo t;
        t.name = std::string(Component::kTypeName);
        t.cppType = typeid(Component);
        return t;
    }();
    return info;
}

} // namespace engine

namespace engine {

template <class T> const TypeInfo& TypeOf() {
    static_assert(RegisteredComponent<T>, "TypeOf needs a component type with kTypeName");
    static const TypeInfo info = [] {
        TypeInfo t;
        t.name = std::string(T::kTypeName);
        t.cppType = typeid(T);
        t.base = &TypeOf<typename T::Base>();
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
            t.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
        }
        if constexpr (detail::Describable<T>) {
            TypeBuilder<T> builder(t);
            T::Describe(builder);
        }
        return t;
    }();
    return info;
}

} // namespace engine
