/*
 * Reads, writes, moves and deletes files below one of two roots, temporary or documents, and turns
 * stored bytes into texts, textures and audio clips. Paths go through Join with the chosen root,
 * except where a method takes a full path as it stands. Content is written through WriteWhole,
 * which fills a marked temporary file and renames it, so a reader meets either the old content or
 * the new one. Init clears such temporaries of dead runs and must run before this process starts
 * writing, because it counts names with its own process id as stale. Images and online audio are
 * loaded in frame tasks that hand their result to a callback.
 */
#include "files/FileManager.h"

#include "core/AppManager.h"
#include "core/ContentManager.h"
#include "core/DebugManager.h"
#include "files/SecurityUtils.h"
#include "files/SerializeUtility.h"
#include "localization/RegexUnescape.h"
#include "platform/engine/Console.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/ImageDecoder.h"
#include "platform/storage/UserStorage.h"
#include "server/NetworkService.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Names of files being written; a run that was killed may leave one, which nobody reads.
constexpr std::string_view kTempMark = ".museum-tmp-";

// The mark may stand anywhere in the last part of the path, so this catches the numbered names of
// WriteWhole as well as the "-part" names of PartOf.
bool IsTempName(const fs::path& file) {
    return file.filename().string().find(kTempMark) != std::string::npos;
}

// A file being written by another app that runs on the same folders is not stale: its name
// carries the writer's process id.
bool WriterIsAlive(const fs::path& file) {
    // The name must hold the mark, which Init makes sure of by asking IsTempName first. Otherwise
    // the start computed here would mean nothing.
    const std::string name = file.filename().string();
    const std::size_t mark = name.find(kTempMark);
    const std::size_t start = mark + kTempMark.size();
    std::size_t end = start;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') {
        ++end;
    }
    // Without digits there is no writer to ask about. Nine digits at most keep the number below
    // 1,000,000,000, so neither std::stol nor the cast to pid_t can overflow.
    if (end == start || end - start > 9) {
        return false;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(name.substr(start, end - start)));
    // Signal 0 delivers nothing and only tests whether the process exists; EPERM means that it
    // does but belongs to another user. Our own id counts as not alive: at start such a file can
    // only come from an earlier run that happened to have the same id.
    return pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
}

base::Status FromError(const std::string& what, const std::error_code& error) {
    return base::Status::Fail(what + ": " + error.message());
}

// Reads two bytes at a time from `start`, which lies just past the byte order mark. An odd last
// byte is dropped.
std::string FromUtf16(const std::vector<std::uint8_t>& bytes, std::size_t start, bool bigEndian) {
    std::string out;
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        char32_t unit = bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
        // A character above U+FFFF takes two units. For D83D DE00 the sum is 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. A high unit without a low one after it is passed on by itself.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low =
                bigEndian ? (bytes[i + 2] << 8 | bytes[i + 3]) : (bytes[i + 3] << 8 | bytes[i + 2]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                // The low half is used up here; together with the loop's own step this moves on by
                // four bytes.
                i += 2;
            }
        }
        Lib::AppendUtf8(out, unit);
    }
    return out;
}

std::string FromUtf32(const std::vector<std::uint8_t>& bytes, bool bigEndian) {
    std::string out;
    // The first four bytes are the mark itself. One to three bytes left over at the end are
    // ignored.
    for (std::size_t i = 4; i + 3 < bytes.size(); i += 4) {
        // The bytes are widened before the shift because a plain byte is promoted to a signed int,
        // and one of 0x80 or more shifted by 24 would run into the sign bit.
        const char32_t c = bigEndian
                               ? (char32_t{bytes[i]} << 24 | char32_t{bytes[i + 1]} << 16 |
                                  char32_t{bytes[i + 2]} << 8 | bytes[i + 3])
                               : (char32_t{bytes[i + 3]} << 24 | char32_t{bytes[i + 2]} << 16 |
                                  char32_t{bytes[i + 1]} << 8 | bytes[i]);
        Lib::AppendUtf8(out, c);
    }
    return out;
}

