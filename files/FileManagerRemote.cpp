/*
 * Fetches files over HTTP and stores each under its final name once its body is complete.
 * DownloadFiles walks a batch in order and hands the files not yet on disk to DownloadFile, which
 * holds the body in memory, can encipher it and retries by awaiting itself.
 * DownloadTextureWithoutFeedback instead streams to a part file that a later attempt can continue,
 * and retries by queueing a new task with the download manager. partValidators_ and partsAdded_
 * carry what is known of a part from one attempt to the next, while retryDownloadCount is shared
 * by the DownloadFile transfers of one object.
 */
#include "core/AppManager.h"
#include "core/DebugManager.h"
#include "files/DownloadManager.h"
#include "files/FileManager.h"
#include "files/SecurityUtils.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Text.h"
#include "server/NetworkService.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The size request of a transfer of unknown size, run on a worker thread of its own. The
// worker writes the three results and then raises `finished`; the frame task reads them only
// after it has seen the flag. The worker holds its own copy of the blocking client, so it
// touches nothing that the app may tear down while it runs.
struct HeadProbe {
    std::int64_t contentLength = -1;
    bool failed = false;
    std::string message;
    std::atomic<bool> finished{false};

    static void Run(std::shared_ptr<HeadProbe> self, net::BlockingHttp http, std::string url) {
        auto request = net::HttpRequest::Head(url);
        request->SetTimeout(FileManager::HEAD_TIMEOUT);
        const net::HttpResponse& response = http.Perform(*request);
        if (response.Succeeded()) {
            self->contentLength = response.contentLength;
        } else {
            self->failed = true;
            self->message = "Download Error: " + response.error + " - url: " + url;
        }
        // The release store pairs with the acquire load in DownloadFile: once the task sees true,
        // the plain fields written above are visible to it too. No field may be written after this
        // line.
        self->finished.store(true, std::memory_order_release);
    }
};

// Abandons a request that is still running when its frame task ends or is destroyed, so that
// a cancelled or stalled transfer does not stay open in the client.
class AbortUnfinished {
public:
    explicit AbortUnfinished(std::shared_ptr<net::HttpRequest> request)
        : request_(std::move(request)), network_(&NetworkService::Get()) {}
    AbortUnfinished(const AbortUnfinished&) = delete;
    AbortUnfinished& operator=(const AbortUnfinished&) = delete;
    ~AbortUnfinished() {
        if (request_ && !request_->Done() && network_) {
            network_->Abort(request_);
        }
    }

private:
    std::shared_ptr<net::HttpRequest> request_;
    base::Ref<NetworkService> network_;
};

base::Result<std::string> NameFromAddress(const std::string& url) {
    // Query and fragment are cut first, so a slash inside them is not taken for a folder:
    // "a/clip.mp4?next=b/c" gives "a/clip.mp4" and then "clip.mp4". A path that ends with "/"
    // leaves an empty name, which is refused below.
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 names, would be
    // negative there and pass for control characters.
    const bool control = std::any_of(name.begin(), name.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (name.empty() || name == "." || name == ".." || control ||
        name.find('\\') != std::string::npos) {
        return base::Result<std::string>::Fail("no plain file name in the address " + url);
    }
    return name;
}

bool IsFailure(const net::HttpRequest& request) {
    return !request.Done() || request.Result() != net::HttpResult::Success;
}

} // namespace

base::Result<std::string> FileManager::SavedName(const DownloadAndSave& record) {
    // The extension is added just to a name given in the record, and exactly as it stands, so it
    // has to bring its own dot. A name taken from the address keeps the ending it has there.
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
        // A comma goes in where the number of digits still to come is a multiple of three: for
        // 1234567 that is before index 1, with 6 left, and index 4, with 3 left, which gives
        // "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped + " kBps";
}

