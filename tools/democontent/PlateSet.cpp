/*
 * Reads the plate list of a content folder and supplies two fixed lists of video names. ReadPlates
 * accepts a manifest row only when its group is known and its image exists, so after success each
 * plate has a picture path. The fixed lists do not look at the folder at all.
 */
#include "tools/democontent/PlateSet.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <utility>

namespace fs = std::filesystem;

namespace democontent {

namespace {

// Pads with a zero, 7 giving "07", to match the two-digit endings of the names.
std::string Two(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", i);
    return text;
}

} // namespace

std::vector<std::string> CatalogueArNames() {
    // Makes 72 names: these three, Aves_plate001 to Aves_plate048, and flor01 to flor21.
    std::vector<std::string> names = {"velmar1", "tessek2", "quorind3"};
    for (int i = 1; i <= 48; ++i) {
        names.push_back("Aves_plate0" + Two(i));
    }
    for (int i = 1; i <= 21; ++i) {
        names.push_back("flor" + Two(i));
    }
    return names;
}

std::vector<std::string> LibrasNames() {
    return {"Datasheet", "Velmar", "Tessk", "Quorind", "Presentation", "Project"};
}

// After a failure, plates may hold the rows read up to then, so use it only when this returns
// true.
bool ReadPlates(const fs::path& folder, std::vector<Plate>& plates, std::string& error) {
    static const std::map<std::string, std::string> kFolders = {
        {"bird", "birds"}, {"flora", "flora"}, {"founder card", "founders"}};
    std::ifstream manifest(folder / "manifest.csv");
    if (!manifest) {
        error = "no manifest.csv in " + folder.string();
        return false;
    }
    plates.clear();
    std::string line;
    bool header = true;
    while (std::getline(manifest, line)) {
        // getline removes only the line feed; a carriage return left behind would stick to the
        // last field.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The exchange comes first so that the first line counts as the header even when it is
        // blank.
        if (std::exchange(header, false) || line.empty()) {
            continue;
        }
        // Only the first two commas separate fields; later ones belong to the source, which is not
        // kept. "velmar1,founder card,x" leads to founders/velmar1.jpg.
        const std::size_t first = line.find(',');
        const std::size_t second = line.find(',', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            error = "manifest.csv: expected name,group,source in '" + line + "'";
            return false;
        }
        Plate plate;
        plate.name = line.substr(0, first);
        plate.group = line.substr(first + 1, second - first - 1);
        const auto sub = kFolders.find(plate.group);
        if (sub == kFolders.end()) {
            error = "manifest.csv: unknown group '" + plate.group + "' for " + plate.name;
            return false;
        }
        // The order decides when both exist: the .jpg wins.
        for (const char* ext : {".jpg", ".png"}) {
            const fs::path image = folder / sub->second / (plate.name + ext);
            if (fs::is_regular_file(image)) {
                plate.image = image;
                break;
            }
        }
        if (plate.image.empty()) {
            error = "no image " + (folder / sub->second / (plate.name + ".jpg")).string();
            return false;
        }
        plates.push_back(std::move(plate));
    }
    if (plates.empty()) {
        error = folder.string() + "/manifest.csv lists no plates";
        return false;
    }
    return true;
}

} // namespace democontent
