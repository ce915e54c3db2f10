/*
 * Turns a set of tracking targets, their images and a list of videos into one HTML page with
 * thumbnails. WriteReport makes the thumbnails first, then asks MostConfusedWith for each plate's
 * likeliest mix-up, builds the page as one string and writes it last, so a failed thumbnail leaves
 * an earlier page as it was. Targets, images and partners are tied together by index alone, so
 * their order must agree. A target's name is also its thumbnail's file name, which the page's
 * image links rely on.
 */
#include "tools/content/Report.h"

#include "platform/tracking/TargetBuilder.h"
#include "tools/democontent/AtomicFile.h"

#include <cstdio>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace fs = std::filesystem;

namespace content {

namespace {

// The same distance below which the ratings count a feature as shared with another plate.
constexpr int kConfusingDistance = 40;
// In pixels. The page caps the height at 80, so an upright plate is shown at half its stored size.
constexpr int kThumbnailLongSide = 160;

// Covers element text and attributes in double quotes, the two places where the page puts names. A
// single quote passes unchanged.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Counts a megabyte as 1,000,000 bytes: 2,500,000 gives "2.50 MB".
std::string Megabytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

} // namespace

std::vector<std::string> MostConfusedWith(const std::vector<tracking::TargetData>& targets) {
    std::vector<std::string> partners(targets.size());
    if (targets.size() < 2) {
        return partners;
    }
    cv::Mat all;
    // Row r of the pooled descriptors belongs to target owner[r]: targets with 3 and 2 rows give
    // 0, 0, 0, 1, 1. Both must grow together, since trainIdx below is a row of the pool.
    std::vector<std::size_t> owner;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].descriptors.rows > 0) {
            all.push_back(targets[i].descriptors);
            owner.insert(owner.end(), static_cast<std::size_t>(targets[i].descriptors.rows), i);
        }
    }
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // A target without features keeps an empty partner, and the page then leaves out the
        // partner's image.
        if (targets[i].descriptors.rows == 0) {
            continue;
        }
        std::vector<std::vector<cv::DMatch>> matches;
        // The pool holds the plate's own features too, the queried one at distance 0, so one
        // neighbour wouldn't do. If all six are the plate's own, the feature counts for no other
        // plate.
        matcher.knnMatch(targets[i].descriptors, all, matches, 6);
        std::vector<int> counts(targets.size(), 0);
        for (const std::vector<cv::DMatch>& candidates : matches) {
            // The nearest feature of another plate, if it is near enough to be mistaken.
            for (const cv::DMatch& match : candidates) {
                const std::size_t other = owner[static_cast<std::size_t>(match.trainIdx)];
                if (other == i) {
                    continue;
                }
                if (match.distance <= kConfusingDistance) {
                    ++counts[other];
                }
                break;
            }
        }
        // Starts from the lowest index other than i, so a plate never names itself; the strict
        // comparison lets the lower index win a tie. For i = 0 and counts 0, 4, 4 the partner is
        // plate 1.
        std::size_t best = i == 0 ? 1 : 0;
        for (std::size_t j = 0; j < counts.size(); ++j) {
            if (j != i && counts[j] > counts[best]) {
                best = j;
            }
        }
        partners[i] = targets[best].name;
    }
    return partners;
}

bool WriteReport(const fs::path& out, const std::vector<tracking::TargetData>& targets,
                 const std::vector<fs::path>& images, const std::vector<ReportVideo>& videos,
                 std::string& error) {
    const fs::path thumbnails = out / "report";
    std::error_code ec;
    fs::create_directories(thumbnails, ec);
    if (ec) {
        error = "cannot make " + thumbnails.string() + ": " + ec.message();
        return false;
    }
    for (std::size_t i = 0; i < targets.size() && i < images.size(); ++i) {
        cv::Mat image = cv::imread(images[i].string(), cv::IMREAD_COLOR);
        if (image.empty()) {
            error = "cannot read " + images[i].string();
            return false;
        }
        // Works both ways: 1600x1200 shrinks by 0.1 to 160x120, and 80x40 grows by 2 to 160x80.
        const double scale =
            static_cast<double>(kThumbnailLongSide) / std::max(image.cols, image.rows);
        cv::Mat small;
        cv::resize(image, small, cv::Size(), scale, scale, cv::INTER_AREA);
        const fs::path file = thumbnails / (targets[i].name + ".jpg");
        const fs::path part = democontent::PartName(file);
        // imwrite picks the format by the extension, so the part name must end in one it knows.
        // Publish runs only once the write has succeeded.
        if (!cv::imwrite(part.string(), small) || !democontent::Publish(part, file, error)) {
            // imwrite gives no reason, only false, so a text that is still empty is filled in
            // here.
            error = error.empty() ? "cannot write " + file.string() : error;
            return false;
        }
    }
    const std::vector<std::string> partners = MostConfusedWith(targets);
    std::string html =
        "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Content report</title>\n"
        "<style>body{font-family:sans-serif}td,th{padding:4px 8px;text-align:left}"
        ".low{color:#b00;font-weight:bold}img{max-height:80px}</style></head><body>\n"
        "<h1>Content report</h1>\n<h2>Plates</h2>\n"
        "<table><tr><th>plate</th><th></th><th>rating</th><th>most easily confused with</th>"
        "<th></th><th>shared features</th></tr>\n";
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const tracking::TargetData& t = targets[i];
        const std::string name = Escape(t.name);
        const std::string partner = Escape(partners[i]);
        char shared[16];
        // The share is a fraction: 0.125 prints as 12.5%.
        std::snprintf(shared, sizeof shared, "%.1f%%", 100.0 * t.confusion);
        html +=
            "<tr><td>" + name + "</td><td><img src=\"report/" + name + ".jpg\" alt=\"" + name +
            "\"></td><td" + (t.rating < tracking::kLowRatingThreshold ? " class=\"low\"" : "") +
            ">" + std::to_string(t.rating) + "</td><td>" + partner + "</td><td>" +
            (partner.empty() ? ""
                             : "<img src=\"report/" + partner + ".jpg\" alt=\"" + partner + "\">") +
            "</td><td>" + shared + "</td></tr>\n";
    }
    html += "</table>\n<h2>Videos</h2>\n<table><tr><th>video</th><th>size</th>"
            "<th>duration</th></tr>\n";
    std::int64_t total = 0;
    for (const ReportVideo& video : videos) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s", video.seconds);
        html += "<tr><td>" + Escape(video.name) + ".mp4</td><td>" + Megabytes(video.bytes) +
                "</td><td>" + seconds + "</td></tr>\n";
        total += video.bytes;
    }
    html += "<tr><th>" + std::to_string(videos.size()) + " videos</th><th>" + Megabytes(total) +
            "</th><th></th></tr>\n</table>\n</body></html>\n";
    return democontent::WriteFileAtomically(out / "report.html", html, error);
}

} // namespace content