// Goes through size, transfer, store and report in that order. A final failure calls fail and then
// failToDownload(true); a success calls failToDownload(false) and then bytesDownloaded. An attempt
// that is retried reports no outcome itself, so a batch hears just the last one.
engine::FrameTask
FileManager::DownloadFile(std::string url, std::string saveInPathFolder, std::string saveInFilename,
                          FailToDownload failToDownload, BytesDownloaded bytesDownloaded,
                          std::uint64_t currentAllFilesDownloaded, std::int64_t totalFileSize,
                          LoadingPercent loadingPercent, ui::Text* kbpsText, Fail fail,
                          std::int64_t fileSize, bool encode) {
    NetworkService& network = NetworkService::Get();
    const engine::FrameTime& time = GetEngine().Time();
    std::int64_t contentLength = 0;
    bool failedAddress = false;
    std::string failureMessage;
    double sampleBytes = 0.0;
    double sampleTime = time.time;
    double refreshTimer = 0.0;
    double stallTimer = 0.0;
    std::int64_t lastReceived = 0;
    const bool hasLabel = kbpsText != nullptr;
    base::Ref<ui::Text> label(kbpsText);

    // Kept at the top scope of the task: g++ 12 may free a block's locals that live across a
    // wait too early.
    std::shared_ptr<HeadProbe> probe;
    if (fileSize >= 0) {
        contentLength = fileSize;
    } else {
        probe = std::make_shared<HeadProbe>();
        std::thread(&HeadProbe::Run, probe, network.Blocking(), url).detach();
    }
    while (probe && !probe->finished.load(std::memory_order_acquire)) {
        co_await engine::NextFrame();
    }
    if (probe) {
        contentLength = probe->contentLength;
        failedAddress = probe->failed;
        failureMessage = probe->message;
    }

    std::shared_ptr<net::HttpRequest> request;
    if (!failedAddress) {
        request = network.Send(net::HttpRequest::Get(url));
    }
    AbortUnfinished guard(request);
    while (request && !request->Done()) {
        const std::int64_t received = request->BytesReceived();
        if (contentLength <= 0) {
            contentLength = request->ContentLength();
        }
        // Progress counts the bytes that arrived, never more than the file's known size.
        const double b =
            static_cast<double>(contentLength > 0 ? std::min(received, contentLength) : received);
        // Speed is measured since the last label update, not since the start: 2,500,000 new bytes
        // over 1.25 seconds give 2000, shown as "2,000 kBps".
        const double elapsed = time.time - sampleTime;
        const double speed = elapsed > 0.0 ? (b - sampleBytes) / elapsed / 1000.0 : 0.0;
        // Bytes of earlier files come on top: with 1,000,000 done before, 500,000 of this file and
        // a total of 4,000,000, the fraction is 0.375. Without a positive total nothing is
        // reported, which also avoids a division by zero.
        if (loadingPercent && totalFileSize > 0) {
            loadingPercent(static_cast<float>((b + static_cast<double>(currentAllFilesDownloaded)) /
                                              static_cast<double>(totalFileSize)));
        }
        if (hasLabel) {
            if (refreshTimer >= 1.0) {
                if (label) {
                    label->SetText(FormatKbps(speed));
                }
                sampleBytes = b;
                sampleTime = time.time;
                refreshTimer = 0.0;
            } else {
                refreshTimer += time.deltaTime;
            }
        }
        // A transfer has stalled only when no byte at all arrived for the whole limit.
        if (received > lastReceived) {
            lastReceived = received;
            stallTimer = 0.0;
        } else if (stallTimer >= STALL_SECONDS - engine::kTimeEpsilon) {
            failedAddress = true;
            break;
        } else {
            stallTimer += time.deltaTime;
        }
        co_await engine::NextFrame();
    }

    bool failed = failedAddress || !request || IsFailure(*request);
    std::uint64_t received = 0;
    if (!failed) {
        // The plain size is what gets reported, even if the enciphered body differs in length, so
        // that the sum matches the bytes counted during the transfer.
        received = static_cast<std::uint64_t>(request->Bytes().size());
        // Declared outside the branch because body may point into it until WriteWhole has run.
        std::vector<std::uint8_t> enciphered;
        std::span<const std::uint8_t> body = request->Bytes();
        if (encode) {
            auto result = Norvale::Utils::SecurityUtils::Encrypt(body);
            if (result) {
                enciphered = std::move(*result);
                body = enciphered;
            } else {
                failed = true;
                failureMessage = result.Error().message;
            }
        }
        if (!failed) {
            std::error_code error;
            fs::create_directories(saveInPathFolder, error);
            const base::Status written = WriteWhole(Join(saveInPathFolder, saveInFilename), body);
            if (!written.Ok()) {
                // The final report goes to the silent debug log only; a full or read-only
                // folder must still be visible on the console.
                engine::Console::Error("FileManager: " + written.ErrorText());
                failed = true;
                failureMessage = written.ErrorText();
            }
        }
    }
    if (failed) {
        // After a stall the request is still open, and the guard would not abort it until this
        // task ends, which is after the nested retry below. Stopping it here keeps the old
        // transfer from running beside the new one.
        if (request && !request->Done()) {
            network.Abort(request);
        }
        // Starting from 0, the counter allows three retries, so four attempts. The retry gets the
        // original fileSize, so an unknown size is asked for again, and label.Get() rather than
        // kbpsText, since the label may have gone during the waits.
        if (retryDownloadCount < TRY_DOWNLOAD) {
            ++retryDownloadCount;
            co_await DownloadFile(url, saveInPathFolder, saveInFilename, failToDownload,
                                  bytesDownloaded, currentAllFilesDownloaded, totalFileSize,
                                  loadingPercent, label.Get(), fail, fileSize, encode);
            co_return;
        }
        if (fail) {
            fail();
        }
        if (failToDownload) {
            failToDownload(true);
        }
        DebugManager::LogError("function:DownloadFile url: " + url + " - error: " + failureMessage);
        co_return;
    }
    if (failToDownload) {
        failToDownload(false);
    }
    retryDownloadCount = 0;
    if (bytesDownloaded) {
        bytesDownloaded(received);
    }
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
        AppManager::GetInstance()->GetDebugManager()->LogInterface("Path File: " + file);
        std::error_code error;
        // A file already present is not fetched, but its size on disk joins the sum so that
        // progress starts beyond it. Files are renamed into place whole, so presence is enough and
        // no size is compared.
        if (fs::is_regular_file(file, error)) {
            const auto size = fs::file_size(file, error);
            bytesSoFar += error ? 0 : static_cast<std::uint64_t>(size);
            continue;
        }
        const std::string address = url + record.url;
        AppManager::GetInstance()->GetDebugManager()->LogInterface("Url: " + address);
        // The callbacks capture locals by reference, which holds because this task waits here
        // until the transfer is over. bytesSoFar is also passed by value and so stays the fixed
        // base of the progress while this file runs.
        co_await DownloadFile(
            address, folder, name.Value(), [&batchFailed](bool failed) { batchFailed = failed; },
            [&bytesSoFar](std::uint64_t bytes) { bytesSoFar += bytes; }, bytesSoFar, totalFileSize,
            loadingPercent, label.Get(), fail, record.size, record.encode);
        // DownloadFile has already called fail by now, so the batch just stops.
        if (batchFailed) {
            co_return;
        }
    }
}

