#pragma once

#include "platform/engine/Result.h"
#include "platform/engine/TypeBuilder.h"
#include "platform/media/AudioClip.h"
#include "platform/media/Texture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The one way the app touches the device's file system: stored texts (plain or enciphered),
// images, textures and audio, and folder housekeeping. Paths are relative to the documents
// folder or, with isTemporary, the temporary folder; a path that starts with "/" is absolute.
// Writes go to a temporary file in the same folder that then replaces the old one, so a file
// under its final name is always whole.
class FileManager : public engine::ComponentOf<FileManager> {
public:
    static constexpr std::string_view kTypeName = "FileManager";

    static constexpr int SIZE_TEXTURE = 128;
    static constexpr int TRY_DOWNLOAD = 3;
    int retryDownloadCount = 0;

    // One file found by ListFiles.
    struct FileEntry {
        std::string fullPath;
        engine::Status Delete() const;
    };

    using TextureRef = std::shared_ptr<media::Texture>;
    using ImageCallback = std::function<void(TextureRef texture, std::vector<std::uint8_t> bytes)>;
    using AudioCallback = std::function<void(std::shared_ptr<media::AudioClip> clip)>;

    void Init();
    static void CheckSupportFormat(media::TextureFormat textureFormat);

    // "a" + "b" with the joining rule: a "/" between them unless a part is empty or the first
    // ends with one; a part that starts with "/" replaces everything before it.
    static std::string Join(const std::string& first, const std::string& second);
    static std::string Root(bool isTemporary);

    bool HasFile(const std::string& path, bool isTemporary) const;
    bool HasFile(const std::string& filename, const std::string& path, bool isTemporary) const;
    engine::Result<std::int64_t> FileContentLength(const std::string& path, bool isTemporary) const;

    engine::Status SaveTextFile(const std::string& filename, const std::string& content,
                                const std::string& path, bool encoded, bool isTemporary,
                                const std::string& ext);
    // The empty text for a missing file; a format error when a deciphered read is asked for a
    // text that is neither enciphered nor plain Base64.
    engine::Result<std::string> LoadTextFile(const std::string& filename, const std::string& path,
                                             bool decoded, bool isTemporary,
                                             const std::string& ext) const;
    engine::Status SaveImageFile(const std::string& filename, std::span<const std::uint8_t> content,
                                 const std::string& path, bool isTemporary, const std::string& ext);

    TextureRef ReadTexture(const std::string& filepath, bool isTemporary,
                           media::WrapMode wrapMode) const;
    TextureRef ReadTexture(const std::string& filepath, media::WrapMode wrapMode) const;
    // A SIZE_TEXTURE square texture with the picture decoded into it; bytes that do not decode
    // leave the error pattern in it.
    static TextureRef ReadTexture(std::span<const std::uint8_t> data, media::WrapMode wrapMode);

    void ReadImage(const std::string& path, bool onlineRead, ImageCallback returnImageUpload);
    engine::FrameTask ReadImageCo(std::string path, bool onlineRead,
                                  ImageCallback returnImageUpload);
    engine::FrameTask LoadAudio(std::string directory, std::string filename, bool onlineRead,
                                AudioCallback onFinish, bool isTemporary, std::string linkStart);

    engine::Status CheckDirectory(const std::string& pathFolder, bool isTemporary);
    static engine::Status CheckPathfileHasFolder(const std::string& filepath);
    engine::Status MoveFile(const std::string& oldFilepath, const std::string& newFilepath,
                            bool isTemporary);
    engine::Status CopyFile(const std::string& originFilepath, const std::string& newFilepath,
                            bool isTemporary);
    engine::Status CopyExternalFile(const std::string& originFilepath,
                                    const std::string& newFilepath, bool isTemporary);
    engine::Status RemoveFile(const std::string& path, bool isTemporary);
    engine::Status RemoveOnlyFiles(const std::string& path, bool isTemporary);
    engine::Status RemoveOnlyFolders(const std::string& path, bool isTemporary);
    engine::Status RemoveFolder(const std::string& path, bool isTemporary);
    std::vector<FileEntry> ListFiles(const std::string& path, bool isTemporary) const;
    bool HasAllFilesInThisPath(const std::vector<std::string>& filesToLoad,
                               const std::string& saveInPathFile) const;
    static std::string GetFilename(const std::string& path);
    void DebugPath(const std::string& path);

    // Writes the bytes to a temporary file beside `file` and renames it over `file`.
    static engine::Status WriteWhole(const std::string& file, std::span<const std::uint8_t> bytes);
    static engine::Result<std::vector<std::uint8_t>> ReadWhole(const std::string& file);
    // A stored text's bytes as UTF-8, honouring and dropping a UTF-8, UTF-16 or UTF-32 mark.
    static std::string DecodeStoredText(const std::vector<std::uint8_t>& bytes);

private:
    engine::Status CopyInto(const std::string& origin, const std::string& destination);
};
