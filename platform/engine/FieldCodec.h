/*
 * Reads the JSON values of scene data into C++ fields, with the reader picked at compile time by
 * the field's type. Plain values are written at once, while object references and event bindings
 * are handed to LoadContext::Defer and resolved later, when paths can be looked up. A deferred
 * step holds a reference to its field, so the field must stay at its address until that step has
 * run. Bad data throws SceneError, and each list or struct on the way out puts its position in
 * front of the message.
 */
#pragma once

#include "platform/base/Ref.h"
#include "platform/engine/Event.h"
#include "platform/engine/LoadContext.h"
#include "platform/engine/SceneError.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeOf.h"
#include "platform/engine/TypeRegistry.h"

#include <algorithm>
#include <any>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace engine {

// Declared ahead of its definition because the concept below names it.
template <class S> class StructBuilder;

// How a field's value is read from scene data. Specialised below for numbers, text, lists,
// object and component references, event bindings and structs that describe their members.
template <class V, class Enable = void> struct FieldCodec;

namespace detail {
inline const char* JsonKind(const nlohmann::json& j) {
    return j.type_name();
}

// Satisfied by a type with a static DescribeStruct that accepts a builder. A field type that
// matches neither this nor another codec fails to compile, since the general FieldCodec has no
// body.
template <class S>
concept DescribedStruct = requires(StructBuilder<S>& builder) {
    S::DescribeStruct(builder);
};
} // namespace detail

template <> struct FieldCodec<bool> {
    static void Read(const nlohmann::json& j, bool& out, LoadContext&) {
        // No conversion is made: 1 and "true" are both refused.
        if (!j.is_boolean()) {
            throw SceneError(std::string("expected true or false, found ") + detail::JsonKind(j));
        }
        out = j.get<bool>();
    }
};

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_arithmetic_v<V> && !std::is_same_v<V, bool>>> {
    static void Read(const nlohmann::json& j, V& out, LoadContext&) {
        if (!j.is_number()) {
            throw SceneError(std::string("expected a number, found ") + detail::JsonKind(j));
        }
        if constexpr (std::is_integral_v<V>) {
            // Goes by how the number is written: an integer field takes 3 but refuses 3.5 and also
            // 3.0, which the parser stores as floating point. A floating-point field takes all of
            // them.
            if (!j.is_number_integer()) {
                throw SceneError("expected a whole number");
            }
        }
        out = j.get<V>();
    }
};

// Enumerations are written as their numbers.
template <class V> struct FieldCodec<V, std::enable_if_t<std::is_enum_v<V>>> {
    static void Read(const nlohmann::json& j, V& out, LoadContext&) {
        // The name of an enumerator is refused, and so is 3.0.
        if (!j.is_number_integer()) {
            throw SceneError(std::string("expected an enumeration number, found ") +
                             detail::JsonKind(j));
        }
        out = static_cast<V>(j.get<std::underlying_type_t<V>>());
    }
};

template <> struct FieldCodec<std::string> {
    static void Read(const nlohmann::json& j, std::string& out, LoadContext&) {
        if (!j.is_string()) {
            throw SceneError(std::string("expected a text, found ") + detail::JsonKind(j));
        }
        out = j.get<std::string>();
    }
};

template <> struct FieldCodec<nlohmann::json> {
    // Takes a value of any kind unchanged, for fields whose owner interprets the data itself.
    static void Read(const nlohmann::json& j, nlohmann::json& out, LoadContext&) { out = j; }
};

template <class V> struct FieldCodec<std::vector<V>> {
    static void Read(const nlohmann::json& j, std::vector<V>& out, LoadContext& ctx) {
        if (!j.is_array()) {
            throw SceneError(std::string("expected a list, found ") + detail::JsonKind(j));
        }
        // Sized first: deferred references point into the elements, which must not move.
        out.clear();
        // Old contents are gone by now, so each element starts from its default value. With three
        // entries in the data all three elements exist before the first is read.
        out.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            try {
                FieldCodec<V>::Read(j[i], out[i], ctx);
            } catch (const SceneError& e) {
                // Positions count from 0 and nest, so an error may read "item 2: member 'speed':
                // expected a number, found string".
                throw SceneError("item " + std::to_string(i) + ": " + e.what());
            }
        }
    }
};

