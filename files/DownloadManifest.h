#pragma once

#include "platform/base/Result.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// What the content server says it published: for every file of a folder its name, size and
// SHA-256, and the content's version. A download is taken only when its bytes match their
// entry. A cached file carries a small record of the entry it was last found to match (with
// its own size and modification time then), so that an unchanged file is known without
// hashing it again at every start.
class DownloadManifest {
public:
    // The manifest's name in the folder it describes.
    static constexpr std::string_view kFileName = "manifest.json";
    // A manifest is a short list; a larger answer is not one.
    static constexpr std::size_t MAX_BYTES = 1024 * 1024;

    struct Entry {
        std::int64_t size = 0;
        std::string sha256; // lower-case hexadecimal
        bool operator==(const Entry&) const = default;
    };

    // The text of a manifest; an error names what is wrong with it.
    static base::Result<DownloadManifest> Parse(std::string_view text);
    // The manifest's text for these entries (names sorted, one entry a line).
    static std::string Write(const std::string& version, const std::map<std::string, Entry>& files);

    const Entry* Find(const std::string& name) const;
    const std::string& Version() const { return version_; }
    std::size_t Size() const { return files_.size(); }

    // The SHA-256 of some bytes, and of a file's bytes, in lower-case hexadecimal.
    static std::string Sha256OfBytes(std::string_view bytes);
    static base::Result<std::string> Sha256OfFile(const std::string& file);
    // Whether `file` is as it was when `record` was written for this very entry.
    static bool RecordMatches(const std::string& record, const std::string& file,
                              const Entry& entry);
    static base::Status WriteRecord(const std::string& record, const std::string& file,
                                    const Entry& entry);

private:
    std::string version_;
    std::map<std::string, Entry> files_;
};
