#pragma once

#include "files/DownloadAndSave.h"
#include "platform/base/Result.h"
#include "platform/engine/TypeBuilder.h"
#include "platform/media/AudioClip.h"
#include "platform/media/Texture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace ui {
class Text;
} // namespace ui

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
        base::Status Delete() const;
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
    base::Result<std::int64_t> FileContentLength(const std::string& path, bool isTemporary) const;

    base::Status SaveTextFile(const std::string& filename, const std::string& content,
                              const std::string& path, bool encoded, bool isTemporary,
                              const std::string& ext);
    // The empty text for a missing file; a format error when a deciphered read is asked for a
    // text that is neither enciphered nor plain Base64.
    base::Result<std::string> LoadTextFile(const std::string& filename, const std::string& path,
                                           bool decoded, bool isTemporary,
                                           const std::string& ext) const;
    base::Status SaveImageFile(const std::string& filename, std::span<const std::uint8_t> content,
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

    base::Status CheckDirectory(const std::string& pathFolder, bool isTemporary);
    static base::Status CheckPathfileHasFolder(const std::string& filepath);
    base::Status MoveFile(const std::string& oldFilepath, const std::string& newFilepath,
                          bool isTemporary);
    base::Status CopyFile(const std::string& originFilepath, const std::string& newFilepath,
                          bool isTemporary);
    base::Status CopyExternalFile(const std::string& originFilepath, const std::string& newFilepath,
                                  bool isTemporary);
    base::Status RemoveFile(const std::string& path, bool isTemporary);
    base::Status RemoveOnlyFiles(const std::string& path, bool isTemporary);
    base::Status RemoveOnlyFolders(const std::string& path, bool isTemporary);
    base::Status RemoveFolder(const std::string& path, bool isTemporary);
    std::vector<FileEntry> ListFiles(const std::string& path, bool isTemporary) const;
    bool HasAllFilesInThisPath(const std::vector<std::string>& filesToLoad,
                               const std::string& saveInPathFile) const;
    static std::string GetFilename(const std::string& path);
    void DebugPath(const std::string& path);

    // Writes the bytes to a temporary file beside `file` and renames it over `file`.
    static base::Status WriteWhole(const std::string& file, std::span<const std::uint8_t> bytes);
    static base::Result<std::vector<std::uint8_t>> ReadWhole(const std::string& file);
    // A stored text's bytes as UTF-8, honouring and dropping a UTF-8, UTF-16 or UTF-32 mark.
    static std::string DecodeStoredText(const std::vector<std::uint8_t>& bytes);

    // --- remote transfer (FileManagerRemote.cpp)
    using FailToDownload = std::function<void(bool failed)>;
    using BytesDownloaded = std::function<void(std::uint64_t bytes)>;
    using LoadingPercent = std::function<void(float fraction)>;
    using CurrentFile = std::function<void(const std::string& name)>;
    using Fail = std::function<void()>;
    // The full path of the file just stored (its bytes went there, not to memory).
    using OnDownloaded = std::function<void(const std::string& savedFile)>;

    // A transfer that receives no byte for this long has stalled.
    static constexpr double STALL_SECONDS = 15.0;
    static constexpr double TEXTURE_DOWNLOAD_TIMEOUT = 18.0;
    static constexpr double HEAD_TIMEOUT = 10.0;

    // One transfer: sizes the file with a HEAD request when fileSize is negative, reports
    // progress and speed every frame, retries while the shared counter allows, and reports
    // success only once the body (enciphered when asked) is stored under its final name.
    engine::FrameTask DownloadFile(std::string url, std::string saveInPathFolder,
                                   std::string saveInFilename, FailToDownload failToDownload,
                                   BytesDownloaded bytesDownloaded,
                                   std::uint64_t currentAllFilesDownloaded,
                                   std::int64_t totalFileSize, LoadingPercent loadingPercent,
                                   ui::Text* kbpsText, Fail fail, std::int64_t fileSize,
                                   bool encode);
    // The same for a record, whose folder and name are used as they are.
    engine::FrameTask DownloadFile(DownloadAndSave downloadAndSave, FailToDownload failToDownload,
                                   BytesDownloaded bytesDownloaded,
                                   std::uint64_t currentAllFilesDownloaded,
                                   std::int64_t totalFileSize, LoadingPercent loadingPercent,
                                   ui::Text* kbpsText, Fail fail);
    // Fetches each record not yet stored, in order, and stops at the first final failure.
    engine::FrameTask DownloadFiles(std::string url, std::vector<DownloadAndSave> filesToDownload,
                                    std::int64_t totalFileSize, LoadingPercent loadingPercent,
                                    CurrentFile currentFile, ui::Text* kbpsText, Fail fail);
    engine::FrameTask DownloadFiles(std::vector<DownloadAndSave> filesToDownload,
                                    std::int64_t totalFileSize, LoadingPercent loadingPercent,
                                    CurrentFile currentFile, ui::Text* kbpsText, Fail fail);
    // A plain download that, failing, queues itself again while current_try is below 2. The
    // body streams to a part file beside the final name, which it replaces once whole. The
    // part of an attempt that ended early is kept while the server vouches for it (a strong
    // ETag or a Last-Modified date), and the next attempt asks for the rest only, with If-Range:
    // a server without ranges, or a file changed there, sends it whole again. A file that
    // cannot be stored is not a network failure: it is reported once per folder and cause,
    // not tried again, and `storeFailed` (or, when absent, `fail`) is called.
    //
    // `check`, when given, looks at the whole part before it takes the final name: a non-empty
    // refusal drops the part and counts the attempt as a failed one.
    using Refusal = std::shared_ptr<std::string>;
    using Check = std::function<engine::FrameTask(std::string part, Refusal refusal)>;
    engine::FrameTask DownloadTextureWithoutFeedback(DownloadAndSave fileToDownload, Fail fail,
                                                     OnDownloaded onDownloaded, int current_try,
                                                     Fail storeFailed = nullptr,
                                                     Check check = nullptr);
    // Whether the last attempt on the file at `path` (relative to the root) ended having added
    // to the bytes kept for the next one: a first attempt that left a part the server vouches
    // for, or one that continued such a part. A reply that started over adds nothing.
    bool LastAttemptAdded(const std::string& path, bool isTemporary) const;
    // Drops the bytes kept of an unfinished download of that file.
    void DiscardPart(const std::string& path, bool isTemporary);
    // The name a record is saved under; a name taken from its address must be one plain
    // file name, so that the file stays in its folder.
    static base::Result<std::string> SavedName(const DownloadAndSave& record);
    // The label text for a speed in kB per second: grouped thousands, then " kBps".
    static std::string FormatKbps(double kiloBytesPerSecond);

    // --- remote size and existence checks (FileManagerChecks.cpp)
    // Blocking: HEAD requests one after another on the calling thread.
    std::int64_t GetTotalFileSize(const std::string& url,
                                  const std::vector<std::string>& filesToLoad,
                                  const std::vector<std::string>& filesInDisk,
                                  bool returnContentInDisk);
    std::int64_t GetTotalFileSize(const std::vector<std::string>& filesToLoad,
                                  const std::vector<std::string>& filesInDisk,
                                  bool returnContentInDisk);
    bool AllFilesExists(const std::string& url, const std::vector<std::string>& filesToLoad);
    bool AllFilesExists(const std::vector<std::string>& filesToLoad);
    // Frame tasks: each HEAD request is awaited without blocking the frame.
    engine::FrameTask GetDropboxTotalFileSize(std::function<void(std::int64_t total)> callback,
                                              std::vector<std::string> filesToLoad,
                                              std::vector<std::string> filesInDisk,
                                              std::vector<std::string> urlsTempDropbox,
                                              bool returnContentInDisk);
    engine::FrameTask AllFilesExistsDropbox(std::function<void(bool exists)> callback,
                                            std::vector<std::string> filesToLoad,
                                            std::vector<std::string> urlsTempDropbox);

private:
    base::Status CopyInto(const std::string& origin, const std::string& destination);
    // The part file of this process for a final file path.
    static std::string PartOf(const std::string& file);
    // Once for each folder and cause.
    void ReportStorageFailure(const std::string& folder, const std::string& cause);

    // Part file -> the validator its bytes were served under.
    std::map<std::string, std::string> partValidators_;
    std::set<std::string> partsAdded_; // parts whose last attempt added to them
    std::set<std::pair<std::string, std::string>> storageReported_;
};
