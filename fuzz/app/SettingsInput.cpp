// The bytes are a settings file. A file is taken whole or refused with a line naming the
// fault; what it sets passes the key's rules, and no secret shows in a refusal or in the
// description. The bytes up to the first "=" and after it are then one --set KEY=VALUE.
#include "fuzz/app/SettingsInput.h"

#include "app/Settings.h"
#include "fuzz/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzzing {
namespace {

bool IsSecret(const std::string& key) {
    for (const app::Settings::Key& known : app::Settings::Keys()) {
        if (key == known.name) {
            return known.secret;
        }
    }
    return false;
}

const std::string& FilePath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("museum-fuzz-settings-" + std::to_string(::getpid())))
                                        .string();
    static const bool removedAtExit = [] {
        return std::atexit([] { std::remove(path.c_str()); }) == 0;
    }();
    (void)removedAtExit;
    return path;
}

void CheckNoSecretIn(const std::string& text, const std::string& key, const std::string& value) {
    // Refusals quote the value they turn down; a secret's must not be there.
    if (IsSecret(key) && !value.empty()) {
        Require(text.find("'" + value + "'") == std::string::npos, "a secret is never shown");
    }
}

} // namespace

int SettingsInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
        out << text;
    }
    app::Settings settings;
    const base::Status merged = settings.MergeFile(FilePath());
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (merged.Ok()) {
        Require(json.is_object(), "a settings file taken is a JSON object");
        for (const auto& [key, value] : json.items()) {
            Require(value.is_string(), "every setting taken is a text");
            Require(settings.Get(key) == value.get<std::string>(), "a setting taken is kept");
            Require(app::Settings::Validate(key, settings.Get(key)).Ok(),
                    "a setting taken passes its rules");
        }
    } else {
        Require(!merged.ErrorText().empty(), "a refused file says why");
        if (json.is_object()) {
            for (const auto& [key, value] : json.items()) {
                if (value.is_string()) {
                    CheckNoSecretIn(merged.ErrorText(), key, value.get<std::string>());
                }
            }
        }
    }
    const std::vector<std::string> lines = settings.Describe();
    Require(lines.size() == app::Settings::Keys().size(), "one described line per key");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const app::Settings::Key& key = app::Settings::Keys()[i];
        if (key.secret) {
            const std::string name(key.name);
            Require(lines[i] == name + " = (set, not shown)" || lines[i] == name + " = (not set)",
                    "a secret is described without its value");
        }
    }

    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) {
        const std::string key = text.substr(0, equals);
        const std::string value = text.substr(equals + 1);
        const base::Status set = settings.Set(key, value);
        if (set.Ok()) {
            Require(settings.Get(key) == value, "a --set taken is kept");
        } else {
            CheckNoSecretIn(set.ErrorText(), key, value);
        }
    }
    return 0;
}

} // namespace fuzzing
