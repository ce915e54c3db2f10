#pragma once

#include <filesystem>
#include <string>

namespace democontent {

// Every file of the content folder appears under its final name only once it is whole: it is
// written under a name with ".part" in it and renamed. Such names are swept at the next run.
std::filesystem::path PartName(const std::filesystem::path& file);
bool IsPartName(const std::filesystem::path& file);

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text,
                         std::string& error);
bool CopyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to,
                        std::string& error);
// Moves a finished temporary file or folder to its final name.
bool Publish(const std::filesystem::path& temp, const std::filesystem::path& file,
             std::string& error);

} // namespace democontent