media::Image ErrorPattern() {
    // A magenta and black checkerboard: a picture that did not decode is plain to see.
    media::Image image(FileManager::SIZE_TEXTURE, FileManager::SIZE_TEXTURE);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.Pixel(x, y);
            // Squares are 16 pixels wide: (0,0) gives 0 + 0 and is magenta, (16,0) gives 1 and is
            // black, (16,16) gives 2 and is magenta again.
            const bool on = ((x / 16) + (y / 16)) % 2 == 0;
            p[0] = on ? 255 : 0;
            p[1] = 0;
            p[2] = on ? 255 : 0;
            p[3] = 255;
        }
    }
    return image;
}

// Whether the text deciphers to bytes that are UTF-8 as they stand. A stored text may itself
// hold U+FFFD, so the bytes are judged before any replacement, not the decoded text.
bool DeciphersToUtf8(const std::string& text) {
    // Text that is no Base64, or that does not decipher, counts as a no. LoadTextFile uses this
    // together with DecodesToUtf8 to choose between two possible readings.
    auto cipherBytes = Norvale::Utils::SerializeUtility::Base64DecodeBytes(text);
    if (!cipherBytes) {
        return false;
    }
    auto clearBytes = Norvale::Utils::SecurityUtils::Decrypt(*cipherBytes);
    return clearBytes && Norvale::Utils::SerializeUtility::BytesToText(*clearBytes) ==
                             std::string(clearBytes->begin(), clearBytes->end());
}

// Whether the plain Base64 reading of the text is UTF-8 as it stands.
bool DecodesToUtf8(const std::string& text) {
    auto bytes = Norvale::Utils::SerializeUtility::Base64DecodeBytes(text);
    return bytes && Norvale::Utils::SerializeUtility::BytesToText(*bytes) ==
                        std::string(bytes->begin(), bytes->end());
}

} // namespace

void FileManager::Init() {
    using media::TextureFormat;
    // This only logs which formats the device can use; nothing is stored or chosen from the
    // answers.
    for (TextureFormat format :
         {TextureFormat::RGB24, TextureFormat::RGBA32, TextureFormat::DXT1, TextureFormat::ETC2_RGB,
          TextureFormat::ETC2_RGBA1, TextureFormat::ETC2_RGBA8, TextureFormat::ASTC_8x8,
          TextureFormat::PVRTC_RGBA2, TextureFormat::PVRTC_RGBA4}) {
        CheckSupportFormat(format);
    }
    // Half-written files of a run that was stopped are dropped.
    for (bool temporary : {false, true}) {
        std::error_code error;
        const fs::path root(Root(temporary));
        if (!fs::is_directory(root, error)) {
            continue;
        }
        // Names are gathered first and deleted after the walk, since deleting entries of a folder
        // while iterating over it leaves open what the iterator meets next.
        std::vector<fs::path> stale;
        // The walk moves on with increment(error) because the plain ++ would throw. An error ends
        // the walk, and what was found until then is still deleted.
        for (auto it = fs::recursive_directory_iterator(root, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file(error) && IsTempName(it->path()) &&
                !WriterIsAlive(it->path())) {
                stale.push_back(it->path());
            }
        }
        for (const fs::path& file : stale) {
            // A failed removal is passed over; the file is met again at the next Init.
            fs::remove(file, error);
        }
    }
}

void FileManager::CheckSupportFormat(media::TextureFormat textureFormat) {
    engine::Console::Log(std::string(media::TextureFormatName(textureFormat)) + " is supported: " +
                         (media::SupportsTextureFormat(textureFormat) ? "True" : "False"));
}

// Puts exactly one slash between the parts unless one is empty. An absolute `second` replaces
// `first`: "/data" and "a.txt" give "/data/a.txt", but "/data" and "/tmp/a.txt" give "/tmp/a.txt".
// Callers that join with Root therefore also take full paths.
std::string FileManager::Join(const std::string& first, const std::string& second) {
    if (second.empty()) {
        return first;
    }
    if (second.front() == '/' || first.empty()) {
        return second;
    }
    if (first.back() == '/') {
        return first + second;
    }
    return first + "/" + second;
}

std::string FileManager::Root(bool isTemporary) {
    return isTemporary ? ContentManager::TempPath() : ContentManager::DocumentsPath();
}

bool FileManager::HasFile(const std::string& path, bool isTemporary) const {
    std::error_code error;
    return fs::is_regular_file(Join(Root(isTemporary), path), error);
}

