#pragma once

#include <filesystem>
#include <string>

namespace democontent {

// The version the newer table carries; the app ships its own table as version 0.
inline constexpr int kNewerTableVersion = 2;

// The server side besides the videos: online.html, exhibition.html, the API's
// "app_translation" answer (API_dev/external.php/app_translation) and, in translations/, a
// newer copy of the shipped table in which one menu label visibly changed. The answer names the
// table relative to the server unless a public base address is given.
bool WriteServerPages(const std::filesystem::path& out, const std::filesystem::path& shippedTable,
                      const std::string& serverBase, std::string& error);

// The files WriteServerPages makes, relative to the content folder.
const char* const* ServerPageFiles();

} // namespace democontent
