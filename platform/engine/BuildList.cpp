/*
 * Loads the build's scene names and translates between a name and its build index, which is its
 * position in the file. A single bad entry makes the whole load fail, so no index shifts
 * unnoticed.
 */
#include "platform/engine/BuildList.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace engine {

base::Result<BuildList> BuildList::Load(const std::filesystem::path& scenesDir) {
    const std::filesystem::path file = scenesDir / "build.json";
    std::ifstream in(file);
    if (!in) {
        return base::Result<BuildList>::Fail("cannot read the build list " + file.string());
    }
    // Exceptions are off: malformed text gives a discarded value, which the check below turns into
    // a failure.
    nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("scenes") ||
        !json["scenes"].is_array()) {
        return base::Result<BuildList>::Fail(file.string() +
                                             ": expected {\"scenes\": [NAME, ...]}");
    }
    std::vector<std::string> names;
    for (const auto& name : json["scenes"]) {
        // An empty name would make FileOf point at ".json".
        if (!name.is_string() || name.get<std::string>().empty()) {
            return base::Result<BuildList>::Fail(file.string() + ": a scene name must be a text");
        }
        names.push_back(name.get<std::string>());
    }
    return BuildList(scenesDir, std::move(names));
}

// If a name is listed twice, the first index wins.
int BuildList::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The pointer refers into this list and must not outlive it; an index out of range gives null.
const std::string* BuildList::NameAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= names_.size()) {
        return nullptr;
    }
    return &names_[static_cast<std::size_t>(index)];
}

} // namespace engine
