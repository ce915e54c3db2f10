#include "platform/tracking/AssetExtraction.h"

#include "platform/engine/Console.h"
#include "platform/storage/UserStorage.h"

#include <filesystem>
#include <future>
#include <system_error>

namespace tracking {

namespace fs = std::filesystem;

namespace {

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

// The copy goes to a temporary name first, so a half-copied file is never taken for whole.
std::string Copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(to, ec)) {
        return {};
    }
    fs::create_directories(to.parent_path(), ec);
    const fs::path partial = to.string() + ".partial";
    fs::remove(partial, ec);
    if (!fs::copy_file(from, partial, ec)) {
        fs::remove(partial, ec);
        return "cannot copy " + from.string() + ": " + ec.message();
    }
    fs::rename(partial, to, ec);
    if (ec) {
        fs::remove(partial, ec);
        return "cannot place " + to.string() + ": " + ec.message();
    }
    storage::UserStorage::Persist();
    return {};
}

} // namespace

engine::FrameTask ExtractAsset(std::string packagedFolder, std::string persistentFolder,
                               std::string relativeName, std::function<void(std::string)> done) {
    const fs::path relative = fs::path(relativeName).lexically_normal();
    if (!StaysInside(relative)) {
        engine::Console::Error("asset extraction: refused the name '" + relativeName + "'");
        if (done) {
            done({});
        }
        co_return;
    }
    const fs::path to = fs::path(persistentFolder) / relative;
    std::future<std::string> copy =
        std::async(std::launch::async, Copy, fs::path(packagedFolder) / relative, to);
    co_await engine::WaitUntil(
        [&copy] { return copy.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const std::string error = copy.get();
    if (!error.empty()) {
        engine::Console::Error("asset extraction: " + error);
    }
    if (done) {
        done(error.empty() ? to.string() : std::string());
    }
}

} // namespace tracking
