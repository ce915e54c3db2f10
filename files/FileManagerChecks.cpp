/*
 * Adds up the bytes a list of files needs and tests whether its entries answer a HEAD request. The
 * lists run in parallel: index i names the remote file, its copy on disk and, for the frame tasks,
 * its ready-made address. For the totals, a stored copy is measured on disk or left out, and the
 * network is asked just about entries without one. The blocking methods return their answer, while
 * the frame tasks wait across frames and hand it to a callback.
 */
#include "files/FileManager.h"
#include "platform/engine/Console.h"
#include "server/NetworkService.h"
#include "server/WebAsync.h"

namespace {

// One blocking HEAD request; the size is the declared Content-Length, -1 when absent.
base::Result<std::int64_t> HeadSize(const std::string& url) {
    auto request = net::HttpRequest::Head(url);
    // Each request gets its own limit of 10 seconds and callers send them in sequence, so the
    // waits for unanswered entries add up on the calling thread.
    request->SetTimeout(FileManager::HEAD_TIMEOUT);
    const net::HttpResponse& response = NetworkService::Get().Blocking().Perform(*request);
    if (!response.Succeeded()) {
        return base::Result<std::int64_t>::Fail(response.error);
    }
    return response.contentLength;
}

// An index past the end yields an empty text, so a short filesInDisk means "not stored". The
// result refers into the list, which must outlive it.
const std::string& At(const std::vector<std::string>& list, std::size_t i) {
    static const std::string none;
    return i < list.size() ? list[i] : none;
}

} // namespace

// With one file of 100 bytes to fetch and one of 50 on disk, the total is 150 when
// returnContentInDisk is set and 100 otherwise. A request that fails is logged and adds nothing.
std::int64_t FileManager::GetTotalFileSize(const std::string& url,
                                           const std::vector<std::string>& filesToLoad,
                                           const std::vector<std::string>& filesInDisk,
                                           bool returnContentInDisk) {
    std::int64_t total = 0;
    for (std::size_t i = 0; i < filesToLoad.size(); ++i) {
        if (filesToLoad[i].empty()) {
            continue;
        }
        const std::string& stored = At(filesInDisk, i);
        if (stored.empty() || !HasFile(stored, false)) {
            auto size = HeadSize(url + filesToLoad[i]);
            if (size.Ok()) {
                total += size.Value();
            } else {
                engine::Console::Log("Dont found file: " + filesToLoad[i]);
            }
        } else if (returnContentInDisk) {
            auto size = FileContentLength(stored, false);
            total += size.Ok() ? size.Value() : 0;
        }
    }
    return total;
}

std::int64_t FileManager::GetTotalFileSize(const std::vector<std::string>& filesToLoad,
                                           const std::vector<std::string>& filesInDisk,
                                           bool returnContentInDisk) {
    return GetTotalFileSize("", filesToLoad, filesInDisk, returnContentInDisk);
}

bool FileManager::AllFilesExists(const std::string& url,
                                 const std::vector<std::string>& filesToLoad) {
    for (const std::string& entry : filesToLoad) {
        if (entry.empty()) {
            return false;
        }
        auto size = HeadSize(url + entry);
        // A declared size of 0 counts as missing, while a reply without a Content-Length gives -1
        // and passes. An empty list passes as well.
        if (!size.Ok() || size.Value() == 0) {
            return false;
        }
    }
    return true;
}

bool FileManager::AllFilesExists(const std::vector<std::string>& filesToLoad) {
    return AllFilesExists("", filesToLoad);
}

engine::FrameTask FileManager::GetDropboxTotalFileSize(
    std::function<void(std::int64_t total)> callback, std::vector<std::string> filesToLoad,
    std::vector<std::string> filesInDisk, std::vector<std::string> urlsTempDropbox,
    bool returnContentInDisk) {
    std::int64_t total = 0;
    for (std::size_t i = 0; i < filesToLoad.size(); ++i) {
        engine::Console::Log(filesToLoad[i]);
        if (filesToLoad[i].empty()) {
            continue;
        }
        // This reference stays valid across the wait below, because the list is a by-value
        // parameter and lives in the task itself.
        const std::string& stored = At(filesInDisk, i);
        if (stored.empty() || !HasFile(stored, false)) {
            const std::string& address = At(urlsTempDropbox, i);
            engine::Console::Log(address);
            WebAsync web;
            co_await web.GetResponse(net::HttpRequest::Head(address));
            if (web.requestState->webResponse) {
                total += web.requestState->webResponse->contentLength;
            } else {
                engine::Console::Log("Didnt found file: " + filesToLoad[i]);
            }
        } else if (returnContentInDisk) {
            auto size = FileContentLength(stored, false);
            total += size.Ok() ? size.Value() : 0;
        }
    }
    if (callback) {
        callback(total);
    }
}

engine::FrameTask FileManager::AllFilesExistsDropbox(std::function<void(bool exists)> callback,
                                                     std::vector<std::string> filesToLoad,
                                                     std::vector<std::string> urlsTempDropbox) {
    bool exists = true;
    for (std::size_t i = 0; i < filesToLoad.size() && exists; ++i) {
        if (filesToLoad[i].empty()) {
            exists = false;
            break;
        }
        WebAsync web;
        co_await web.GetResponse(net::HttpRequest::Head(At(urlsTempDropbox, i)));
        const auto& response = web.requestState->webResponse;
        // No response means missing. The first such entry ends the loop, and the callback still
        // runs, with false.
        exists = response && response->contentLength != 0;
    }
    if (callback) {
        callback(exists);
    }
}
