/*
 * Turns member pointers into type-erased closures, so that code knowing only a Component and a
 * name can read or copy a field or call a method. A type's Describe receives the builder, and each
 * call appends one entry to the TypeInfo under construction. The closures capture the member
 * pointer, not the builder, so they stay usable after the builder is gone.
 */
#pragma once

#include "platform/engine/Console.h"
#include "platform/engine/FieldCodec.h"
#include "platform/engine/TypeInfo.h"
#include "platform/engine/TypeOf.h"

#include <any>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

namespace engine {

// Fills a component type's information from its static Describe:
//   static void Describe(TypeBuilder<Spinner>& t) {
//       t.Field("speed", &Spinner::speed);
//       t.Method("Spin", &Spinner::Spin);
//   }
template <class T> class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class V, class Owner> void Field(std::string name, V Owner::*member) {
        static_assert(std::is_base_of_v<Owner, T>);
        info_.fields.push_back(
            FieldInfo{std::move(name),
                      [member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
                          // The cast is unchecked: the component passed in must really be a T, or
                          // derive from it.
                          FieldCodec<V>::Read(j, static_cast<T&>(c).*member, ctx);
                      },
                      [member](const Component& from, Component& to) {
                          static_cast<T&>(to).*member = static_cast<const T&>(from).*member;
                      }});
    }

    template <class R, class Owner> void Method(std::string name, R (Owner::*method)()) {
        static_assert(std::is_base_of_v<Owner, T>);
        MethodInfo info;
        info.name = std::move(name);
        // The argument is ignored and the method's return value is dropped.
        info.invoke = [method](Component& c, const std::any&) { (static_cast<T&>(c).*method)(); };
        info_.methods.push_back(std::move(info));
    }

    template <class R, class Owner, class A> void Method(std::string name, R (Owner::*method)(A)) {
        static_assert(std::is_base_of_v<Owner, T>);
        using Arg = std::decay_t<A>;
        MethodInfo info;
        info.name = std::move(name);
        info.takesArgument = true;
        info.argumentType = typeid(Arg);
        // The name is copied into the closure because info itself is moved away below. Matching is
        // by exact type with no numeric conversion: an int 3 sent to a method taking float is
        // reported to the console and the method is not called.
        info.invoke = [method, methodName = info.name](Component& c, const std::any& arg) {
            // A receiver that takes std::any sorts the forms of its argument out itself.
            if constexpr (std::is_same_v<Arg, std::any>) {
                (static_cast<T&>(c).*method)(arg);
                return;
            } else if (const Arg* value = std::any_cast<Arg>(&arg)) {
                (static_cast<T&>(c).*method)(*value);
                return;
            }
            // A string literal placed in a std::any is held as const char*, so it needs this
            // second attempt to reach a std::string parameter.
            if constexpr (std::is_same_v<Arg, std::string>) {
                if (const char* const* text = std::any_cast<const char*>(&arg)) {
                    (static_cast<T&>(c).*method)(std::string(*text));
                    return;
                }
            }
            Console::Error(
                std::string(T::kTypeName) + "." + methodName +
                (arg.has_value() ? ": argument of the wrong type" : ": needs an argument"));
        };
        info.argumentFromJson = [](const nlohmann::json& j) -> std::any {
            if constexpr (std::is_enum_v<Arg>) {
                // Enums are given in scene data as their underlying number, not by name.
                return static_cast<Arg>(j.get<std::underlying_type_t<Arg>>());
            } else if constexpr (std::is_arithmetic_v<Arg> || std::is_same_v<Arg, std::string>) {
                return j.get<Arg>();
            } else if constexpr (std::is_same_v<Arg, std::any>) {
                // Anything but a string is handed over as its JSON text, so the number 5 arrives
                // as the string "5".
                return j.is_string() ? std::any(j.get<std::string>()) : std::any(j.dump());
            } else {
                throw SceneError("this argument cannot be given in scene data");
            }
        };
        info_.methods.push_back(std::move(info));
    }

private:
    TypeInfo& info_;
};

} // namespace engine
