#pragma once

#include "platform/base/Result.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace app {

// The app's settings: embedded defaults from assets/settings.json, then a settings file,
// then MUSEUM_AR_<KEY> environment variables, then --set KEY=VALUE, each over the last.
class Settings {
public:
    struct Key {
        const char* name;
        const char* meaning;
        bool secret; // never printed or logged
    };
    static const std::vector<Key>& Keys();

    // Reads a JSON object of text values; unknown keys and bad values are errors.
    base::Status MergeFile(const std::string& path);
    base::Status MergeEnvironment();
    base::Status Set(const std::string& key, const std::string& value);

    const std::string& Get(const std::string& key) const;
    // "key = value" lines for --help and start-up logs, secrets masked.
    std::vector<std::string> Describe() const;

    // Checks one value against its key's rules; the error text names the key.
    static base::Status Validate(const std::string& key, const std::string& value);

private:
    std::map<std::string, std::string> values_;
};

} // namespace app
