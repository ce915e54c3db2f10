#pragma once

#include <cstdint>
#include <string>
#include <utility>

// One file to fetch and where to save it. Made with the address, the folder and the name; the
// other fields keep their defaults unless the caller sets them.
struct DownloadAndSave {
    std::string url;
    std::string saveOnPath;
    std::string filename;
    std::int32_t size = 0; // bytes when known; negative: unknown, learnt with a HEAD request
    std::string extension; // appended to filename as it is (the caller gives the dot)
    bool isTemporary = false;
    bool encode = false;

    DownloadAndSave(std::string url_, std::string saveOnPath_, std::string filename_)
        : url(std::move(url_)), saveOnPath(std::move(saveOnPath_)), filename(std::move(filename_)) {
    }
};
