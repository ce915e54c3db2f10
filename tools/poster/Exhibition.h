#pragma once

#include <filesystem>
#include <string>

namespace poster {

// The plate the splash screen shows: the sprite of the "Plate" image under the "Splash" object
// of a scene file, without its folder ("plates/Aves_plate001" gives "Aves_plate001").
bool SplashPlateName(const std::filesystem::path& sceneFile, std::string& name, std::string& error);

// A text of the translation table in its first language column (the app's own language).
bool TableText(const std::filesystem::path& table, const std::string& key, std::string& text,
               std::string& error);

} // namespace poster
