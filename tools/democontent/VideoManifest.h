#pragma once

#include <filesystem>
#include <string>

namespace democontent {

// Writes FOLDER/manifest.json: every file of the folder with its size and SHA-256, and a
// version that changes whenever one of them does. Written atomically, so an app never reads
// half a manifest.
bool WriteVideoManifest(const std::filesystem::path& folder, std::string& error);

} // namespace democontent
