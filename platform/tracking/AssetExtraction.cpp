/*
 * Brings one packaged file into the persistent folder and reports where it landed. ExtractAsset
 * checks the name, then either downloads the file over HTTP or copies it on a worker thread,
 * suspending frame by frame until that work ends. Both routes write to a ".partial" neighbour
 * first and finish through the same rename, and a failure travels back as error text, with an
 * empty string meaning success. That text decides between a logged error with an empty path and
 * the full path handed to the callback.
 */
#include "platform/tracking/AssetExtraction.h"

#include "platform/engine/Console.h"
#include "platform/net/AsyncRequest.h"
#include "platform/net/HttpRequest.h"
#include "platform/storage/UserStorage.h"

#include <filesystem>
#include <future>
#include <optional>
#include <system_error>

namespace tracking {

namespace fs = std::filesystem;

namespace {

// A fetched file may take this long, connection included; a watchdog ends it a little later.
constexpr double kFetchSeconds = 60.0;

// Expects a name already put in normal form: "a/../b" has become "b" and passes, while "../b"
// keeps its ".." and is refused. Empty, absolute and drive-rooted names are refused too, since
// joining one to a folder could replace that folder.
bool StaysInside(const fs::path& relative) {
    if (relative.empty() || relative.is_absolute() || relative.has_root_name()) {
        return false;
    }
    for (const fs::path& part : relative) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

fs::path PartialOf(const fs::path& to) {
    return to.string() + ".partial";
}

// The whole file under its name, from its temporary name: a half-written one is never taken
// for whole.
std::string Place(const fs::path& partial, const fs::path& to) {
    std::error_code ec;
    fs::rename(partial, to, ec);
    if (ec) {
        fs::remove(partial, ec);
        return "cannot place " + to.string() + ": " + ec.message();
    }
    // Reached only once the rename succeeded, on the worker thread for a copy and in the resumed
    // task for a fetch.
    storage::UserStorage::Persist();
    return {};
}

std::string Copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // A file already in place wins, even when the packaged one differs from it.
    if (fs::exists(to, ec)) {
        return {};
    }
    fs::create_directories(to.parent_path(), ec);
    const fs::path partial = PartialOf(to);
    // A leftover of an interrupted run must go first, because copy_file without an overwrite
    // option fails on an existing target.
    fs::remove(partial, ec);
    if (!fs::copy_file(from, partial, ec)) {
        fs::remove(partial, ec);
        return "cannot copy " + from.string() + ": " + ec.message();
    }
    return Place(partial, to);
}

// Why a fetched body cannot be kept, or nothing when it can.
std::string FetchError(const std::string& address, const std::optional<net::HttpResponse>& got,
                       const fs::path& partial) {
    if (!got) {
        return "cannot fetch " + address + ": no answer";
    }
    if (got->result != net::HttpResult::Success) {
        return "cannot fetch " + address + ": " + got->error;
    }
    if (got->status != 200) {
        return "cannot fetch " + address + ": status " + std::to_string(got->status);
    }
    std::error_code ec;
    // The body went to disk, so its size is read from the partial file; a missing file sets ec and
    // counts as empty.
    if (fs::file_size(partial, ec) == 0 || ec) {
        return "cannot fetch " + address + ": an empty answer";
    }
    return {};
}

} // namespace

bool IsPackagedAddress(const std::string& packagedFolder) {
    return packagedFolder.starts_with("http://") || packagedFolder.starts_with("https://");
}

engine::FrameTask ExtractAsset(std::string packagedFolder, std::string persistentFolder,
                               std::string relativeName, std::function<void(std::string)> done,
                               net::HttpClientOptions http) {
    // The strings are taken by value because the task outlives the call and still reads them after
    // each wait.
    const fs::path relative = fs::path(relativeName).lexically_normal();
    if (!StaysInside(relative)) {
        engine::Console::Error("asset extraction: refused the name '" + relativeName + "'");
        if (done) {
            done({});
        }
        co_return;
    }
    const fs::path to = fs::path(persistentFolder) / relative;
    // Stays empty when the file already exists, so that case reports the path like a fresh
    // extraction.
    std::string error;
    if (IsPackagedAddress(packagedFolder)) {
        std::error_code ec;
        if (!fs::exists(to, ec)) {
            fs::create_directories(to.parent_path(), ec);
            const fs::path partial = PartialOf(to);
            fs::remove(partial, ec);
            const std::string address = packagedFolder +
                                        (packagedFolder.ends_with("/") ? "" : "/") +
                                        relative.generic_string();
            const auto request = net::HttpRequest::Get(address);
            request->SetTimeout(kFetchSeconds);
            request->SaveBodyTo(partial.string());
            // Ends the fetch and waits for it should the task be dropped while it runs.
            net::AsyncRequest fetch(std::move(http));
            // The watchdog gets 65 seconds against the request's own 60, so the request normally
            // times out first and supplies its own error.
            fetch.Begin(*request, {}, kFetchSeconds + 5.0);
            co_await engine::WaitUntil([&fetch] { return fetch.Done(); });
            error = FetchError(address, fetch.TakeResponse(), partial);
            if (error.empty()) {
                error = Place(partial, to);
            } else {
                fs::remove(partial, ec);
            }
        }
    } else {
        // The paths are copied into the worker. Destroying a future from std::async waits for its
        // thread, so dropping the task blocks until the copy ends.
        std::future<std::string> copy =
            std::async(std::launch::async, Copy, fs::path(packagedFolder) / relative, to);
        co_await engine::WaitUntil([&copy] {
            return copy.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        error = copy.get();
    }
    if (!error.empty()) {
        engine::Console::Error("asset extraction: " + error);
    }
    if (done) {
        done(error.empty() ? to.string() : std::string());
    }
}

} // namespace tracking