// A reference to a scene object, or to the first component of type T on it, written as its
// path from the top of the scene or template ("Canvas/Menu/Start"); null for none.
template <class T> struct FieldCodec<base::Ref<T>> {
    static void Read(const nlohmann::json& j, base::Ref<T>& out, LoadContext& ctx) {
        if (j.is_null()) {
            // Null needs no lookup, so it is settled at once and not deferred.
            out.Reset();
            return;
        }
        if (!j.is_string()) {
            throw SceneError(std::string("expected an object path, found ") + detail::JsonKind(j));
        }
        // The object may come later in the data than this reference, so the lookup has to wait.
        // The path is copied into the step, while the field is held by reference.
        ctx.Defer([&out, path = j.get<std::string>()](LoadContext& c) {
            SceneObject* object = c.FindPath(path);
            if (object == nullptr) {
                throw SceneError("no object at path '" + path + "'");
            }
            if constexpr (std::is_same_v<T, SceneObject>) {
                out = base::Ref<SceneObject>(object);
            } else {
                T* component = object->GetComponent<T>();
                // An object without the wanted component is an error, not an empty reference, so a
                // wrong path target shows up at load.
                if (component == nullptr) {
                    throw SceneError("object '" + path + "' has no " + TypeOf<T>().name);
                }
                out = base::Ref<T>(component);
            }
        });
    }
};

// Listeners bound in scene data: [{"target": PATH, "component": TYPE, "method": NAME,
// "arg": CONSTANT}], "arg" optional. Without a constant, the event's own argument (if it has
// one) is passed on.
template <class... Args> struct FieldCodec<Event<Args...>> {
    static void Read(const nlohmann::json& j, Event<Args...>& out, LoadContext& ctx) {
        if (!j.is_array()) {
            throw SceneError(std::string("expected a list of listeners, found ") +
                             detail::JsonKind(j));
        }
        for (std::size_t i = 0; i < j.size(); ++i) {
            try {
                // Listeners are added to those the event already has; the event is not cleared
                // first.
                ReadBinding(j[i], out, ctx);
            } catch (const SceneError& e) {
                throw SceneError("listener " + std::to_string(i) + ": " + e.what());
            }
        }
    }

private:
    static std::string Text(const nlohmann::json& binding, const char* key) {
        // A missing key and a value that is not text give the same error. The presence check must
        // come first, because indexing a constant JSON object requires the key to exist.
        if (!binding.contains(key) || !binding[key].is_string()) {
            throw SceneError(std::string("needs a text '") + key + "'");
        }
        return binding[key].get<std::string>();
    }

    // Works in two stages: the type, the method and the argument are checked now, and only the
    // target object is left for the deferred step. A misspelt method is thus reported even before
    // any path is looked up.
    static void ReadBinding(const nlohmann::json& binding, Event<Args...>& out, LoadContext& ctx) {
        if (!binding.is_object()) {
            throw SceneError("expected {\"target\", \"component\", \"method\"}");
        }
        const std::string path = Text(binding, "target");
        const std::string typeName = Text(binding, "component");
        const std::string methodName = Text(binding, "method");
        const TypeInfo* type = ctx.Types().Find(typeName);
        if (type == nullptr) {
            throw SceneError("unknown component type '" + typeName + "'");
        }
        const MethodInfo* method = type->FindMethod(methodName);
        if (method == nullptr) {
            throw SceneError(typeName + " has no method '" + methodName + "'");
        }
        std::any constant;
        // Only the presence of the key counts, so "arg": null is a constant too and is handed to
        // the argument reader.
        const bool hasConstant = binding.contains("arg");
        if (hasConstant) {
            if (!method->takesArgument) {
                throw SceneError(typeName + "." + methodName + " takes no argument");
            }
            try {
                // Converted once at load; each raise of the event then passes this same value.
                constant = method->argumentFromJson(binding["arg"]);
            } catch (const std::exception& e) {
                throw SceneError("argument of " + typeName + "." + methodName + ": " + e.what());
            }
        } else if (method->takesArgument) {
            if constexpr (sizeof...(Args) == 1) {
                using EventArg = std::decay_t<std::tuple_element_t<0, std::tuple<Args...>>>;
                // Types must match exactly once const and reference are removed: an event of const
                // Scene& fits a method taking Scene, but an int event does not fit a method taking
                // float.
                if (method->argumentType != typeid(EventArg)) {
                    throw SceneError(typeName + "." + methodName +
                                     " takes an argument of another type than the event's");
                }
            } else {
                // An event with no arguments, or with several, has no single value to pass on, so
                // the data must supply a constant.
                throw SceneError(typeName + "." + methodName + " needs an argument");
            }
        }
        ctx.Defer([&out, path, type, method, constant, hasConstant](LoadContext& c) {
            SceneObject* object = c.FindPath(path);
            if (object == nullptr) {
                throw SceneError("no object at path '" + path + "'");
            }
            Component* component = object->GetComponent(*type);
            if (component == nullptr) {
                throw SceneError("object '" + path + "' has no " + type->name);
            }
            // Held weakly: the binding does not keep the component alive, and once the component
            // is destroyed the listener returns without doing anything.
            base::Ref<Component> target(component);
            // The listener keeps the plain pointer to the method, so the type's registration must
            // last as long as the event can be raised.
            out.Add([target, method, constant, hasConstant](Args... args) {
                Component* receiver = target.Get();
                if (receiver == nullptr) {
                    return;
                }
                // A method that takes no argument is passed the empty std::any left from the
                // checks above.
                if (hasConstant || !method->takesArgument) {
                    method->invoke(*receiver, constant);
                } else {
                    // Reached only with an event of exactly one argument, since other counts were
                    // refused at load. The value is wrapped in its plain type, the one compared
                    // with argumentType.
                    method->invoke(*receiver, std::any(std::decay_t<Args>(args)...));
                }
            });
        });
    }
};

