/*
 * Reads and writes the JSON list of files with their sizes and SHA-256 sums, computes such sums,
 * and keeps small record files beside that. Parse yields a complete manifest or fails at the first
 * bad entry, so Find on a parsed manifest meets only entries that passed its checks. WriteRecord
 * notes an entry with the file's modification time, and RecordMatches later compares that note
 * with the file's present state without reading its contents.
 */
#include "files/DownloadManifest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Upper-case digits are refused. Hex writes lower case, so two sums can be compared as plain text.
bool IsSha256(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Each byte gives two digits, high half first: 0x0a becomes "0a", because 10 >> 4 is 0 and 10 & 15
// is 10.
std::string Hex(const unsigned char* digest, unsigned int length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

// The file's size and modification time, the two things a change to it always touches.
bool Stamp(const std::string& file, std::int64_t& size, std::int64_t& modified) {
    // The error_code overloads turn a missing file into a false result where the plain ones would
    // throw.
    std::error_code error;
    const auto bytes = fs::file_size(file, error);
    if (error) {
        return false;
    }
    const auto time = fs::last_write_time(file, error);
    if (error) {
        return false;
    }
    size = static_cast<std::int64_t>(bytes);
    // Raw ticks of the library's file clock, fit for an equality test against another stamp but
    // not for display as a date.
    modified = static_cast<std::int64_t>(time.time_since_epoch().count());
    return true;
}

} // namespace

base::Result<DownloadManifest> DownloadManifest::Parse(std::string_view text) {
    using Failed = base::Result<DownloadManifest>;
    // Tested before parsing, so an oversized text costs no parsing work.
    if (text.size() > MAX_BYTES) {
        return Failed::Fail("the manifest is larger than " + std::to_string(MAX_BYTES) + " bytes");
    }
    // A manifest is three levels deep; anything deeper is not one, and is not built.
    const auto shallow = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        return depth <= 4;
    };
    // The last argument turns exceptions off: broken syntax comes back as a discarded value, which
    // the next test catches.
    const nlohmann::json json = nlohmann::json::parse(text, shallow, false);
    if (json.is_discarded() || !json.is_object()) {
        return Failed::Fail("the manifest is not a JSON object");
    }
    const auto version = json.find("version");
    const auto files = json.find("files");
    if (version == json.end() || !version->is_string() || files == json.end() ||
        !files->is_array()) {
        return Failed::Fail("the manifest has no version or no list of files");
    }
    DownloadManifest manifest;
    manifest.version_ = version->get<std::string>();
    for (const nlohmann::json& file : *files) {
        // An item that is not an object takes file.end() for all three fields, so the single test
        // below refuses it. That test compares each iterator with end before it reads through it.
        const auto name = file.is_object() ? file.find("name") : file.end();
        const auto size = file.is_object() ? file.find("size") : file.end();
        const auto sha = file.is_object() ? file.find("sha256") : file.end();
        if (name == file.end() || !name->is_string() || size == file.end() ||
            !size->is_number_unsigned() || sha == file.end() || !sha->is_string() ||
            !IsSha256(sha->get<std::string>())) {
            return Failed::Fail("a file of the manifest lacks its name, size or SHA-256");
        }
        Entry entry{size->get<std::int64_t>(), sha->get<std::string>()};
        // emplace leaves an existing entry alone and answers false in second, which is how a
        // repeated name is noticed.
        if (!manifest.files_.emplace(name->get<std::string>(), std::move(entry)).second) {
            return Failed::Fail("the manifest names " + name->get<std::string>() + " twice");
        }
    }
    return manifest;
}

