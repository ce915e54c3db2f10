#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SceneObject;
class TypeRegistry;

// The state of one scene or template load. Field readers use it to look up types and to
// defer object references until the whole tree exists.
class LoadContext {
public:
    explicit LoadContext(const TypeRegistry& types) : types_(types) {}

    const TypeRegistry& Types() const { return types_; }

    // Where reading is now, for error texts: "object 'a/b': component 'X': field 'f'".
    const std::string& Location() const { return location_; }
    void SetLocation(std::string location) { location_ = std::move(location); }

    // Runs `resolve` once the tree is complete; errors it throws name the current location.
    void Defer(std::function<void(LoadContext&)> resolve) {
        deferred_.push_back(Deferred{location_, std::move(resolve)});
    }

    // The tops of the tree being loaded: a path's first name is one of theirs.
    void SetRoots(std::vector<SceneObject*> roots) { roots_ = std::move(roots); }
    SceneObject* FindPath(std::string_view path) const;

    // Runs the deferred work in order; throws SceneError with the location of the failure.
    void ResolveDeferred();

private:
    struct Deferred {
        std::string location;
        std::function<void(LoadContext&)> resolve;
    };
    const TypeRegistry& types_;
    std::string location_;
    std::vector<Deferred> deferred_;
    std::vector<SceneObject*> roots_;
};

} // namespace engine
