#pragma once

#include "platform/base/Result.h"

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>
#include <utility>

namespace engine {

// A text shipped with the app (tables, style sheets).
struct TextAsset {
    std::string text;
};

// A JSON document shipped with the app; templates are these.
struct JsonAsset {
    nlohmann::json json;
};

// Assets loaded by name from the resources folder and cached. Whoever holds an asset shares
// it; UnloadUnused drops the cached ones that nobody else holds.
class Resources {
public:
    template <class T>
    using Loader = std::function<base::Result<std::shared_ptr<T>>(const std::filesystem::path& dir,
                                                                  const std::string& name)>;

    explicit Resources(std::filesystem::path dir);

    const std::filesystem::path& Directory() const { return dir_; }

    template <class T> void SetLoader(Loader<T> loader) { loaders_[typeid(T)] = std::move(loader); }

    template <class T> base::Result<std::shared_ptr<T>> Load(const std::string& name) {
        const Key key{typeid(T), name};
        if (auto it = cache_.find(key); it != cache_.end()) {
            return std::static_pointer_cast<T>(it->second);
        }
        auto loader = loaders_.find(typeid(T));
        if (loader == loaders_.end()) {
            return base::Result<std::shared_ptr<T>>::Fail("no loader for the type of resource '" +
                                                          name + "'");
        }
        base::Result<std::shared_ptr<T>> loaded =
            std::any_cast<Loader<T>&>(loader->second)(dir_, name);
        if (loaded.Ok()) {
            cache_[key] = loaded.Value();
        }
        return loaded;
    }

    base::Result<std::shared_ptr<TextAsset>> LoadText(const std::string& name) {
        return Load<TextAsset>(name);
    }
    base::Result<std::shared_ptr<JsonAsset>> LoadJson(const std::string& name) {
        return Load<JsonAsset>(name);
    }

    // Whether a resource name stays inside the resources folder: relative, without "..".
    static bool IsSafeName(const std::string& name);

    // Drops every cached asset that only the cache holds; answers how many went.
    std::size_t UnloadUnused();
    std::size_t CachedCount() const { return cache_.size(); }

private:
    using Key = std::pair<std::type_index, std::string>;
    std::filesystem::path dir_;
    std::map<std::type_index, std::any> loaders_;
    std::map<Key, std::shared_ptr<void>> cache_;
};

} // namespace engine
