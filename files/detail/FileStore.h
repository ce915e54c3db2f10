#pragma once

#include "platform/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace files::detail {

// The file system under the file store: a whole file written to a temporary name beside its
// final one and renamed over it, so a file under its final name is always whole; files read
// whole; stored texts decoded; and the names of files being written, by this run or by one that
// was stopped.
class FileStore {
public:
    FileStore() = delete;

    static base::Status WriteWhole(const std::string& file, std::span<const std::uint8_t> bytes);
    static base::Result<std::vector<std::uint8_t>> ReadWhole(const std::string& file);
    // A stored text's bytes as UTF-8, honouring and dropping a UTF-8, UTF-16 or UTF-32 mark.
    static std::string DecodeStoredText(const std::vector<std::uint8_t>& bytes);
    // The part file of this process for a final file path.
    static std::string PartOf(const std::string& file);
    // A temporary name of a file being written (or left half-written).
    static bool BeingWritten(const std::filesystem::path& file);
    // Drops the half-written files below `root` that a stopped run left; those of a writer
    // that still runs stay.
    static void DropStale(const std::string& root);
};

} // namespace files::detail
