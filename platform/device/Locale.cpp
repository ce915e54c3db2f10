/*
 * Maps a locale tag to an English language name; the environment lookup finds the tag and hands it
 * to the prefix match.
 */
#include "platform/device/Device.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace device {

std::string LanguageFromTag(const std::string& tag) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"es", "Spanish"}, {"pt", "Portuguese"}, {"en", "English"},  {"fr", "French"},
        {"de", "German"},  {"it", "Italian"},    {"ja", "Japanese"}, {"zh", "Chinese"},
    };
    for (const auto& [code, name] : kNames) {
        // The prefix alone decides: "de_AT.UTF-8" gives "German".
        if (tag.rfind(code, 0) == 0) {
            return name;
        }
    }
    return "Unknown";
}

std::string LanguageFromLocaleEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset, so the next one gets its turn.
        if (value == nullptr || *value == '\0') {
            continue;
        }
        const std::string locale(value);
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) {
            return "English";
        }
        // The first non-empty variable settles it, even when the result is "Unknown".
        return LanguageFromTag(locale);
    }
    return "Unknown";
}

} // namespace device