// A struct whose members scene data sets by name: give it
//   static void DescribeStruct(StructBuilder<S>& s) { s.Member("name", &S::name); ... }
template <class S> class StructBuilder {
public:
    struct Member {
        std::string name;
        std::function<void(S&, const nlohmann::json&, LoadContext&)> read;
    };

    // The function stored for a member hides its type V, which lets members of different types
    // share one list. The name given here is the key expected in the data.
    template <class V> void Member(std::string name, V S::*member) {
        members_.push_back(
            {std::move(name), [member](S& s, const nlohmann::json& j, LoadContext& ctx) {
                 FieldCodec<V>::Read(j, s.*member, ctx);
             }});
    }
    // The word struct is needed because the function template Member shares its name with the
    // type.
    const std::vector<struct Member>& Members() const { return members_; }

private:
    std::vector<struct Member> members_;
};

template <class S> struct FieldCodec<S, std::enable_if_t<detail::DescribedStruct<S>>> {
    static void Read(const nlohmann::json& j, S& out, LoadContext& ctx) {
        // Built on the first read of this struct type and shared by later ones, so DescribeStruct
        // runs once per type and must not depend on a particular object.
        static const StructBuilder<S> described = [] {
            StructBuilder<S> builder;
            S::DescribeStruct(builder);
            return builder;
        }();
        if (!j.is_object()) {
            throw SceneError(std::string("expected an object, found ") + detail::JsonKind(j));
        }
        // Goes through the keys in the data, not the described members: a member the data leaves
        // out keeps the value it had.
        for (auto entry = j.begin(); entry != j.end(); ++entry) {
            const std::string& key = entry.key();
            const nlohmann::json& value = entry.value();
            const auto& members = described.Members();
            auto it = std::find_if(members.begin(), members.end(),
                                   [&key](const auto& m) { return m.name == key; });
            // Refusing unknown keys makes a misspelt member name an error instead of a silently
            // unchanged field.
            if (it == members.end()) {
                throw SceneError("unknown member '" + key + "'");
            }
            try {
                it->read(out, value, ctx);
            } catch (const SceneError& e) {
                throw SceneError("member '" + key + "': " + e.what());
            }
        }
    }
};

} // namespace engine
