/*
 * Turns a JSON camera path into a SyntheticConfig whose script works out the shot of a frame on
 * request. Plate images are loaded first, then the segments, because each segment's plate index is
 * checked against the loaded list. The reading helpers throw Refused on a bad value, and
 * LoadSyntheticPath turns that and JSON errors into a failed result. Once loading is done, ShotAt
 * finds the segment holding a frame and mixes its placements; it keeps no state between calls, so
 * frames can be asked for in any order.
 */
#include "platform/tracking/SyntheticPath.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

namespace tracking {

namespace {

// Bounds that keep a path file within what the camera can render in time: the frame is at
// most 4096 pixels wide, so a blur wider than 20 pixels shows nothing more and only costs.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxPlates = 256;
constexpr std::size_t kMaxSegments = 10000;
constexpr std::size_t kMaxPlatesPerSegment = 64;
constexpr double kMaxSegmentFrames = 1'000'000;
// Must stay within the range of int, since the checked total is later narrowed to one.
constexpr std::int64_t kMaxTotalFrames = 100'000'000;

// A number outside its bounds, named with them.
struct Refused {
    std::string why;
};

// A stream writes 4096 as "4096", where std::to_string would give "4096.000000".
std::string Number(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// A missing key takes the fallback, which passes the same range check; a present key of another
// type is refused, not replaced.
double Bounded(const nlohmann::json& j, const char* key, double fallback, double lo, double hi) {
    const nlohmann::json* found = j.contains(key) ? &j.at(key) : nullptr;
    if (found != nullptr && !found->is_number()) {
        throw Refused{std::string("\"") + key + "\" is not a number"};
    }
    const double v = found != nullptr ? found->get<double>() : fallback;
    // Written as a negated "inside" test so that NaN, which fails every comparison, is refused
    // too.
    if (!(v >= lo && v <= hi)) {
        throw Refused{std::string("\"") + key + "\" " + Number(v) +
                      " is out of range: " + Number(lo) + " to " + Number(hi)};
    }
    return v;
}

// Wholeness is tested on the double, so 2.5 is refused, not cut to 2. The bounds passed in must
// fit an int for the cast to be defined.
int BoundedInt(const nlohmann::json& j, const char* key, int fallback, double lo, double hi) {
    const double v = Bounded(j, key, fallback, lo, hi);
    if (std::floor(v) != v) {
        throw Refused{std::string("\"") + key + "\" " + Number(v) + " is not a whole number"};
    }
    return static_cast<int>(v);
}

struct Moving {
    PlatePlacement from;
    PlatePlacement to;
};

struct Segment {
    int frames = 1;
    SyntheticShot look; // gain, gamma, blur and noise
    std::vector<Moving> plates;
};

// The plate index comes from the caller, so both ends of a movement name the same plate. Keys left
// out take the fixed defaults here, even in "to": from x 0.2 with a "to" lacking x moves to 0.5.
PlatePlacement ReadPlacement(const nlohmann::json& j, int plate) {
    if (!j.is_object()) {
        throw Refused{"a placement is not a JSON object"};
    }
    PlatePlacement p;
    p.plate = plate;
    // 0 to 1 spans the frame; the wider range lets a plate start or end outside it.
    p.centerX = Bounded(j, "x", 0.5, -2.0, 3.0);
    p.centerY = Bounded(j, "y", 0.5, -2.0, 3.0);
    p.areaFraction = Bounded(j, "area", 0.25, 1e-4, 4.0);
    p.tiltDeg = Bounded(j, "tilt", 0.0, -85.0, 85.0);
    p.tiltAxisDeg = Bounded(j, "tiltAxis", 0.0, -360.0, 360.0);
    p.rollDeg = Bounded(j, "roll", 0.0, -360.0, 360.0);
    return p;
}

double Mix(double a, double b, double t) {
    return a + (b - a) * t;
}

SyntheticShot ShotAt(const std::vector<Segment>& segments, int total, bool loop, int frame) {
    // Without frames, the modulo below would divide by zero and the clamp would give -1.
    if (total <= 0) {
        return {};
    }
    // With 120 frames in total, frame 250 loops to 10; without looping it holds at 119.
    int f = loop ? frame % total : std::min(frame, total - 1);
    for (const Segment& s : segments) {
        // With segments of 90 and 30 frames, frame 100 skips the first and becomes frame 10 of the
        // second.
        if (f >= s.frames) {
            f -= s.frames;
            continue;
        }
        // Dividing by frames - 1 makes the last frame land on "to": of 90 frames, frame 0 gives 0
        // and frame 89 gives 1. A single frame shows "from".
        const double t = s.frames > 1 ? static_cast<double>(f) / (s.frames - 1) : 0.0;
        // Light, blur and noise stay constant through a segment and jump at its border; only
        // placements are mixed.
        SyntheticShot shot = s.look;
        for (const Moving& m : s.plates) {
            PlatePlacement p = m.from;
            p.centerX = Mix(m.from.centerX, m.to.centerX, t);
            p.centerY = Mix(m.from.centerY, m.to.centerY, t);
            p.areaFraction = Mix(m.from.areaFraction, m.to.areaFraction, t);
            p.tiltDeg = Mix(m.from.tiltDeg, m.to.tiltDeg, t);
            // Angles mix as plain numbers, so 350 to 10 turns back through 180; -10 to 10 takes
            // the short way.
            p.tiltAxisDeg = Mix(m.from.tiltAxisDeg, m.to.tiltAxisDeg, t);
            p.rollDeg = Mix(m.from.rollDeg, m.to.rollDeg, t);
            shot.plates.push_back(p);
        }
        return shot;
    }
    return {};
}

} // namespace

base::Result<SyntheticConfig> LoadSyntheticPath(const std::string& path) {
    const auto fail = [&path](const std::string& why) {
        return base::Result<SyntheticConfig>::Fail("camera path " + path + ": " + why);
    };
    std::ifstream in(path);
    if (!in) {
        return fail("cannot be read");
    }
    // Nesting is bounded while parsing: a deeper value is dropped unbuilt, so neither the
    // parser nor a later copy of the value goes deep.
    bool tooDeep = false;
    // The final false turns off parse exceptions, so a syntax error yields a discarded value. The
    // outermost object has depth 0, so sixteen nested levels pass.
    nlohmann::json j = nlohmann::json::parse(
        in,
        [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            if ((event == nlohmann::json::parse_event_t::object_start ||
                 event == nlohmann::json::parse_event_t::array_start) &&
                depth >= kMaxDepth) {
                tooDeep = true;
                return false;
            }
            return true;
        },
        false);
    // Tested first, because dropping a deep value can leave an otherwise valid document with parts
    // missing.
    if (tooDeep) {
        return fail("is nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    if (j.is_discarded() || !j.is_object()) {
        return fail("is not a JSON object");
    }
    try {
        SyntheticConfig config;
        config.width = BoundedInt(j, "width", 640, 16, 4096);
        config.height = BoundedInt(j, "height", 480, 16, 4096);
        config.fov = Bounded(j, "fov", 60.0, 1.0, 170.0);
        config.seed = j.value("seed", std::uint64_t{1});
        // Bounded lets the end values 1 and 170 through; this refuses them as well.
        if (!(config.fov > 1.0 && config.fov < 170.0)) {
            return fail("frame size or field of view out of range");
        }
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        const nlohmann::json plates = j.value("plates", nlohmann::json::array());
        if (!plates.is_array() || plates.size() > kMaxPlates) {
            return fail("\"plates\" must be a list of at most " + std::to_string(kMaxPlates));
        }
        for (const auto& plate : plates) {
            const std::string image = plate.at("image").get<std::string>();
            const std::filesystem::path file = std::filesystem::path(image).is_absolute()
                                                   ? std::filesystem::path(image)
                                                   : folder / image;
            SyntheticPlate p;
            p.name = plate.at("name").get<std::string>();
            p.image = cv::imread(file.string(), cv::IMREAD_COLOR);
            if (p.image.empty()) {
                return fail("plate image " + file.string() + " cannot be decoded");
            }
            config.plates.push_back(std::move(p));
        }
        // Shared ownership keeps the segments alive after this function returns, and copies of the
        // script use the same list.
        auto segments = std::make_shared<std::vector<Segment>>();
        std::int64_t total = 0;
        const nlohmann::json list = j.value("segments", nlohmann::json::array());
        if (!list.is_array() || list.size() > kMaxSegments) {
            return fail("\"segments\" must be a list of at most " + std::to_string(kMaxSegments));
        }
        for (const auto& s : list) {
            if (!s.is_object()) {
                return fail("a segment is not a JSON object");
            }
            Segment segment;
            // A fractional count such as 2.5 passes this test and is refused by BoundedInt below.
            if (const nlohmann::json frames = s.value("frames", nlohmann::json(1));
                !frames.is_number() || !(frames.get<double>() >= 1) ||
                frames.get<double>() > kMaxSegmentFrames) {
                return fail("a segment needs 1 to 1000000 frames");
            }
            segment.frames = BoundedInt(s, "frames", 1, 1, kMaxSegmentFrames);
            segment.look.gain = Bounded(s, "gain", 1.0, 0.0, 8.0);
            segment.look.gamma = Bounded(s, "gamma", 1.0, 0.1, 10.0);
            segment.look.blurSigma = Bounded(s, "blur", 0.0, 0.0, 20.0);
            segment.look.noiseSigma = Bounded(s, "noise", 2.0, 0.0, 100.0);
            const nlohmann::json moving = s.value("plates", nlohmann::json::array());
            if (!moving.is_array() || moving.size() > kMaxPlatesPerSegment) {
                return fail("a segment's \"plates\" must be a list of at most " +
                            std::to_string(kMaxPlatesPerSegment));
            }
            for (const auto& m : moving) {
                if (!m.is_object()) {
                    return fail("a segment's plate is not a JSON object");
                }
                // A missing index becomes -1, which the next test refuses.
                const int plate = BoundedInt(m, "plate", -1, -1e9, 1e9);
                if (plate < 0 || plate >= static_cast<int>(config.plates.size())) {
                    return fail("a segment names plate " + std::to_string(plate) +
                                ", which the file does not list");
                }
                const nlohmann::json& from = m.at("from");
                // Without "to" the plate stands still at "from"; a missing "from" throws and is
                // reported as malformed.
                segment.plates.push_back(
                    {ReadPlacement(from, plate), ReadPlacement(m.value("to", from), plate)});
            }
            // Summed in 64 bits and checked after each segment, so the sum cannot overflow before
            // it is refused.
            total += segment.frames;
            if (total > kMaxTotalFrames) {
                return fail("the segments hold more than " + std::to_string(kMaxTotalFrames) +
                            " frames");
            }
            segments->push_back(std::move(segment));
        }
        const bool loop = j.value("loop", true);
        const int frames = static_cast<int>(total);
        // A path without frames also runs endlessly, and its script returns a default shot with no
        // plates.
        config.frames = loop || frames == 0 ? -1 : frames;
        config.script = [segments, frames, loop](int frame) {
            return ShotAt(*segments, frames, loop, frame);
        };
        return config;
    } catch (const Refused& e) {
        return fail(e.why);
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string("malformed: ") + e.what());
    }
}

} // namespace tracking
