#pragma once

#include "platform/base/Result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The scenes of the build, in build-index order, read from "build.json" in the scenes folder:
// {"scenes": ["Main", "AR", "Video"]}; scene NAME lives in NAME.json beside it.
class BuildList {
public:
    static base::Result<BuildList> Load(const std::filesystem::path& scenesDir);
    BuildList() = default;
    BuildList(std::filesystem::path scenesDir, std::vector<std::string> names)
        : dir_(std::move(scenesDir)), names_(std::move(names)) {}

    // -1 for a scene that is not in the build.
    int IndexOf(std::string_view name) const;
    const std::string* NameAt(int index) const;
    std::filesystem::path FileOf(std::string_view name) const {
        return dir_ / (std::string(name) + ".json");
    }
    const std::vector<std::string>& Names() const { return names_; }
    const std::filesystem::path& Directory() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::vector<std::string> names_;
};

} // namespace engine
