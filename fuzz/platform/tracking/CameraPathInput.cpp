// A camera path is taken with every number within its bounds or refused with a reason; a taken
// one answers a shot for any frame, with placements within their bounds.
#include "fuzz/platform/tracking/CameraPathInput.h"

#include "fuzz/FuzzCheck.h"
#include "platform/tracking/SyntheticPath.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzzing {

int CameraPathInput(const std::uint8_t* data, std::size_t size) {
    // Built once per process, with the process id in the name, so that runs side by side do not
    // overwrite each other's input file.
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("museum-fuzz-camera-path-" + std::to_string(::getpid()) + ".json");
    {
        // The stream lives in a block of its own: its destructor flushes and closes the file
        // before the loader opens it by name. Truncating matters because the same file serves
        // every call, and a shorter input would otherwise keep the tail of a longer one.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const base::Result<tracking::SyntheticConfig> config =
        tracking::LoadSyntheticPath(file.string());
    if (!config.Ok()) {
        Require(!config.Error().empty(), "a refused path says why");
        return 0;
    }
    Require(config->width >= 16 && config->width <= 4096 && config->height >= 16 &&
                config->height <= 4096,
            "the frame size is within bounds");
    // Frames from both ends of the non-negative range; the last is the largest int, where any
    // addition to the frame number would overflow.
    for (int frame : {0, 1, 59, 1 << 20, 2147483647}) {
        const tracking::SyntheticShot shot = config->script(frame);
        // A NaN blur fails here too, since its comparisons are false.
        Require(shot.blurSigma >= 0.0 && shot.blurSigma <= 20.0, "the blur is within bounds");
        Require(std::isfinite(shot.gain) && std::isfinite(shot.gamma), "the look is finite");
        for (const tracking::PlatePlacement& p : shot.plates) {
            Require(p.plate >= 0 && p.plate < static_cast<int>(config->plates.size()),
                    "a placement names a listed plate");
            Require(std::abs(p.tiltDeg) <= 85.0 && p.areaFraction > 0.0,
                    "a placement is within bounds");
        }
    }
    return 0;
}

} // namespace fuzzing
