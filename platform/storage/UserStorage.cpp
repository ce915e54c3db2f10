/*
 * Works out the app's data and cache folders from the environment; it only builds paths and
 * creates nothing on disk.
 */
#include "platform/storage/UserStorage.h"

#include <cstdlib>

namespace storage {
namespace {

std::filesystem::path UserDir(const char* xdgVariable, const char* fallback,
                              const std::string& app) {
    // An empty variable counts as unset: with HOME=/home/u and app "demo", the data folder is then
    // /home/u/.local/share/demo.
    if (const char* dir = std::getenv(xdgVariable); dir != nullptr && *dir != '\0') {
        return std::filesystem::path(dir) / app;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / fallback / app;
}

} // namespace

UserStorage::Folders UserStorage::Default(const std::string& app) {
    return {UserDir("XDG_DATA_HOME", ".local/share", app),
            UserDir("XDG_CACHE_HOME", ".cache", app)};
}

void UserStorage::Persist() {}

} // namespace storage
