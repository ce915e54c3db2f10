/*
 * Plays the images of a folder or a video file as camera frames. Start() finds out which it is,
 * reads the first picture to learn the size and keeps it in first_; GrabRaw() gives that one out
 * and goes on with files_ or video_. A non-empty files_ marks the folder case. At the end
 * GrabRaw() returns false while running_ stays true, and Stop() followed by Start() plays from the
 * beginning again.
 */
#include "platform/tracking/FileCamera.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>

namespace tracking {

namespace {

bool IsImageFile(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    // Lower case makes ".PNG" match as well. The unsigned char parameter matters because
    // std::tolower is undefined for negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".pgm" ||
           ext == ".ppm" || ext == ".tif" || ext == ".tiff";
}

} // namespace

FileCamera::FileCamera(std::string path, double fov) : path_(std::move(path)), fov_(fov) {}

bool FileCamera::Start() {
    if (running_) {
        return true;
    }
    error_.clear();
    files_.clear();
    next_ = 0;
    std::error_code ec;
    if (std::filesystem::is_directory(path_, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec)) {
            if (entry.is_regular_file() && IsImageFile(entry.path())) {
                files_.push_back(entry.path().string());
            }
        }
        // Directory order is unspecified. Sorting is by text, so "frame10.png" comes before
        // "frame2.png" unless the numbers have leading zeros.
        std::sort(files_.begin(), files_.end());
        if (files_.empty()) {
            error_ = "no image files in " + path_;
            return false;
        }
        first_ = cv::imread(files_.front(), cv::IMREAD_COLOR);
        if (first_.empty()) {
            error_ = "cannot read " + files_.front();
            return false;
        }
    } else if (!std::filesystem::is_regular_file(path_, ec)) {
        // Without this, every capture backend is probed for the name (cameras on USB among
        // them), each printing its own warning.
        error_ = "no such video or folder of frames: " + path_;
        return false;
    } else {
        // A video file is FFmpeg's, as everywhere else in the app.
        if (!video_.open(path_, cv::CAP_FFMPEG) || !video_.read(first_) || first_.empty()) {
            error_ = "cannot open video " + path_;
            video_.release();
            return false;
        }
    }
    width_ = first_.cols;
    height_ = first_.rows;
    running_ = true;
    return true;
}

void FileCamera::Stop() {
    running_ = false;
    video_.release();
    first_.release();
}

bool FileCamera::GrabRaw(cv::Mat& frame) {
    if (!running_) {
        return false;
    }
    // The first frame was read by Start to learn the size; hand it out first.
    if (!first_.empty()) {
        frame = first_;
        first_ = cv::Mat();
        // files_[0] was the picture just given, so a folder goes on at index 1.
        next_ = 1;
        return true;
    }
    if (!files_.empty()) {
        // An unreadable image is skipped here, whereas an unreadable first one makes Start() fail.
        while (next_ < files_.size()) {
            frame = cv::imread(files_[next_++], cv::IMREAD_COLOR);
            if (!frame.empty()) {
                return true;
            }
        }
        return false;
    }
    return video_.read(frame) && !frame.empty();
}

} // namespace tracking