// The map's order sorts the entries by name, so equal input gives equal text. The version and
// names are escaped by dump, which throws on invalid UTF-8; the sum is inserted as it stands and
// must already be plain hex.
std::string DownloadManifest::Write(const std::string& version,
                                    const std::map<std::string, Entry>& files) {
    std::string text = "{\n  \"version\": " + nlohmann::json(version).dump() + ",\n  \"files\": [";
    bool first = true;
    for (const auto& [name, entry] : files) {
        // Putting the separator before each entry avoids a trailing comma. With no entries, first
        // stays true and the list closes as "files": [].
        text += first ? "\n" : ",\n";
        first = false;
        text += "    {\"name\": " + nlohmann::json(name).dump() +
                ", \"size\": " + std::to_string(entry.size) + ", \"sha256\": \"" + entry.sha256 +
                "\"}";
    }
    text += first ? "]\n}\n" : "\n  ]\n}\n";
    return text;
}

// The pointer leads into files_, so it must not be kept beyond the life of this manifest.
const DownloadManifest::Entry* DownloadManifest::Find(const std::string& name) const {
    const auto found = files_.find(name);
    return found == files_.end() ? nullptr : &found->second;
}

std::string DownloadManifest::Sha256OfBytes(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return Hex(digest, length);
}

base::Result<std::string> DownloadManifest::Sha256OfFile(const std::string& file) {
    using Failed = base::Result<std::string>;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"),
                                                       &std::fclose);
    if (!in) {
        return Failed::Fail(file + ": " +
                            std::error_code(errno, std::generic_category()).message());
    }
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return Failed::Fail("SHA-256 is not available");
    }
    // Reading in pieces of 65536 bytes keeps memory use constant: a file of 150000 bytes arrives
    // as 65536, 65536 and 18928.
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), got) != 1) {
            return Failed::Fail("SHA-256 failed");
        }
        // A short read means either the end or an error, and only ferror tells them apart. A file
        // that is an exact multiple of the buffer ends with a read of 0 bytes, which skips the
        // update above.
        if (got < buffer.size()) {
            if (std::ferror(in.get())) {
                return Failed::Fail(file + ": read error");
            }
            break;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return Failed::Fail("SHA-256 failed");
    }
    return Hex(digest, length);
}

bool DownloadManifest::RecordMatches(const std::string& record, const std::string& file,
                                     const Entry& entry) {
    std::int64_t size = 0;
    std::int64_t modified = 0;
    if (!Stamp(file, size, modified)) {
        return false;
    }
    std::ifstream in(record);
    std::int64_t recordSize = -1;
    std::string recordSha;
    std::int64_t recordModified = 0;
    // An absent record fails here too, since nothing can be read from an unopened stream; the
    // answer is then false, as for a malformed one.
    if (!(in >> recordSize >> recordSha >> recordModified)) {
        return false;
    }
    // The first two tests notice a changed manifest entry, the last two a changed file. A record
    // with time 555 no longer matches once the file's time is 556, even if its size is the same.
    return recordSize == entry.size && recordSha == entry.sha256 && size == entry.size &&
           modified == recordModified;
}

// Nothing is hashed here: the caller must already have checked the file against the entry, because
// a later RecordMatches relies on this record.
base::Status DownloadManifest::WriteRecord(const std::string& record, const std::string& file,
                                           const Entry& entry) {
    std::int64_t size = 0;
    std::int64_t modified = 0;
    if (!Stamp(file, size, modified)) {
        return base::Status::Fail(file + " is gone");
    }
    std::error_code error;
    // A failure here is not tested, as it shows when the part file cannot be written.
    fs::create_directories(fs::path(record).parent_path(), error);
    // The process id keeps two processes from writing the same part file.
    const std::string part = record + ".museum-tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(part, std::ios::trunc);
        out << entry.size << ' ' << entry.sha256 << ' ' << modified << '\n';
        // Flushing forces buffered output to be written now, so a full disk is noticed before the
        // rename.
        if (!out.flush()) {
            out.close();
            fs::remove(part, error);
            return base::Status::Fail("cannot write " + record);
        }
    }
    // The stream is closed by the end of its block, so a complete file is moved. On POSIX the
    // rename replaces an old record in one step, and a reader sees either the old or the new one.
    fs::rename(part, record, error);
    if (error) {
        fs::remove(part, error);
        return base::Status::Fail("cannot write " + record + ": " + error.message());
    }
    return {};
}
