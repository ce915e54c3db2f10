#include "platform/storage/UserStorage.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>
#include <string>

namespace storage {
namespace {

// The page's folder (user-folders.js names and mounts them), written into `out`; answers the
// path's length in bytes, which is `size` or more when it did not fit.
EM_JS(int, user_folder_path, (int cache, char* out, int size), {
    var folders = Module["userFolders"];
    var path = cache ? folders.cache : folders.data;
    stringToUTF8(path, out, size);
    return lengthBytesUTF8(path);
});

std::filesystem::path FolderPath(bool cache) {
    std::string path(64, '\0');
    int length = user_folder_path(cache ? 1 : 0, path.data(), static_cast<int>(path.size()));
    if (static_cast<std::size_t>(length) >= path.size()) {
        path.resize(static_cast<std::size_t>(length) + 1);
        length = user_folder_path(cache ? 1 : 0, path.data(), static_cast<int>(path.size()));
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

} // namespace

UserStorage::Folders UserStorage::Default(const std::string& /*app*/) {
    // The page's script lives on the main thread; main() runs there too.
    return {FolderPath(false), FolderPath(true)};
}

void UserStorage::Persist() {
    // The file system and its IndexedDB mounts belong to the main thread; a worker's call
    // queues it there and goes on.
    MAIN_THREAD_ASYNC_EM_ASM({ Module["persistUserFolders"](); });
}

} // namespace storage
