/*
 * Finds objects by slash-separated path and runs the work that was put off until the tree existed.
 */
#include "platform/engine/LoadContext.h"

#include "platform/engine/SceneError.h"
#include "platform/engine/SceneObject.h"

namespace engine {

SceneObject* LoadContext::FindPath(std::string_view path) const {
    const std::size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    for (SceneObject* root : roots_) {
        if (root->Name() == first) {
            if (slash == std::string_view::npos) {
                return root;
            }
            // Roots may share a name, so a failed search below one goes on to the next.
            if (SceneObject* found = root->Find(path.substr(slash + 1))) {
                return found;
            }
        }
    }
    return nullptr;
}

void LoadContext::ResolveDeferred() {
    // Resolving may defer more work (a binding inside a struct); run until none is left.
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
        // Work deferred by resolve inherits this location.
        location_ = deferred_[i].location;
        // Moved out first: resolve may call Defer, and the growing vector could relocate the
        // function while it runs.
        auto resolve = std::move(deferred_[i].resolve);
        try {
            resolve(*this);
        } catch (const SceneError& e) {
            throw SceneError(location_ + ": " + e.what());
        }
    }
    deferred_.clear();
}

} // namespace engine
