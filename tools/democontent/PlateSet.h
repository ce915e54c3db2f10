#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace democontent {

struct Plate {
    std::string name;  // the catalogue name: the video, target and camera-path name
    std::string group; // "bird", "flora" or "founder card"
    std::filesystem::path image;
};

// The plates of a plate folder: its manifest.csv ("name,group,source") names them, and each
// image is NAME.jpg (or .png) in the group's folder (birds/, flora/, founders/).
bool ReadPlates(const std::filesystem::path& folder, std::vector<Plate>& plates,
                std::string& error);

// The names the app's video catalogue asks the server for.
std::vector<std::string> CatalogueArNames();
std::vector<std::string> LibrasNames();

} // namespace democontent
