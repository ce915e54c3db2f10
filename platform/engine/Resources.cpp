/*
 * Supplies the disk side of the asset cache. The constructor registers one loader for text and one
 * for JSON; Load in the header runs the matching one on a cache miss and stores only a successful
 * result, so a failed name is tried afresh next time. Both loaders check the name before touching
 * the disk and report a bad name or an unreadable file as a failed Result. UnloadUnused trims the
 * cache by reference count.
 */
#include "platform/engine/Resources.h"

#include "platform/engine/BoundedJson.h"

#include <fstream>
#include <sstream>

namespace engine {
namespace {

// Binary mode keeps the bytes as stored, with no newline translation. An empty file is a success
// with an empty string.
base::Result<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return base::Result<std::string>::Fail("cannot read " + file.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

Resources::Resources(std::filesystem::path dir) : dir_(std::move(dir)) {
    SetLoader<TextAsset>([](const std::filesystem::path& d,
                            const std::string& name) -> base::Result<std::shared_ptr<TextAsset>> {
        if (!Resources::IsSafeName(name)) {
            return base::Result<std::shared_ptr<TextAsset>>::Fail("bad resource name '" + name +
                                                                  "'");
        }
        // The bare name comes first, so "rates.csv" finds that very file, while "rates" falls
        // through to rates.txt, rates.csv and rates.json in that order. A folder with a matching
        // name is passed over.
        for (const char* ext : {"", ".txt", ".csv", ".json"}) {
            const std::filesystem::path file = d / (name + ext);
            if (std::filesystem::is_regular_file(file)) {
                base::Result<std::string> text = ReadFile(file);
                if (!text.Ok()) {
                    return base::Result<std::shared_ptr<TextAsset>>::Fail(text.ErrorText());
                }
                return std::make_shared<TextAsset>(TextAsset{std::move(text).Value()});
            }
        }
        return base::Result<std::shared_ptr<TextAsset>>::Fail("no resource named '" + name + "'");
    });
    SetLoader<JsonAsset>([](const std::filesystem::path& d,
                            const std::string& name) -> base::Result<std::shared_ptr<JsonAsset>> {
        if (!Resources::IsSafeName(name)) {
            return base::Result<std::shared_ptr<JsonAsset>>::Fail("bad resource name '" + name +
                                                                  "'");
        }
        const std::filesystem::path file = d / (name + ".json");
        base::Result<std::string> text = ReadFile(file);
        if (!text.Ok()) {
            return base::Result<std::shared_ptr<JsonAsset>>::Fail("no resource named '" + name +
                                                                  "'");
        }
        BoundedJson parsed = ParseBoundedJson(text.Value());
        // Depth is tested before validity so that a file nested too far gets its own message.
        if (parsed.tooDeep) {
            return base::Result<std::shared_ptr<JsonAsset>>::Fail(
                file.string() + ": nested deeper than " + std::to_string(kMaxJsonDepth) +
                " levels");
        }
        if (parsed.value.is_discarded()) {
            return base::Result<std::shared_ptr<JsonAsset>>::Fail(file.string() +
                                                                  ": not valid JSON");
        }
        return std::make_shared<JsonAsset>(JsonAsset{std::move(parsed.value)});
    });
}

// Compares whole path parts: "a..b" passes because no part equals "..", while "a/../b" is refused
// although it would end up inside the folder.
bool Resources::IsSafeName(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    const std::filesystem::path path(name);
    if (path.is_absolute()) {
        return false;
    }
    for (const auto& part : path) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

std::size_t Resources::UnloadUnused() {
    // A count of 1 is the cache's own pointer.
    return std::erase_if(cache_, [](const auto& entry) { return entry.second.use_count() == 1; });
}

} // namespace engine
