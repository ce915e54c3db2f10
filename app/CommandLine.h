#pragma once

#include "platform/base/Result.h"

#include <string>
#include <utility>
#include <vector>

namespace app {

struct CommandLine {
    bool help = false;
    bool headless = false;
    bool realTime = false; // headless on the wall clock, paced at 60 frames a second
    int frames = -1;       // -1: until the app quits
    std::string dataDir;
    std::string cacheDir;
    std::string settingsFile;
    std::string scriptFile; // a visitor script to run headless
    std::vector<std::pair<std::string, std::string>> sets;

    // Errors name the flag: "--frames: expected a positive whole number, got 'x'".
    static base::Result<CommandLine> Parse(const std::vector<std::string>& args);
    static std::string Usage();
};

} // namespace app