bool FileManager::HasFile(const std::string& filename, const std::string& path,
                          bool isTemporary) const {
    return HasFile(path + "/" + filename, isTemporary);
}

// A missing file is a failure here and not a length of 0, so an empty file can be told from an
// absent one.
base::Result<std::int64_t> FileManager::FileContentLength(const std::string& path,
                                                          bool isTemporary) const {
    std::error_code error;
    const auto size = fs::file_size(Join(Root(isTemporary), path), error);
    if (error) {
        return base::Result<std::int64_t>::Fail(path + ": " + error.message());
    }
    return static_cast<std::int64_t>(size);
}

// Carries the mark and the process id, so ListFiles hides the file and Init in another running
// process leaves it alone. There is no serial number: within one process the same file gives the
// same name at each call.
std::string FileManager::PartOf(const std::string& file) {
    return file + std::string(kTempMark) + std::to_string(::getpid()) + "-part";
}

// Replaces `file` as a whole or leaves it as it was. The folder must exist already, which callers
// see to beforehand. Empty content is allowed and gives an empty file.
base::Status FileManager::WriteWhole(const std::string& file, std::span<const std::uint8_t> bytes) {
    // Tells apart two writes of the same file going on at once in this process. Process 4242
    // writes "a.txt" first as "a.txt.museum-tmp-4242-0" and then as "a.txt.museum-tmp-4242-1". The
    // temporary lies beside its target, so the rename stays within one folder.
    static std::atomic<unsigned> serial{0};
    const std::string temp =
        file + std::string(kTempMark) + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return base::Status::Fail(file + ": " +
                                  std::error_code(errno, std::generic_category()).message());
    }
    std::size_t written = 0;
    // A write may take fewer bytes than it was offered, so the loop goes on from where the last
    // one stopped. EINTR means that a signal came before anything was written, and the same piece
    // is tried again.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The reason is read before close and unlink, as either may overwrite errno.
            const std::string why = std::error_code(errno, std::generic_category()).message();
            ::close(fd);
            ::unlink(temp.c_str());
            return base::Status::Fail(file + ": " + why);
        }
        written += static_cast<std::size_t>(n);
    }
    // The data is forced to disk before the rename. Otherwise a power loss could leave the final
    // name pointing at a file whose content never arrived.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = std::error_code(errno, std::generic_category()).message();
        ::unlink(temp.c_str());
        return base::Status::Fail(file + ": " + why);
    }
    // The rename replaces an existing target in one step, so there is no moment at which the name
    // is missing or holds half the content.
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const std::string why = std::error_code(errno, std::generic_category()).message();
        ::unlink(temp.c_str());
        return base::Status::Fail(file + ": " + why);
    }
    storage::UserStorage::Persist();
    return {};
}