bool FileManager::LastAttemptAdded(const std::string& path, bool isTemporary) const {
    // The path must be the record's folder joined with its saved name, since the set is keyed by
    // the part file of the full path. A finished or discarded download has no entry and gives
    // false.
    return partsAdded_.contains(PartOf(Join(Root(isTemporary), path)));
}

void FileManager::DiscardPart(const std::string& path, bool isTemporary) {
    const std::string part = PartOf(Join(Root(isTemporary), path));
    partValidators_.erase(part);
    partsAdded_.erase(part);
    std::error_code error;
    fs::remove(part, error);
}

void FileManager::ReportStorageFailure(const std::string& folder, const std::string& cause) {
    if (storageReported_.emplace(folder, cause).second) {
        engine::Console::Error("FileManager: downloads cannot be stored in " + folder + ": " +
                               cause);
    }
}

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
    // Ends the attempt without a retry. The part is dropped before a callback runs, and
    // storeFailed takes the place of fail, so at most one of them is called.
    const auto cannotStore = [&](const std::string& cause) {
        ReportStorageFailure(folder, cause);
        DiscardPart(Join(fileToDownload.saveOnPath, name.Value()), fileToDownload.isTemporary);
        if (storeFailed) {
            storeFailed();
        } else if (fail) {
            fail();
        }
    };
    // A folder that cannot hold the file is found before anything is fetched.
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error) {
        // The probe creates the part if needed but does not truncate it, so bytes kept from an
        // earlier attempt survive. An empty file it leaves behind reads as size 0 and is removed
        // when the attempt ends, unless a validator has been noted.
        const int probe = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (probe < 0) {
            error = std::error_code(errno, std::generic_category());
        } else {
            ::close(probe);
        }
    }
    if (error) {
        cannotStore(error.message());
        co_return;
    }

    const auto partSize = [&part] {
        std::error_code ignored;
        const auto size = fs::file_size(part, ignored);
        return ignored ? std::int64_t{0} : static_cast<std::int64_t>(size);
    };
    // Without a validator the part counts as 0 bytes even when the file holds some, since nothing
    // could prove that the rest belongs to them.
    const auto known = partValidators_.find(part);
    const std::int64_t kept = known == partValidators_.end() ? 0 : partSize();
    auto request = net::HttpRequest::Get(fileToDownload.url);
    request->SetTimeout(TEXTURE_DOWNLOAD_TIMEOUT);
    request->SaveBodyTo(part, kept);
    if (kept > 0) {
        request->SetHeader("If-Range", known->second);
    }
    // The bytes of the part are worth keeping only under the validator of the reply that
    // wrote them; it is noted as soon as the reply's headers are in, since the queue may end
    // this task at any frame.
    base::Ref<FileManager> self(this);
    // Copied now, because noteValidator may erase or overwrite the map entry that known points to.
    const std::string sent = kept > 0 ? known->second : std::string();
    bool mixed = false;
    // Can run twice in one attempt with the same result, as it compares against the copy in sent
    // and not the map. A status other than 200 or 206 changes nothing, so an error reply leaves a
    // kept part its validator.
    const auto noteValidator = [&] {
        const long status = request->HeaderStatus();
        if (status != 200 && status != 206) {
            return;
        }
        // A tag that starts with W/ is weak: it promises equivalent content, not equal bytes, so
        // it cannot vouch for joined pieces. The modification date takes its place.
        const std::string etag = request->Header("ETag");
        const std::string validator =
            !etag.empty() && !etag.starts_with("W/") ? etag : request->Header("Last-Modified");
        // A partial reply under another validator than the kept bytes' would mix two files.
        mixed = status == 206 && validator != sent;
        // Erasing the entry is what condemns the part: with 400 bytes kept under "a1" and a 206
        // that carries "b2", mixed is set, the attempt fails and AttemptEnd removes the file.
        if (validator.empty() || mixed) {
            partValidators_.erase(part);
        } else {
            partValidators_[part] = validator;
        }
    };
    // Whatever ends this attempt, a part nobody vouches for is dropped, and whether the attempt
    // added to what is kept is noted: before a failure is told, or when the queue ends the task.
    struct AttemptEnd {
        base::Ref<FileManager> files;
        std::string part;
        std::int64_t kept;
        const net::HttpRequest* request;
        bool done = false;
        void operator()() {
            if (done || !files) {
                return;
            }
            done = true;
            std::error_code error;
            const auto size = fs::file_size(part, error);
            const std::int64_t now = error ? 0 : static_cast<std::int64_t>(size);
            const long status = request->HeaderStatus();
            const bool vouched = files->partValidators_.contains(part);
            // With 400 bytes kept, a 206 that brings the part to 900 counts as added. A 200 in
            // that case means the body started over, so it does not count, however long the part
            // has become.
            const bool added = vouched && now > kept &&
                               ((kept > 0 && status == 206) || (kept == 0 && status == 200));
            if (added) {
                files->partsAdded_.insert(part);
            } else {
                files->partsAdded_.erase(part);
            }
            if (!vouched) {
                fs::remove(part, error);
            }
        }
        ~AttemptEnd() { (*this)(); }
    } attemptEnd{self, part, kept, request.get()};
    // Clears a validator whose part is empty or gone, so that nothing vouches for the new bytes
    // until this reply's headers are in.
    if (kept == 0) {
        partValidators_.erase(part);
    }
    // Declared after attemptEnd and so destroyed before it: an open request is aborted first, and
    // the part is measured after that.
    AbortUnfinished guard(request);
    NetworkService::Get().Send(request);
    bool noted = false;
    while (!request->Done()) {
        if (!noted && request->HeadersKnown()) {
            noteValidator();
            noted = true;
        }
        co_await engine::NextFrame();
    }
    // Covers a request that finished before the loop saw its headers, for example between two
    // frames.
    if (request->HeadersKnown()) {
        noteValidator();
    }

    if (request->Result() == net::HttpResult::StorageError) {
        cannotStore(request->Error());
        co_return;
    }
    std::string failure = mixed ? "partial reply of another version" : request->Error();
    if (!IsFailure(*request) && !mixed) {
        Refusal refusal;
        if (partSize() > 0 && check) {
            // Shared with the check so that its verdict can be read after the wait. It stays null
            // when no check runs, hence the null test below.
            refusal = std::make_shared<std::string>();
            co_await check(part, refusal);
        }
        if (partSize() == 0) {
            // What this routine fetches (videos) is never empty: an empty reply is a failed one.
            failure = "empty reply";
        } else if (refusal && !refusal->empty()) {
            // Bytes found wrong are worth nothing to a later attempt either.
            failure = *refusal;
        } else if (::rename(part.c_str(), file.c_str()) != 0) {
            cannotStore(std::error_code(errno, std::generic_category()).message());
            co_return;
        } else {
            partValidators_.erase(part);
            partsAdded_.erase(part);
            // The part has become the final file, so the destructor must not measure it or note
            // anything about it.
            attemptEnd.done = true;
            if (onDownloaded) {
                onDownloaded(file);
            }
            co_return;
        }
        // Reached by an empty or refused part: without its validator, the attemptEnd call below
        // deletes it and the next attempt starts from zero.
        partValidators_.erase(part);
    }
    // Called before the retry is queued or fail runs, so that LastAttemptAdded and the kept part
    // are already settled for whoever looks at them next.
    attemptEnd();
    engine::Console::Log("FAIL ON IMAGE DOWNLOAD TRY: " + std::to_string(current_try));
    DebugManager::Log("function:DownloadTextureWithoutFeedback url: " + fileToDownload.url +
                      " - error: " + failure);
    // A first try numbered 0 leads to at most two more, numbered 1 and 2. The retry is a new task
    // handed to the download manager, and this one ends without calling fail, which is left to the
    // last attempt.
    if (current_try < 2) {
        AppManager::GetInstance()->GetDownloadManager()->Add(DownloadTextureWithoutFeedback(
            std::move(fileToDownload), std::move(fail), std::move(onDownloaded), current_try + 1,
            std::move(storeFailed), std::move(check)));
        co_return;
    }
    if (fail) {
        fail();
    }
}
