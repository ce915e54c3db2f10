#include "files/detail/FileTransfer.h"

#include "core/DebugManager.h"
#include "files/FileManager.h"
#include "files/SecurityUtils.h"
#include "files/detail/AbortUnfinished.h"
#include "files/detail/TransferProgress.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "server/NetworkService.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace files::detail {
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
        self->finished.store(true, std::memory_order_release);
    }
};

// Stores a received body under the request's folder and name, enciphered when asked. Answers
// the failure's text, empty when stored.
std::string Store(const TransferRequest& request, std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> enciphered;
    if (request.encode) {
        auto result = Norvale::Utils::SecurityUtils::Encrypt(body);
        if (!result) {
            return result.Error().message;
        }
        enciphered = std::move(*result);
        body = enciphered;
    }
    std::error_code error;
    std::filesystem::create_directories(request.folder, error);
    const base::Status written =
        FileManager::WriteWhole(FileManager::Join(request.folder, request.fileName), body);
    if (!written.Ok()) {
        // The final report goes to the debug level only; a full or read-only folder must
        // still be visible on the console.
        engine::Console::Error("FileManager: " + written.ErrorText());
        return written.ErrorText();
    }
    return {};
}

} // namespace

engine::FrameTask Transfer(base::Ref<FileManager> store, TransferRequest request) {
    NetworkService& network = NetworkService::Get();
    const engine::FrameTime& time = store->GetEngine().Time();
    std::int64_t contentLength = 0;
    bool failedAddress = false;
    std::string failureMessage;

    // Kept at the top scope of the task: g++ 12 may free a block's locals that live across a
    // wait too early.
    std::shared_ptr<HeadProbe> probe;
    if (request.fileSize >= 0) {
        contentLength = request.fileSize;
    } else {
        probe = std::make_shared<HeadProbe>();
        std::thread(&HeadProbe::Run, probe, network.Blocking(), request.url).detach();
    }
    while (probe && !probe->finished.load(std::memory_order_acquire)) {
        co_await engine::NextFrame();
    }
    if (probe) {
        contentLength = probe->contentLength;
        failedAddress = probe->failed;
        failureMessage = probe->message;
    }

    std::shared_ptr<net::HttpRequest> http;
    if (!failedAddress) {
        http = network.Send(net::HttpRequest::Get(request.url));
    }
    AbortUnfinished guard(http);
    TransferProgress progress(request, time.time, FileManager::STALL_SECONDS);
    while (http && !http->Done()) {
        const std::int64_t receivedSoFar = http->BytesReceived();
        if (contentLength <= 0) {
            contentLength = http->ContentLength();
        }
        if (!progress.Step(request, time, receivedSoFar, contentLength)) {
            failedAddress = true;
            break;
        }
        co_await engine::NextFrame();
    }

    bool failed = failedAddress || !http || AbortUnfinished::Failed(*http);
    std::uint64_t received = 0;
    if (!failed) {
        received = static_cast<std::uint64_t>(http->Bytes().size());
        failureMessage = Store(request, http->Bytes());
        failed = !failureMessage.empty();
    }
    FileManager* files = store.Get();
    if (failed) {
        if (http && !http->Done()) {
            network.Abort(http);
        }
        if (files != nullptr && files->retryDownloadCount < FileManager::TRY_DOWNLOAD) {
            ++files->retryDownloadCount;
            co_await Transfer(store, std::move(request));
            co_return;
        }
        if (request.fail) {
            request.fail();
        }
        if (request.failToDownload) {
            request.failToDownload(true);
        }
        DebugManager::LogError("function:DownloadFile url: " + request.url +
                               " - error: " + failureMessage);
        co_return;
    }
    if (request.failToDownload) {
        request.failToDownload(false);
    }
    if (files != nullptr) {
        files->retryDownloadCount = 0;
    }
    if (request.bytesDownloaded) {
        request.bytesDownloaded(received);
    }
}

} // namespace files::detail