// Takes the whole file into memory. An empty file is a success with no bytes, and only a file that
// cannot be read fails.
base::Result<std::vector<std::uint8_t>> FileManager::ReadWhole(const std::string& file) {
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

// Picks the encoding by the byte order mark and returns UTF-8 without it. FF FE 41 00 becomes "A".
// Bytes without a mark are returned unchanged and unchecked.
std::string FileManager::DecodeStoredText(const std::vector<std::uint8_t>& b) {
    const auto starts = [&](std::initializer_list<std::uint8_t> mark) {
        // The size is compared first, so that a file shorter than the mark is not read past its
        // end.
        return b.size() >= mark.size() && std::equal(mark.begin(), mark.end(), b.begin());
    };
    if (starts({0x00, 0x00, 0xFE, 0xFF})) {
        return FromUtf32(b, true);
    }
    // The four-byte marks must be tried before the two-byte ones: FF FE 00 00 also begins with FF
    // FE and would otherwise be taken for UTF-16.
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

base::Status FileManager::SaveTextFile(const std::string& filename, const std::string& content,
                                       const std::string& path, bool encoded, bool isTemporary,
                                       const std::string& ext) {
    const std::string folder = path.empty() ? Root(isTemporary) : Join(Root(isTemporary), path);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return FromError(folder, error);
    }
    const std::string file = Join(folder, filename + "." + ext);
    // The folder created above covers only `path`. With path "texts", filename "en/intro" and ext
    // "txt" the file is texts/en/intro.txt, and "en" is created here.
    if (filename.find('/') != std::string::npos) {
        if (base::Status s = CheckPathfileHasFolder(file); !s.Ok()) {
            return s;
        }
    }
    std::string text = content;
    if (encoded) {
        auto enciphered = Norvale::Utils::SecurityUtils::EncryptBase64(content);
        if (!enciphered) {
            return base::Status::Fail(file + ": " + enciphered.Error().message);
        }
        text = std::move(*enciphered);
    }
    return WriteWhole(file,
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A missing file is no error but an empty text, so a caller cannot tell it from an empty file by
// the result. With `decoded` the text may be enciphered or plain Base64; which one it is gets
// found out from the content.
base::Result<std::string> FileManager::LoadTextFile(const std::string& filename,
                                                    const std::string& path, bool decoded,
                                                    bool isTemporary,
                                                    const std::string& ext) const {
    const std::string file = Join(Join(Root(isTemporary), path), filename + "." + ext);
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        return std::string();
    }
    auto bytes = ReadWhole(file);
    if (!bytes.Ok()) {
        return base::Result<std::string>::Fail(bytes.ErrorText());
    }
    std::string text = DecodeStoredText(bytes.Value());
    if (!decoded || text.empty()) {
        return text;
    }
    // Both readings are tried. If both succeed, the plain one is taken only when it is UTF-8 and
    // the deciphered one is not; if neither is UTF-8, the deciphered one stands. If deciphering
    // fails, the plain one is used, and if that fails too the result is an error.
    auto deciphered = Norvale::Utils::SecurityUtils::DecryptBase64(text);
    auto plain = Norvale::Utils::SerializeUtility::Base64Decode(text);
    // The deciphered reading wins. Plain Base64 can pass the cipher's padding check by chance,
    // and then only the plain reading is UTF-8: that one is right.
    if (deciphered && (DeciphersToUtf8(text) || !DecodesToUtf8(text))) {
        return std::move(*deciphered);
    }
    if (plain) {
        return std::move(*plain);
    }
    return base::Result<std::string>::Fail(file + ": neither an enciphered nor a Base64 text (" +
                                           plain.Error().message + ")");
}

// A given `ext` replaces the extension of `filename`, while an empty one keeps the name as it is.
// Filename "rooms/a.png" with ext "jpg" is stored as rooms/a.jpg below `path`.
base::Status FileManager::SaveImageFile(const std::string& filename,
                                        std::span<const std::uint8_t> content,
                                        const std::string& path, bool isTemporary,
                                        const std::string& ext) {
    std::string folder = path.empty() ? Root(isTemporary) : Join(Root(isTemporary), path);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return FromError(folder, error);
    }
    if (filename.find('/') != std::string::npos) {
        const std::string full = Join(folder, filename);
        if (base::Status s = CheckPathfileHasFolder(full); !s.Ok()) {
            return s;
        }
        // Only with an `ext` is the name cut down to its last part below, so only then must the
        // folder take over "rooms". Without one the name still carries it, and moving the folder
        // as well would give rooms/rooms/a.png.
        if (!ext.empty()) {
            folder = fs::path(full).parent_path().string();
        }
    }
    // Only the last extension is dropped: "a.b.png" with ext "jpg" becomes "a.b.jpg".
    const std::string name =
        ext.empty() ? filename : fs::path(GetFilename(filename)).stem().string() + "." + ext;
    return WriteWhole(Join(folder, name), content);
}

// nullptr means that the file is missing or cannot be read. A file that is read but does not
// decode still gives a texture, made by the overload that takes bytes.
FileManager::TextureRef FileManager::ReadTexture(const std::string& filepath, bool isTemporary,
                                                 media::WrapMode wrapMode) const {
    const std::string file = Join(Root(isTemporary), filepath);
    if (!HasFile(filepath, isTemporary)) {
        return nullptr;
    }
    auto bytes = ReadWhole(file);
    return bytes.Ok() ? ReadTexture(bytes.Value(), wrapMode) : nullptr;
}

// Takes the path as it stands, without a root in front.
FileManager::TextureRef FileManager::ReadTexture(const std::string& filepath,
                                                 media::WrapMode wrapMode) const {
    std::error_code error;
    if (!fs::is_regular_file(filepath, error)) {
        return nullptr;
    }
    auto bytes = ReadWhole(filepath);
    return bytes.Ok() ? ReadTexture(bytes.Value(), wrapMode) : nullptr;
}

FileManager::TextureRef FileManager::ReadTexture(std::span<const std::uint8_t> data,
                                                 media::WrapMode wrapMode) {
    auto texture = std::make_shared<media::Texture>();
    // The checkerboard goes in before decoding, so data that is no picture still yields a texture
    // and never nullptr. The format is changed only after a successful decode.
    texture->image = ErrorPattern();
    texture->format = media::TextureFormat::ETC2_RGB;
    texture->mipmaps = false;
    if (media::ImageDecoder::DecodeInto(data, texture->image).Ok()) {
        texture->format = media::kDecodedImageFormat;
    }
    texture->wrapMode = wrapMode;
    return texture;
}

void FileManager::ReadImage(const std::string& path, bool onlineRead,
                            ImageCallback returnImageUpload) {
    StartTask(ReadImageCo(path, onlineRead, std::move(returnImageUpload)));
}

// The parameters are taken by value because the task outlives the call that started it; references
// to the caller's strings could dangle after the wait for the network.
engine::FrameTask FileManager::ReadImageCo(std::string path, bool onlineRead,
                                           ImageCallback returnImageUpload) {
    if (onlineRead) {
        auto request = net::HttpRequest::Get(path);
        co_await NetworkService::Get().Send(request);
        if (request->Result() != net::HttpResult::Success) {
            // A failed download is reported with a null texture and no bytes. An unreadable local
            // file, further down, ends the task without calling back.
            returnImageUpload(nullptr, {});
            co_return;
        }
        std::vector<std::uint8_t> received = request->Bytes();
        // The texture is built before the bytes are moved into the callback. The wrap mode is the
        // default of a fresh Texture, whereas local pictures are set to Repeat.
        TextureRef texture = ReadTexture(received, media::Texture().wrapMode);
        returnImageUpload(std::move(texture), std::move(received));
        co_return;
    }
    auto bytes = ReadWhole(path);
    if (!bytes.Ok()) {
        co_return;
    }
    TextureRef texture = ReadTexture(bytes.Value(), media::WrapMode::Repeat);
    returnImageUpload(std::move(texture), std::move(bytes).Value());
}

engine::FrameTask FileManager::LoadAudio(std::string directory, std::string filename,
                                         bool onlineRead, AudioCallback onFinish, bool isTemporary,
                                         std::string linkStart) {
    const std::string localFolder = Join(Root(isTemporary), directory);
    // No slash is put between folder and name, and the address below is built the same way, so
    // `directory` has to end in one: "audio/" and "a.ogg" give "audio/a.ogg".
    const std::string localFile = localFolder + filename;
    if (onlineRead) {
        auto request = net::HttpRequest::GetAudio(linkStart + directory + filename);
        request->SetTimeout(TEXTURE_DOWNLOAD_TIMEOUT);
        co_await NetworkService::Get().Send(request);
        // Without a connection the task only logs and does not call `onFinish`. An answer that
        // arrived but holds no usable sound calls it with nullptr.
        if (request->Result() == net::HttpResult::ConnectionError) {
            DebugManager::LogError(request->Error());
            co_return;
        }
        // An error status or a body that is no Ogg Vorbis gives no clip, and no local copy
        // that a later offline read would take for the sound.
        if (request->Result() != net::HttpResult::Success || !request->Response().audio) {
            DebugManager::LogError(request->Error());
            onFinish(nullptr);
            co_return;
        }
        // The clip is handed over before the local copy is made, so a failed write is only logged
        // and does not cost the caller the sound. An error from creating the folder is not looked
        // at here, because the write then fails and is logged.
        onFinish(std::make_shared<media::AudioClip>(*request->Response().audio));
        std::error_code error;
        std::filesystem::create_directories(localFolder, error);
        const base::Status written = WriteWhole(localFile, request->Bytes());
        if (!written.Ok()) {
            DebugManager::LogError(written.ErrorText());
        }
        co_return;
    }
    // The local path follows the same pattern: an unreadable file is logged without a callback,
    // and one that does not decode calls back with nullptr.
    auto bytes = ReadWhole(localFile);
    if (!bytes.Ok()) {
        DebugManager::LogError(bytes.ErrorText());
        co_return;
    }
    auto clip = media::AudioDecoder::DecodeOggVorbis(bytes.Value());
    if (!clip.Ok()) {
        DebugManager::LogError("file://" + localFile + ": " + clip.Error());
        onFinish(nullptr);
        co_return;
    }
    onFinish(std::make_shared<media::AudioClip>(std::move(clip).Value()));
}

// A folder that is already there counts as success, so this can be called before every use.
base::Status FileManager::CheckDirectory(const std::string& pathFolder, bool isTemporary) {
    std::error_code error;
    const std::string folder = Join(Root(isTemporary), pathFolder);
    fs::create_directories(folder, error);
    return error ? FromError(folder, error) : base::Status();
}

base::Status FileManager::CheckPathfileHasFolder(const std::string& filepath) {
    const fs::path folder = fs::path(filepath).parent_path();
    // A bare file name has no folder part, so there is nothing to create.
    if (folder.empty()) {
        return {};
    }
    std::error_code error;
    fs::create_directories(folder, error);
    return error ? FromError(folder.string(), error) : base::Status();
}

base::Status FileManager::MoveFile(const std::string& oldFilepath, const std::string& newFilepath,
                                   bool isTemporary) {
    const std::string from = Join(Root(isTemporary), oldFilepath);
    const std::string to = Join(Root(isTemporary), newFilepath);
    if (base::Status s = CheckPathfileHasFolder(to); !s.Ok()) {
        return s;
    }
    std::error_code error;
    // An existing target is kept and the call succeeds. The source then stays where it is, so
    // success does not prove that anything was moved.
    if (fs::exists(to, error)) {
        return {};
    }
    fs::rename(from, to, error);
    if (error) {
        return FromError(from, error);
    }
    storage::UserStorage::Persist();
    return {};
}

// An existing target is kept and counts as success. The copy goes through WriteWhole, so the
// target appears only once it is complete.
base::Status FileManager::CopyInto(const std::string& from, const std::string& to) {
    std::error_code error;
    if (fs::exists(to, error)) {
        return {};
    }
    if (base::Status s = CheckPathfileHasFolder(to); !s.Ok()) {
        return s;
    }
    auto bytes = ReadWhole(from);
    base::Status written =
        bytes.Ok() ? WriteWhole(to, bytes.Value()) : base::Status::Fail(bytes.ErrorText());
    if (!written.Ok()) {
        // Only a source that may not be read is returned as an error. Other failures, such as a
        // missing source or a full disk, are logged and end in success, so a caller that needs the
        // copy must check for it.
        if (::access(from.c_str(), R_OK) != 0 && errno == EACCES) {
            return written; // a refused access is the caller's to handle
        }
        DebugManager::LogError("function:CopyFile - error:" + written.ErrorText());
    }
    return {};
}

base::Status FileManager::CopyFile(const std::string& originFilepath,
                                   const std::string& newFilepath, bool isTemporary) {
    // Both paths are taken below the same root, whereas CopyExternalFile uses its source path as
    // given.
    return CopyInto(Join(Root(isTemporary), originFilepath), Join(Root(isTemporary), newFilepath));
}

base::Status FileManager::CopyExternalFile(const std::string& originFilepath,
                                           const std::string& newFilepath, bool isTemporary) {
    return CopyInto(originFilepath, Join(Root(isTemporary), newFilepath));
}

base::Status FileManager::RemoveFile(const std::string& path, bool isTemporary) {
    std::error_code error;
    const std::string file = Join(Root(isTemporary), path);
    // fs::remove would also delete an empty folder; the check before it limits this to regular
    // files.
    if (fs::is_regular_file(file, error) && fs::remove(file, error)) {
        storage::UserStorage::Persist();
    }
    return error ? FromError(file, error) : base::Status();
}

// Goes through subfolders too, since ListFiles does, but leaves the folders themselves. Files
// still being written are not listed and so stay. The first failure stops the run, with the
// remaining files untouched.
base::Status FileManager::RemoveOnlyFiles(const std::string& path, bool isTemporary) {
    for (const FileEntry& entry : ListFiles(path, isTemporary)) {
        if (base::Status s = entry.Delete(); !s.Ok()) {
            return s;
        }
    }
    return {};
}

// Deletes the direct subfolders with all they hold and keeps the files lying beside them. A
// missing folder is a success. The subfolders are collected first, so that nothing is deleted
// under the running iterator.
base::Status FileManager::RemoveOnlyFolders(const std::string& path, bool isTemporary) {
    const std::string folder = Join(Root(isTemporary), path);
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return {};
    }
    std::vector<fs::path> folders;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        if (item.is_directory(error)) {
            folders.push_back(item.path());
        }
    }
    for (const fs::path& sub : folders) {
        fs::remove_all(sub, error);
        if (error) {
            return FromError(sub.string(), error);
        }
    }
    if (!folders.empty()) {
        storage::UserStorage::Persist();
    }
    return {};
}

