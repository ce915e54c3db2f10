#include "core/DebugManager.h"
#include "files/DownloadManager.h"
#include "files/FileManager.h"
#include "files/detail/AbortUnfinished.h"
#include "files/detail/FileTransfer.h"
#include "files/detail/PartAttempt.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Text.h"
#include "server/NetworkService.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

base::Result<std::string> NameFromAddress(const std::string& url) {
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool control = std::any_of(name.begin(), name.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (name.empty() || name == "." || name == ".." || control ||
        name.find('\\') != std::string::npos) {
        return base::Result<std::string>::Fail("no plain file name in the address " + url);
    }
    return name;
}

} // namespace

base::Result<std::string> FileManager::SavedName(const DownloadAndSave& record) {
    if (record.filename.empty()) {
        return NameFromAddress(record.url);
    }
    return record.extension.empty() ? record.filename : record.filename + record.extension;
}

std::string FileManager::FormatKbps(double kiloBytesPerSecond) {
    const double rounded = std::round(std::max(0.0, kiloBytesPerSecond));
    std::string digits = std::to_string(static_cast<long long>(rounded));
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped + " kBps";
}

engine::FrameTask
FileManager::DownloadFile(std::string url, std::string saveInPathFolder, std::string saveInFilename,
                          FailToDownload failToDownload, BytesDownloaded bytesDownloaded,
                          std::uint64_t currentAllFilesDownloaded, std::int64_t totalFileSize,
                          LoadingPercent loadingPercent, ui::Text* kbpsText, Fail fail,
                          std::int64_t fileSize, bool encode) {
    files::detail::TransferRequest request;
    request.url = std::move(url);
    request.folder = std::move(saveInPathFolder);
    request.fileName = std::move(saveInFilename);
    request.fileSize = fileSize;
    request.encode = encode;
    request.bytesBefore = currentAllFilesDownloaded;
    request.totalBytes = totalFileSize;
    request.loadingPercent = std::move(loadingPercent);
    request.speedLabel = base::Ref<ui::Text>(kbpsText);
    request.hasSpeedLabel = kbpsText != nullptr;
    request.failToDownload = std::move(failToDownload);
    request.bytesDownloaded = std::move(bytesDownloaded);
    request.fail = std::move(fail);
    return files::detail::Transfer(base::Ref<FileManager>(this), std::move(request));
}

engine::FrameTask
FileManager::DownloadFile(DownloadAndSave downloadAndSave, FailToDownload failToDownload,
                          BytesDownloaded bytesDownloaded, std::uint64_t currentAllFilesDownloaded,
                          std::int64_t totalFileSize, LoadingPercent loadingPercent,
                          ui::Text* kbpsText, Fail fail) {
    co_await DownloadFile(downloadAndSave.url, downloadAndSave.saveOnPath, downloadAndSave.filename,
                          std::move(failToDownload), std::move(bytesDownloaded),
                          currentAllFilesDownloaded, totalFileSize, std::move(loadingPercent),
                          kbpsText, std::move(fail), downloadAndSave.size, downloadAndSave.encode);
}

engine::FrameTask FileManager::DownloadFiles(std::vector<DownloadAndSave> filesToDownload,
                                             std::int64_t totalFileSize,
                                             LoadingPercent loadingPercent, CurrentFile currentFile,
                                             ui::Text* kbpsText, Fail fail) {
    co_await DownloadFiles("", std::move(filesToDownload), totalFileSize, std::move(loadingPercent),
                           std::move(currentFile), kbpsText, std::move(fail));
}

engine::FrameTask FileManager::DownloadFiles(std::string url,
                                             std::vector<DownloadAndSave> filesToDownload,
                                             std::int64_t totalFileSize,
                                             LoadingPercent loadingPercent, CurrentFile currentFile,
                                             ui::Text* kbpsText, Fail fail) {
    base::Ref<ui::Text> label(kbpsText);
    if (loadingPercent) {
        loadingPercent(0.0f);
        if (label) {
            label->SetText("0 kBps");
        }
    }
    std::uint64_t bytesSoFar = 0;
    bool batchFailed = false;
    for (const DownloadAndSave& record : filesToDownload) {
        if (record.url.empty()) {
            continue;
        }
        base::Result<std::string> name = SavedName(record);
        if (!name.Ok()) {
            engine::Console::Error("FileManager: " + name.ErrorText());
            if (fail) {
                fail();
            }
            co_return;
        }
        if (currentFile) {
            currentFile(name.Value());
        }
        const std::string folder = Join(Root(record.isTemporary), record.saveOnPath);
        const std::string file = Join(folder, name.Value());
        if (DebugManager* debug = debugLog_.Get()) {
            debug->LogInterface("Path File: " + file);
        }
        std::error_code error;
        if (fs::is_regular_file(file, error)) {
            const auto size = fs::file_size(file, error);
            bytesSoFar += error ? 0 : static_cast<std::uint64_t>(size);
            continue;
        }
        const std::string address = url + record.url;
        if (DebugManager* debug = debugLog_.Get()) {
            debug->LogInterface("Url: " + address);
        }
        co_await DownloadFile(
            address, folder, name.Value(), [&batchFailed](bool failed) { batchFailed = failed; },
            [&bytesSoFar](std::uint64_t bytes) { bytesSoFar += bytes; }, bytesSoFar, totalFileSize,
            loadingPercent, label.Get(), fail, record.size, record.encode);
        if (batchFailed) {
            co_return;
        }
    }
}

bool FileManager::LastAttemptAdded(const std::string& path, bool isTemporary) const {
    return parts_.added.contains(PartOf(Join(Root(isTemporary), path)));
}

