/*
 * Lists the finished files of a folder with their sizes and digests and writes that list, under a
 * version derived from it, into the same folder. Call it after the files have been published,
 * since temporary ones are left out.
 */
#include "tools/democontent/VideoManifest.h"

#include "files/DownloadManifest.h"
#include "tools/democontent/AtomicFile.h"

#include <map>

namespace fs = std::filesystem;

namespace democontent {

bool WriteVideoManifest(const fs::path& folder, std::string& error) {
    // Sorted by name, so the order in which the directory is listed does not affect the version.
    std::map<std::string, DownloadManifest::Entry> files;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
        // Subfolders are not entered. The manifest leaves itself out, or each run would change the
        // version.
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file() || IsPartName(it->path()) ||
            name == DownloadManifest::kFileName) {
            continue;
        }
        base::Result<std::string> sha = DownloadManifest::Sha256OfFile(it->path().string());
        if (!sha.Ok()) {
            error = sha.ErrorText();
            return false;
        }
        files[name] = {static_cast<std::int64_t>(it->file_size()), std::move(sha).Value()};
    }
    // A listing that broke off ends the loop like a complete one, so this keeps a partial list
    // from being written.
    if (ec) {
        error = "cannot list " + folder.string() + ": " + ec.message();
        return false;
    }
    // The version is the digest of the list itself: the same files give the same version.
    const std::string version = DownloadManifest::Sha256OfBytes(DownloadManifest::Write("", files));
    // The list is written out twice because the version cannot be part of what it is computed
    // from. The first 16 characters of the digest serve as the version.
    return WriteFileAtomically(folder / DownloadManifest::kFileName,
                               DownloadManifest::Write(version.substr(0, 16), files), error);
}

} // namespace democontent