base::Status FileManager::RemoveFolder(const std::string& path, bool isTemporary) {
    // An empty path means the root, which is emptied but not removed itself. Once its folders are
    // gone, the recursive RemoveOnlyFiles finds only the files at the top. With any other path the
    // folder goes along with its content.
    if (path.empty()) {
        if (base::Status s = RemoveOnlyFolders("", isTemporary); !s.Ok()) {
            return s;
        }
        return RemoveOnlyFiles("", isTemporary);
    }
    const std::string folder = Join(Root(isTemporary), path);
    std::error_code error;
    if (fs::is_directory(folder, error) && fs::remove_all(folder, error) > 0) {
        storage::UserStorage::Persist();
    }
    return error ? FromError(folder, error) : base::Status();
}

// Returns full paths, root included, from all levels and in no fixed order. A missing folder gives
// an empty list, and an error midway gives what was found so far.
std::vector<FileManager::FileEntry> FileManager::ListFiles(const std::string& path,
                                                           bool isTemporary) const {
    std::vector<FileEntry> files;
    const std::string folder = Join(Root(isTemporary), path);
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return files;
    }
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Unfinished files are left out, so a caller that deletes what is listed cannot pull one
        // away from its writer.
        if (it->is_regular_file(error) && !IsTempName(it->path())) {
            files.push_back(FileEntry{it->path().string()});
        }
    }
    return files;
}

