/*
 * Reads from the app's own files what a poster should show, so that it matches the app. One
 * function walks a scene's JSON tree down to the splash screen's plate image, and the other looks
 * up a text by its key in the translation table. Both read their file afresh on each call and keep
 * no state. They report a missing file, object or key by returning false with a message that names
 * the file.
 */
#include "tools/poster/Exhibition.h"

#include "localization/CsvGrid.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace poster {

namespace {

// An unreadable file gives an empty text, which SplashPlateName then refuses because it is not
// valid JSON.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Looks at one level only and returns the first match, or null. The pointer leads into the given
// JSON, so that must outlive it.
const nlohmann::json* Named(const nlohmann::json& objects, const std::string& name) {
    if (!objects.is_array()) {
        return nullptr;
    }
    for (const nlohmann::json& object : objects) {
        if (object.is_object() && object.value("name", "") == name) {
            return &object;
        }
    }
    return nullptr;
}

// The scene's objects are a tree; the splash may sit anywhere in it.
const nlohmann::json* FindNamed(const nlohmann::json& objects, const std::string& name) {
    // The whole level is tried before any children, so a match nearer the root wins over a deeper
    // one that comes earlier in the file.
    if (const nlohmann::json* found = Named(objects, name)) {
        return found;
    }
    if (objects.is_array()) {
        for (const nlohmann::json& object : objects) {
            if (!object.is_object() || !object.contains("children")) {
                continue;
            }
            if (const nlohmann::json* found = FindNamed(object.at("children"), name)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace

bool SplashPlateName(const fs::path& sceneFile, std::string& name, std::string& error) {
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, tested
    // next.
    const nlohmann::json scene = nlohmann::json::parse(ReadText(sceneFile), nullptr, false);
    if (scene.is_discarded() || !scene.is_object()) {
        error = sceneFile.string() + ": not a scene file";
        return false;
    }
    // A named copy, because the splash pointer below points into it.
    const nlohmann::json objects = scene.value("objects", nlohmann::json::array());
    const nlohmann::json* splash = FindNamed(objects, "Splash");
    // Without a splash object the list is empty, so no plate is found and the code ends at the
    // error below.
    const nlohmann::json children =
        splash ? splash->value("children", nlohmann::json::array()) : nlohmann::json::array();
    const nlohmann::json* plate = Named(children, "Plate");
    if (plate) {
        for (const nlohmann::json& component :
             plate->value("components", nlohmann::json::array())) {
            if (component.value("type", "") != "Image") {
                continue;
            }
            const std::string sprite =
                component.value("fields", nlohmann::json::object()).value("sprite", "");
            name = fs::path(sprite).filename().string();
            // An image without a sprite gives an empty name, and the search goes on to the next
            // component.
            if (!name.empty()) {
                return true;
            }
        }
    }
    error = sceneFile.string() + ": no plate image under the splash screen";
    return false;
}

bool TableText(const fs::path& table, const std::string& key, std::string& text,
               std::string& error) {
    const CsvGrid grid = CsvGrid::Split(ReadText(table));
    // Row 0 and the last row are not searched: a grid of height 5 has rows 1 to 3 read. If a key
    // occurs twice, the first row wins.
    for (int line = 1; line < grid.Height() - 1; ++line) {
        const std::string* cell = grid.Cell(0, line);
        const std::string* value = grid.Cell(1, line);
        if (cell && *cell == key && value) {
            text = *value;
            return true;
        }
    }
    error = table.string() + ": no text for " + key;
    return false;
}

} // namespace poster
