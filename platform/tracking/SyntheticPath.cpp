#include "platform/tracking/SyntheticPath.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

namespace tracking {

namespace {

struct Moving {
    PlatePlacement from;
    PlatePlacement to;
};

struct Segment {
    int frames = 1;
    SyntheticShot look; // gain, gamma, blur and noise
    std::vector<Moving> plates;
};

PlatePlacement ReadPlacement(const nlohmann::json& j, int plate) {
    PlatePlacement p;
    p.plate = plate;
    p.centerX = j.value("x", 0.5);
    p.centerY = j.value("y", 0.5);
    p.areaFraction = j.value("area", 0.25);
    p.tiltDeg = j.value("tilt", 0.0);
    p.tiltAxisDeg = j.value("tiltAxis", 0.0);
    p.rollDeg = j.value("roll", 0.0);
    return p;
}

double Mix(double a, double b, double t) {
    return a + (b - a) * t;
}

SyntheticShot ShotAt(const std::vector<Segment>& segments, int total, bool loop, int frame) {
    if (total <= 0) {
        return {};
    }
    int f = loop ? frame % total : std::min(frame, total - 1);
    for (const Segment& s : segments) {
        if (f >= s.frames) {
            f -= s.frames;
            continue;
        }
        const double t = s.frames > 1 ? static_cast<double>(f) / (s.frames - 1) : 0.0;
        SyntheticShot shot = s.look;
        for (const Moving& m : s.plates) {
            PlatePlacement p = m.from;
            p.centerX = Mix(m.from.centerX, m.to.centerX, t);
            p.centerY = Mix(m.from.centerY, m.to.centerY, t);
            p.areaFraction = Mix(m.from.areaFraction, m.to.areaFraction, t);
            p.tiltDeg = Mix(m.from.tiltDeg, m.to.tiltDeg, t);
            p.tiltAxisDeg = Mix(m.from.tiltAxisDeg, m.to.tiltAxisDeg, t);
            p.rollDeg = Mix(m.from.rollDeg, m.to.rollDeg, t);
            shot.plates.push_back(p);
        }
        return shot;
    }
    return {};
}

} // namespace

Result<SyntheticConfig> LoadSyntheticPath(const std::string& path) {
    const auto fail = [&path](const std::string& why) {
        return Result<SyntheticConfig>::Fail("camera path " + path + ": " + why);
    };
    std::ifstream in(path);
    if (!in) {
        return fail("cannot be read");
    }
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return fail("is not a JSON object");
    }
    try {
        SyntheticConfig config;
        config.width = j.value("width", 640);
        config.height = j.value("height", 480);
        config.fov = j.value("fov", 60.0);
        config.seed = j.value("seed", std::uint64_t{1});
        if (config.width < 16 || config.height < 16 || config.width > 4096 ||
            config.height > 4096 || !(config.fov > 1.0 && config.fov < 170.0)) {
            return fail("frame size or field of view out of range");
        }
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        for (const auto& plate : j.value("plates", nlohmann::json::array())) {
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
        auto segments = std::make_shared<std::vector<Segment>>();
        int total = 0;
        for (const auto& s : j.value("segments", nlohmann::json::array())) {
            Segment segment;
            segment.frames = s.value("frames", 1);
            if (segment.frames < 1 || segment.frames > 1'000'000) {
                return fail("a segment needs 1 to 1000000 frames");
            }
            segment.look.gain = s.value("gain", 1.0);
            segment.look.gamma = s.value("gamma", 1.0);
            segment.look.blurSigma = s.value("blur", 0.0);
            segment.look.noiseSigma = s.value("noise", 2.0);
            for (const auto& m : s.value("plates", nlohmann::json::array())) {
                const int plate = m.at("plate").get<int>();
                if (plate < 0 || plate >= static_cast<int>(config.plates.size())) {
                    return fail("a segment names plate " + std::to_string(plate) +
                                ", which the file does not list");
                }
                const nlohmann::json& from = m.at("from");
                segment.plates.push_back(
                    {ReadPlacement(from, plate), ReadPlacement(m.value("to", from), plate)});
            }
            total += segment.frames;
            segments->push_back(std::move(segment));
        }
        const bool loop = j.value("loop", true);
        config.frames = loop || total == 0 ? -1 : total;
        config.script = [segments, total, loop](int frame) {
            return ShotAt(*segments, total, loop, frame);
        };
        return config;
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string("malformed: ") + e.what());
    }
}

} // namespace tracking
