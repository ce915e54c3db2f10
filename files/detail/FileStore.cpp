/*
 * Writes files by way of a temporary name, reads them whole and decodes text by its byte-order
 * mark. A temporary name holds a fixed mark and the writer's process id; the first lets other code
 * recognise unfinished files, the second lets DropStale tell leftovers from files another running
 * process is still writing. WriteWhole renames its file into place as the last step on disk, so
 * readers of the real name see the old content or the new, not a part.
 */
#include "files/detail/FileStore.h"

#include "platform/storage/UserStorage.h"
#include "platform/ui/detail/Utf8.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace files::detail {
namespace fs = std::filesystem;
namespace {

// Names of files being written; a run that was killed may leave one, which nobody reads.
constexpr std::string_view kTempMark = ".museum-tmp-";

bool IsTempName(const fs::path& file) {
    return file.filename().string().find(kTempMark) != std::string::npos;
}

// A file being written by another app that runs on the same folders is not stale: its name
// carries the writer's process id.
bool WriterIsAlive(const fs::path& file) {
    // Expects a name that IsTempName has accepted, since the mark is not checked again. For
    // \"a.txt.museum-tmp-1234-0\" the digits read are 1234.
    const std::string name = file.filename().string();
    const std::size_t mark = name.find(kTempMark);
    const std::size_t start = mark + kTempMark.size();
    std::size_t end = start;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') {
        ++end;
    }
    // Up to nine digits always fit in the number types used below; a name without a usable id
    // counts as having no live writer.
    if (end == start || end - start > 9) {
        return false;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(name.substr(start, end - start)));
    // Signal 0 sends nothing and only tests whether the process exists; EPERM means it does but
    // belongs to another user. This process's own id counts as stale, so DropStale has to run
    // before this process starts writing under the same root.
    return pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
}

std::string FromUtf16(const std::vector<std::uint8_t>& bytes, std::size_t start, bool bigEndian) {
    std::string out;
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        char32_t unit = bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low =
                bigEndian ? (bytes[i + 2] << 8 | bytes[i + 3]) : (bytes[i + 3] << 8 | bytes[i + 2]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of 2 skips the low half. An unpaired surrogate is passed
                // on as it is, and an odd last byte is dropped.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        ui::detail::AppendUtf8(out, unit);
    }
    return out;
}

std::string FromUtf32(const std::vector<std::uint8_t>& bytes, bool bigEndian) {
    std::string out;
    // Starts behind the 4-byte mark; one to three bytes left over at the end are ignored.
    for (std::size_t i = 4; i + 3 < bytes.size(); i += 4) {
        const char32_t c = bigEndian
                               ? (char32_t{bytes[i]} << 24 | char32_t{bytes[i + 1]} << 16 |
                                  char32_t{bytes[i + 2]} << 8 | bytes[i + 3])
                               : (char32_t{bytes[i + 3]} << 24 | char32_t{bytes[i + 2]} << 16 |
                                  char32_t{bytes[i + 1]} << 8 | bytes[i]);
        ui::detail::AppendUtf8(out, c);
    }
    return out;
}

} // namespace

bool FileStore::BeingWritten(const fs::path& file) {
    return IsTempName(file);
}

void FileStore::DropStale(const std::string& root) {
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        return;
    }
    // Files are collected first and removed after the walk, because deleting entries under a
    // running directory iterator may affect what it still visits. If the walk stops on an error,
    // the files found so far are still removed.
    std::vector<fs::path> stale;
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error) && IsTempName(it->path()) && !WriterIsAlive(it->path())) {
            stale.push_back(it->path());
        }
    }
    for (const fs::path& file : stale) {
        fs::remove(file, error);
    }
}

// Gives the same name for the same file throughout the process, unlike WriteWhole, whose serial
// number makes each temporary name new. Both carry the mark, so BeingWritten and DropStale cover
// both.
std::string FileStore::PartOf(const std::string& file) {
    return file + std::string(kTempMark) + std::to_string(::getpid()) + "-part";
}

base::Status FileStore::WriteWhole(const std::string& file, std::span<const std::uint8_t> bytes) {
    static std::atomic<unsigned> serial{0};
    // Sits beside the target, so the rename stays within one directory; the serial keeps
    // simultaneous writes of the same file apart.
    const std::string temp =
        file + std::string(kTempMark) + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return base::Status::Fail(file + ": " +
                                  std::error_code(errno, std::generic_category()).message());
    }
    std::size_t written = 0;
    // A write may take only part of the data, so the loop goes on from what was accepted and
    // repeats a call that a signal interrupted.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The reason is saved first because close and unlink may overwrite errno.
            const std::string why = std::error_code(errno, std::generic_category()).message();
            ::close(fd);
            ::unlink(temp.c_str());
            return base::Status::Fail(file + ": " + why);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = std::error_code(errno, std::generic_category()).message();
        ::unlink(temp.c_str());
        return base::Status::Fail(file + ": " + why);
    }
    // Comes after the flush, so the final name does not point to data that has yet to reach the
    // disk. It replaces an existing file in one step, and on failure that file is left as it was.
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const std::string why = std::error_code(errno, std::generic_category()).message();
        ::unlink(temp.c_str());
        return base::Status::Fail(file + ": " + why);
    }
    storage::UserStorage::Persist();
    return {};
}

base::Result<std::vector<std::uint8_t>> FileStore::ReadWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return base::Result<std::vector<std::uint8_t>>::Fail(file + ": cannot be read");
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) {
        return base::Result<std::vector<std::uint8_t>>::Fail(file + ": read failed");
    }
    return bytes;
}

// Picks the decoder by the leading mark and leaves the mark out of the result. Bytes without a
// known mark are returned unchanged, and UTF-8 is not validated here.
std::string FileStore::DecodeStoredText(const std::vector<std::uint8_t>& b) {
    const auto starts = [&](std::initializer_list<std::uint8_t> mark) {
        return b.size() >= mark.size() && std::equal(mark.begin(), mark.end(), b.begin());
    };
    if (starts({0x00, 0x00, 0xFE, 0xFF})) {
        return FromUtf32(b, true);
    }
    // Has to be tested before the UTF-16 mark FF FE, which is a prefix of this one; otherwise
    // little-endian UTF-32 would be read as UTF-16.
    if (starts({0xFF, 0xFE, 0x00, 0x00})) {
        return FromUtf32(b, false);
    }
    if (starts({0xEF, 0xBB, 0xBF})) {
        return std::string(b.begin() + 3, b.end());
    }
    if (starts({0xFE, 0xFF})) {
        return FromUtf16(b, 2, true);
    }
    if (starts({0xFF, 0xFE})) {
        return FromUtf16(b, 2, false);
    }
    return std::string(b.begin(), b.end());
}

} // namespace files::detail
