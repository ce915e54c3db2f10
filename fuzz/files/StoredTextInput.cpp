// The bytes are a stored text file as the file store finds it on disk: read plain and
// deciphered, it never fails badly, and what the store writes enciphered reads back the same.
#include "fuzz/files/StoredTextInput.h"

#include "core/ContentManager.h"
#include "files/FileManager.h"
#include "files/SecurityUtils.h"
#include "files/SerializeUtility.h"
#include "fuzz/FuzzCheck.h"
#include "platform/ui/detail/Utf8.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzzing {
namespace {

using Norvale::Utils::SecurityUtils;
using Norvale::Utils::SerializeUtility;

constexpr const char* kName = "stored";

// One data folder per process, so that parallel fuzzing jobs do not share a file.
FileManager& Store() {
    static FileManager* files = [] {
        const auto folder = std::filesystem::temp_directory_path() /
                            ("museum-fuzz-stored-text-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        static const std::filesystem::path removed = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        ContentManager::Configure(folder.string(), folder.string());
        return new FileManager();
    }();
    return *files;
}

void WriteFile(const void* bytes, std::size_t size) {
    std::ofstream out(ContentManager::DocumentsPath() + kName + ".txt",
                      std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

bool IsUtf8(const std::string& text) {
    return ui::detail::EncodeUtf8(ui::detail::DecodeUtf8(text)) == text;
}

} // namespace

int StoredTextInput(const std::uint8_t* data, std::size_t size) {
    FileManager& files = Store();
    WriteFile(data, size);
    const std::vector<std::uint8_t> bytes(data, data + size);
    auto plain = files.LoadTextFile(kName, "", false, false, "txt");
    Require(plain.Ok(), "a plain read of a readable file succeeds");
    Require(plain.Value() == FileManager::DecodeStoredText(bytes),
            "a plain read is the decoded file");
    (void)files.LoadTextFile(kName, "", true, false, "txt");

    const std::string& text = plain.Value();
    if (auto deciphered = SecurityUtils::DecryptBase64(text)) {
        auto again = SecurityUtils::EncryptBase64(*deciphered);
        Require(again.Ok(), "what deciphers enciphers again");
        auto back = SecurityUtils::DecryptBase64(*again);
        Require(back.Ok() && *back == *deciphered, "and deciphers to the same text");
    }
    if (auto decoded = SerializeUtility::Base64Decode(text)) {
        (void)decoded->size();
    }

    // The same text as the store writes it enciphered reads back unchanged.
    if (IsUtf8(text)) {
        auto enciphered = SecurityUtils::EncryptBase64(text);
        Require(enciphered.Ok(), "every text enciphers");
        WriteFile(enciphered->data(), enciphered->size());
        auto read = files.LoadTextFile(kName, "", true, false, "txt");
        Require(read.Ok() && read.Value() == text, "an enciphered text reads back unchanged");
    }
    return 0;
}

} // namespace fuzzing
