#pragma once

#include "tests/platform/media/VideoFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>

// The video files the player tests share, each written once per test process.
namespace media::test {

inline constexpr double kFrameSeconds = 1.0 / 25.0;

// Writes `fixture` under `name` the first time it is asked for; a failure fails the test.
inline std::filesystem::path VideoFile(const std::string& name, const VideoFixture& fixture) {
    static std::map<std::string, std::filesystem::path> written;
    if (auto found = written.find(name); found != written.end()) {
        return found->second;
    }
    const std::filesystem::path path = VideoTempFolder() / (name + ".mp4");
    if (base::Status status = WriteVideoFile(path, fixture); !status) {
        ADD_FAILURE() << "cannot write the fixture " << name << ": " << status.Error();
    }
    written.emplace(name, path);
    return path;
}

// 320x240, 25 fps, 50 pictures (2 s), key frames every 12 pictures with B-frames.
inline VideoFixture IndexFixture(const std::string& encoder) {
    VideoFixture fixture;
    fixture.encoder = encoder;
    return fixture;
}

inline std::string FileAddress(const std::filesystem::path& path) {
    return "file://" + path.string();
}

} // namespace media::test

// Skips the test when FFmpeg was built without the encoder the case needs.
#define MUSEUM_REQUIRE_ENCODER(name)                                                               \
    do {                                                                                           \
        if (!::media::test::HasEncoder(name)) {                                                    \
            GTEST_SKIP() << "this FFmpeg has no " << (name)                                        \
                         << " encoder, so the fixture cannot be made";                             \
        }                                                                                          \
    } while (false)
