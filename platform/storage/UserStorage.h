#pragma once

#include <filesystem>
#include <string>

namespace storage {

// The folders the app keeps its files in, and how a finished write in them is made lasting.
class UserStorage {
public:
    struct Folders {
        std::filesystem::path data;  // what must stay: the stored tables, the extracted assets
        std::filesystem::path cache; // what can be fetched again; the system may clear it
    };

    UserStorage() = delete;

    // Desktop: $XDG_DATA_HOME/<app> and $XDG_CACHE_HOME/<app> (by default ~/.local/share/<app>
    // and ~/.cache/<app>). Browser: the two folders on storage backed by IndexedDB, already
    // loaded by the time main() runs; `app` is not used there, the page names them.
    static Folders Default(const std::string& app);

    // Called after a finished atomic write (or a rename, or a removal) in the folders, from
    // any thread. Browser: queues the write-through of the folders to IndexedDB; one runs at
    // a time, and calls made meanwhile fold into a single one after it, so a file is lasting
    // once the write-through that follows it has finished. Desktop: nothing to do, the rename
    // itself is lasting.
    static void Persist();
};

} // namespace storage
