/*
 * Turns a fixed script of timed segments into the JSON camera path and prepares the plate images
 * that path refers to. MakeCameraPath replaces plates that are absent, so the segments and their
 * lengths stay the same for whatever plates there are. CameraPathFrames and CameraPathPlates read
 * such a path back. The names from CameraPathPlates then go to MakeCameraPlates, whose NAME.jpg
 * files are the ones the path's image entries point to when the folder is camera-plates beside the
 * path file.
 */
#include "tools/democontent/CameraPath.h"

#include "tools/democontent/AtomicFile.h"

#include <algorithm>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace fs = std::filesystem;

namespace democontent {

namespace {

// Segment lengths in seconds become frame counts through this rate: the script's 36 seconds make
// 1080 frames.
constexpr int kFps = 30;
constexpr int kMaxLongSide = 1024;

// Script() fills these members by position, so a changed order would silently give the numbers
// another meaning.
struct Place {
    double x = 0.5, y = 0.5, area = 0.3, tilt = 0, tiltAxis = 0, roll = 0;
};

nlohmann::ordered_json ToJson(const Place& p) {
    return {
        {"x", p.x},      {"y", p.y}, {"area", p.area}, {"tilt", p.tilt}, {"tiltAxis", p.tiltAxis},
        {"roll", p.roll}};
}

// Equal from and to hold the plate still, as the first segment does.
struct Shown {
    std::string wanted; // the plate this placement prefers
    Place from, to;
};

// A segment without plates still takes up its frames. gain and blur stand last so that script
// entries can leave them out and keep the defaults.
struct Segment {
    double seconds = 1.0;
    std::vector<Shown> plates;
    double gain = 1.0, blur = 0.0;
};

// The path as it is meant with the full set; plates that are not there are replaced below.
std::vector<Segment> Script() {
    // Ends the first segment and starts the second, so the plate does not jump where they meet.
    const Place centre{0.5, 0.5, 0.3, 0, 0, 0};
    return {
        {3.0, {{"Aves_plate001", centre, centre}}},
        {5.0, {{"Aves_plate001", centre, {0.56, 0.46, 0.34, 16, 30, 6}}}},
        {1.5, {}},
        {4.0, {{"flor01", {0.44, 0.52, 0.26, 12, 90, -4}, {0.54, 0.5, 0.3, 4, 90, 3}}}},
        {1.0, {}},
        {5.0,
         {{"Aves_plate002", {0.28, 0.5, 0.14, 6, 0, -3}, {0.3, 0.48, 0.15, 10, 20, 2}},
          {"flor02", {0.72, 0.5, 0.14, 6, 0, 3}, {0.7, 0.52, 0.15, 10, 160, -2}}}},
        {1.0, {}},
        {5.0,
         {{"velmar1", {0.18, 0.5, 0.12, 0, 0, 0}, {0.19, 0.52, 0.12, 8, 45, 3}},
          {"Aves_plate010", {0.5, 0.5, 0.12, 0, 0, 0}, {0.5, 0.48, 0.12, 8, 90, -3}},
          {"flor05", {0.82, 0.5, 0.12, 0, 0, 0}, {0.81, 0.52, 0.12, 8, 135, 2}}}},
        {1.5, {}},
        {4.0,
         {{"Aves_plate024", {0.46, 0.5, 0.28, 22, 60, -8}, {0.54, 0.5, 0.32, 8, 60, 4}}},
         0.85,
         0.6},
        {4.0,
         {{"Aves_plate030", {0.32, 0.46, 0.16, 4, 0, 0}, {0.34, 0.5, 0.17, 12, 30, 4}},
          {"flor12", {0.68, 0.54, 0.16, 4, 0, 0}, {0.66, 0.5, 0.17, 12, 150, -4}}}},
        {1.0, {}},
    };
}

} // namespace

nlohmann::ordered_json MakeCameraPath(const std::vector<std::string>& available) {
    nlohmann::ordered_json plates = nlohmann::ordered_json::array();
    std::vector<std::string> listed;
    // Gives a name its position in the plates array and adds it on first use, so a plate shown in
    // several segments is stored once. listed and plates grow together, which makes one index
    // valid for both.
    auto indexOf = [&](const std::string& name) {
        const auto at = std::find(listed.begin(), listed.end(), name);
        if (at != listed.end()) {
            return static_cast<int>(at - listed.begin());
        }
        listed.push_back(name);
        plates.push_back({{"name", name}, {"image", "camera-plates/" + name + ".jpg"}});
        return static_cast<int>(listed.size() - 1);
    };
    // A plate that is not there gives way to the next one there that this segment does not
    // show yet; the first wanted plate that is missing stands for the first one there.
    std::size_t cursor = 0;
    // The cursor lives outside the segment loop, so replacements go round the available plates
    // from segment to segment. A wanted plate that is there leaves the cursor alone, unless it
    // already stands in for another plate of this segment; then it is replaced too.
    auto choose = [&](const std::string& wanted, const std::vector<std::string>& inSegment) {
        if (std::find(available.begin(), available.end(), wanted) != available.end() &&
            std::find(inSegment.begin(), inSegment.end(), wanted) == inSegment.end()) {
            return wanted;
        }
        for (std::size_t tried = 0; tried < available.size(); ++tried) {
            const std::string& name = available[(cursor + tried) % available.size()];
            if (std::find(inSegment.begin(), inSegment.end(), name) == inSegment.end()) {
                // The next search starts behind the plate just taken. With 3 plates and the cursor
                // at 2, the first try takes index 2 and the cursor wraps to 0.
                cursor = (cursor + tried + 1) % available.size();
                return name;
            }
        }
        // The segment already shows every available plate, and the caller drops the placement:
        // with two plates, the segment of three shows two.
        return std::string();
    };

    nlohmann::ordered_json segments = nlohmann::ordered_json::array();
    for (const Segment& segment : Script()) {
        nlohmann::ordered_json shown = nlohmann::ordered_json::array();
        std::vector<std::string> inSegment;
        for (const Shown& placement : segment.plates) {
            // With no plates at all each placement is dropped, and the path is an empty table of
            // unchanged length.
            const std::string name = available.empty() ? "" : choose(placement.wanted, inSegment);
            if (name.empty()) {
                continue;
            }
            inSegment.push_back(name);
            shown.push_back({{"plate", indexOf(name)},
                             {"from", ToJson(placement.from)},
                             {"to", ToJson(placement.to)}});
        }
        // The cast cuts off fractions of a frame. The script's lengths are multiples of half a
        // second and lose nothing: 1.5 seconds give 45 frames.
        segments.push_back({{"frames", static_cast<int>(segment.seconds * kFps)},
                            {"gain", segment.gain},
                            {"gamma", 1.0},
                            {"blur", segment.blur},
                            {"noise", 2.0},
                            {"plates", shown}});
    }
    return {{"width", 640}, {"height", 480},    {"fov", 60},           {"seed", 1},
            {"loop", true}, {"plates", plates}, {"segments", segments}};
}

int CameraPathFps() {
    return kFps;
}

// at() throws when a key is missing, so a path that comes from a file needs its "segments" checked
// before this call.
int CameraPathFrames(const nlohmann::ordered_json& path) {
    int frames = 0;
    for (const auto& segment : path.at("segments")) {
        frames += segment.at("frames").get<int>();
    }
    return frames;
}

// The names come in the order of the plates array, which is the order the segments' "plate"
// indices count in.
std::vector<std::string> CameraPathPlates(const nlohmann::ordered_json& path) {
    std::vector<std::string> names;
    for (const auto& plate : path.at("plates")) {
        names.push_back(plate.at("name").get<std::string>());
    }
    return names;
}

// Stops at the first failure and leaves the images made so far, so a later call carries on from
// there.
bool MakeCameraPlates(const std::vector<Plate>& plates, const std::vector<std::string>& names,
                      const fs::path& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const std::string& name : names) {
        const fs::path file = folder / (name + ".jpg");
        // An image that exists is kept without a look at its contents. After a source picture
        // changes, the old file has to be deleted for the new one to be used.
        if (fs::is_regular_file(file)) {
            continue;
        }
        const auto plate = std::find_if(plates.begin(), plates.end(),
                                        [&](const Plate& p) { return p.name == name; });
        if (plate == plates.end()) {
            error = "the camera path shows " + name + ", which is not among the plates";
            return false;
        }
        // Decoded even when the file is only copied below: the size decides which way is taken,
        // and a broken picture is reported here.
        cv::Mat image = cv::imread(plate->image.string(), cv::IMREAD_COLOR);
        if (image.empty()) {
            error = "cannot read " + plate->image.string();
            return false;
        }
        const int longSide = std::max(image.cols, image.rows);
        // A small enough JPEG is copied byte for byte, which spares it a second lossy encoding. A
        // PNG of any size goes on to be encoded, since the path names .jpg files.
        if (longSide <= kMaxLongSide && plate->image.extension() == ".jpg") {
            if (!CopyFileAtomically(plate->image, file, error)) {
                return false;
            }
            continue;
        }
        if (longSide > kMaxLongSide) {
            // One scale for both sides keeps the proportions: 2048x1536 gives 0.5 and becomes
            // 1024x768. Smaller pictures are not enlarged.
            const double scale = static_cast<double>(kMaxLongSide) / longSide;
            cv::resize(image, image, cv::Size(), scale, scale, cv::INTER_AREA);
        }
        // imwrite chooses the format by the extension, so the temporary name has to end in one
        // that means JPEG.
        const fs::path temp = PartName(file);
        if (!cv::imwrite(temp.string(), image, {cv::IMWRITE_JPEG_QUALITY, 90})) {
            error = "cannot write " + temp.string();
            return false;
        }
        if (!Publish(temp, file, error)) {
            return false;
        }
    }
    return true;
}

} // namespace democontent
