/*
 * Checks which data and cache folders UserStorage::Default picks from the environment. Each row
 * sets or clears the two XDG variables through ScopedEnv, which puts the old values back when it
 * goes out of scope, so neither the rows nor other tests in the process see each other's settings.
 */
#include "platform/storage/UserStorage.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using storage::UserStorage;

// Sets an environment variable for the test's length, or clears it (nullopt).
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string, because the pointer from getenv may no longer be valid after
            // the variable is changed.
            old_ = old;
        }
        Set(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    // A variable that was not set before is cleared again, not left empty.
    ~ScopedEnv() { Set(old_); }

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserStorageTest, DesktopFoldersFollowTheXdgVariablesWithHomeAsTheFallback) {
    struct Case {
        std::optional<std::string> dataHome;
        std::optional<std::string> cacheHome;
        std::string data;
        std::string cache;
    };
    const Case cases[] = {
        {"/x/data", "/x/cache", "/x/data/app", "/x/cache/app"},
        {std::nullopt, std::nullopt, "/home/v/.local/share/app", "/home/v/.cache/app"},
        // An empty variable counts as unset.
        {"", "/x/cache", "/home/v/.local/share/app", "/x/cache/app"},
    };
    // Fixes the home folder for every row, so the fallback paths do not depend on who runs the
    // test.
    const ScopedEnv home("HOME", "/home/v");
    for (const Case& c : cases) {
        const ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        const ScopedEnv cache("XDG_CACHE_HOME", c.cacheHome);
        const UserStorage::Folders folders = UserStorage::Default("app");
        EXPECT_EQ(folders.data.string(), c.data);
        EXPECT_EQ(folders.cache.string(), c.cache);
    }
}

} // namespace