void FileManager::DiscardPart(const std::string& path, bool isTemporary) {
    const std::string part = PartOf(Join(Root(isTemporary), path));
    parts_.validators.erase(part);
    parts_.added.erase(part);
    std::error_code error;
    fs::remove(part, error);
}

namespace {

// Whether the folder can hold the file's part: made when missing and a file created in it.
// Answers why not; empty when it can.
std::string CannotHoldPart(const std::string& folder, const std::string& part) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error) {
        const int probe = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (probe < 0) {
            error = std::error_code(errno, std::generic_category());
        } else {
            ::close(probe);
        }
    }
    return error ? error.message() : std::string();
}

} // namespace

void FileManager::ReportStorageFailure(const std::string& folder, const std::string& cause) {
    if (storageReported_.emplace(folder, cause).second) {
        engine::Console::Error("FileManager: downloads cannot be stored in " + folder + ": " +
                               cause);
    }
}

// About 90 lines, kept as one task: every step shares the attempt, its request and the part
// across the waits, and each exit says what it leaves behind. What has a life of its own is
// apart: the part bookkeeping (detail/PartAttempt), the folder probe and the retry.
engine::FrameTask FileManager::DownloadTextureWithoutFeedback(DownloadAndSave fileToDownload,
                                                              Fail fail, OnDownloaded onDownloaded,
                                                              int current_try, Fail storeFailed,
                                                              Check check) {
    if (fileToDownload.url.empty()) {
        if (fail) {
            fail();
        }
        co_return;
    }
    base::Result<std::string> name = SavedName(fileToDownload);
    if (!name.Ok()) {
        engine::Console::Error("FileManager: " + name.ErrorText());
        if (fail) {
            fail();
        }
        co_return;
    }
    const std::string folder = Join(Root(fileToDownload.isTemporary), fileToDownload.saveOnPath);
    // Joined rather than glued, so that a folder given without its final "/" still holds the
    // file instead of a sibling named after both.
    const std::string file = Join(folder, name.Value());
    const std::string part = PartOf(file);
    const auto cannotStore = [&](const std::string& cause) {
        ReportStorageFailure(folder, cause);
        DiscardPart(Join(fileToDownload.saveOnPath, name.Value()), fileToDownload.isTemporary);
        if (storeFailed) {
            storeFailed();
        } else if (fail) {
            fail();
        }
    };
    if (const std::string cause = CannotHoldPart(folder, part); !cause.empty()) {
        cannotStore(cause);
        co_return;
    }
    auto request = net::HttpRequest::Get(fileToDownload.url);
    request->SetTimeout(TEXTURE_DOWNLOAD_TIMEOUT);
    // Declared before the guard: the request is abandoned first, then the attempt ends.
    files::detail::PartAttempt attempt(base::Ref<const base::Trackable>(this), parts_, part,
                                       request);
    files::detail::AbortUnfinished guard(request);
    NetworkService::Get().Send(request);
    // The bytes of the part are worth keeping only under the validator of the reply that
    // wrote them; it is noted as soon as the reply's headers are in, since the queue may end
    // this task at any frame.
    bool noted = false;
    while (!request->Done()) {
        if (!noted && request->HeadersKnown()) {
            attempt.NoteValidator();
            noted = true;
        }
        co_await engine::NextFrame();
    }
    if (request->HeadersKnown()) {
        attempt.NoteValidator();
    }

    if (request->Result() == net::HttpResult::StorageError) {
        cannotStore(request->Error());
        co_return;
    }
    std::string failure = attempt.Mixed() ? "partial reply of another version" : request->Error();
    if (!files::detail::AbortUnfinished::Failed(*request) && !attempt.Mixed()) {
        Refusal refusal;
        if (attempt.PartSize() > 0 && check) {
            refusal = std::make_shared<std::string>();
            co_await check(part, refusal);
        }
        if (attempt.PartSize() == 0) {
            // What this routine fetches (videos) is never empty: an empty reply is a failed one.
            failure = "empty reply";
        } else if (refusal && !refusal->empty()) {
            // Bytes found wrong are worth nothing to a later attempt either.
            failure = *refusal;
        } else if (::rename(part.c_str(), file.c_str()) != 0) {
            cannotStore(std::error_code(errno, std::generic_category()).message());
            co_return;
        } else {
            attempt.Finished();
            if (onDownloaded) {
                onDownloaded(file);
            }
            co_return;
        }
        attempt.Forget();
    }
    attempt.End();
    RetryOrGiveUp(std::move(fileToDownload), std::move(fail), std::move(onDownloaded), current_try,
                  std::move(storeFailed), std::move(check), failure);
}

void FileManager::RetryOrGiveUp(DownloadAndSave fileToDownload, Fail fail,
                                OnDownloaded onDownloaded, int current_try, Fail storeFailed,
                                Check check, const std::string& failure) {
    engine::Console::Log("FAIL ON IMAGE DOWNLOAD TRY: " + std::to_string(current_try));
    DebugManager::Log("function:DownloadTextureWithoutFeedback url: " + fileToDownload.url +
                      " - error: " + failure);
    DownloadManager* queue = downloads_.Get();
    if (current_try < 2 && queue != nullptr) {
        queue->Add(DownloadTextureWithoutFeedback(std::move(fileToDownload), std::move(fail),
                                                  std::move(onDownloaded), current_try + 1,
                                                  std::move(storeFailed), std::move(check)));
        return;
    }
    DebugManager::LogError("download given up on try " + std::to_string(current_try) + ": " +
                           fileToDownload.url + " - error: " + failure);
    if (fail) {
        fail();
    }
}
