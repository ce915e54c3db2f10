/*
 * Writes or copies into a temporary name beside the target, then renames it into place through
 * Publish. Staying in the same folder keeps the rename within one file system.
 */
#include "tools/democontent/AtomicFile.h"

#include <fstream>

namespace fs = std::filesystem;

namespace democontent {

// "dir/a.mp4" gives "dir/a.part.mp4", and a name without extension, "x", gives "x.part".
fs::path PartName(const fs::path& file) {
    // The extension stays last, for writers that choose the format by it.
    return file.parent_path() / (file.stem().string() + ".part" + file.extension().string());
}

// Matches ".part" anywhere in the last component, so a final name must not contain it:
// "a.partial.txt" would count as temporary.
bool IsPartName(const fs::path& file) {
    return file.filename().string().find(".part") != std::string::npos;
}

bool Publish(const fs::path& temp, const fs::path& file, std::string& error) {
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) {
        // The message is built before remove_all, which overwrites `ec`.
        error = "cannot move " + temp.string() + " to " + file.string() + ": " + ec.message();
        fs::remove_all(temp, ec);
        return false;
    }
    return true;
}

bool WriteFileAtomically(const fs::path& file, const std::string& text, std::string& error) {
    const fs::path temp = PartName(file);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing brings a failed write, such as on a full disk, to light before the check; the
        // block then closes the file ahead of the rename.
        out.flush();
        if (!out) {
            error = "cannot write " + temp.string();
            return false;
        }
    }
    return Publish(temp, file, error);
}

bool CopyFileAtomically(const fs::path& from, const fs::path& to, std::string& error) {
    const fs::path temp = PartName(to);
    std::error_code ec;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        error = "cannot copy " + from.string() + ": " + ec.message();
        return false;
    }
    return Publish(temp, to, error);
}

} // namespace democontent