base::Status FileManager::FileEntry::Delete() const {
    std::error_code error;
    // A file that is already gone makes fs::remove return false without an error, so deleting an
    // entry twice succeeds.
    if (fs::remove(fullPath, error)) {
        storage::UserStorage::Persist();
    }
    return error ? FromError(fullPath, error) : base::Status();
}

// Looks only in the documents root, and only at whether the files exist, not at their content. An
// empty list gives true.
bool FileManager::HasAllFilesInThisPath(const std::vector<std::string>& filesToLoad,
                                        const std::string& saveInPathFile) const {
    const std::string documents = Root(false);
    for (const std::string& entry : filesToLoad) {
        const std::string name = GetFilename(entry);
        // An entry that ends in a slash names no file and is skipped.
        if (name.empty()) {
            continue;
        }
        // Without a target folder the entry keeps its own path; with one only its last part
        // counts. "img/a.png" is looked for as img/a.png, or as cache/a.png when the folder is
        // "cache".
        const std::string file = saveInPathFile.empty()
                                     ? Join(documents, entry)
                                     : Join(Join(documents, saveInPathFile), name);
        std::error_code error;
        if (!fs::is_regular_file(file, error)) {
            return false;
        }
    }
    return true;
}

// Returns what follows the last slash: "a/b.png" gives "b.png", a name without a slash is returned
// whole, and "a/" gives an empty string.
std::string FileManager::GetFilename(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void FileManager::DebugPath(const std::string& path) {
    // Lists the folder that holds `path`, so a folder has to be passed with a closing slash to be
    // listed itself: "/a/b/" lists /a/b, but "/a/b" lists /a. No root is put in front.
    const fs::path folder = fs::path(path).parent_path();
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        for (auto it = fs::recursive_directory_iterator(folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            (it->is_directory(error) ? folders : files).push_back(it->path().string());
        }
    }
    DebugManager* debug = AppManager::GetInstance()->GetDebugManager();
    for (const std::string& f : folders) {
        debug->LogInterface("Directory: " + f);
    }
    for (const std::string& f : files) {
        debug->LogInterface("File: " + f);
    }
}
