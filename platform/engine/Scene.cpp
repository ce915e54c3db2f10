/*
 * Looks up scene objects by name or slash path: the first part picks a root not being destroyed,
 * and that root's own Find walks the rest.
 */
#include "platform/engine/Scene.h"

namespace engine {

SceneObject* Scene::FindRoot(std::string_view name) const {
    for (const auto& root : roots_) {
        if (root->Name() == name && !root->IsDestroying()) {
            return root.get();
        }
    }
    return nullptr;
}

SceneObject* Scene::Find(std::string_view path) const {
    const std::size_t slash = path.find('/');
    SceneObject* root = FindRoot(path.substr(0, slash));
    if (root == nullptr || slash == std::string_view::npos) {
        return root;
    }
    return root->Find(path.substr(slash + 1));
}

} // namespace engine
