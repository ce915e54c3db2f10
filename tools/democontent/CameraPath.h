#pragma once

#include "tools/democontent/PlateSet.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace democontent {

// The demo's synthetic camera path over the plates there are: Aves_plate001 first, held still,
// then moving gently; then other plates alone, two and three at once, with empty table between.
// Plate images are named "camera-plates/NAME.jpg", relative to the file.
nlohmann::ordered_json MakeCameraPath(const std::vector<std::string>& available);

// The frame rate the path's segments are counted at.
int CameraPathFps();
// The frames of one pass over the path.
int CameraPathFrames(const nlohmann::ordered_json& path);

// The plate names a camera path shows.
std::vector<std::string> CameraPathPlates(const nlohmann::ordered_json& path);

// Copies the plates a path shows into FOLDER/NAME.jpg, at most 1024 pixels on the long side.
bool MakeCameraPlates(const std::vector<Plate>& plates, const std::vector<std::string>& names,
                      const std::filesystem::path& folder, std::string& error);

} // namespace democontent
