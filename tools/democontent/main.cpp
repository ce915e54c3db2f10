// Makes the demo content the app fetches from its server: one short video per plate and per
// founder (the AR videos) and one per text section (the Libras videos), plus the pages the
// server answers. The plate videos show their plate with a slow zoom and its name; the Libras
// videos are labelled stand-ins, since no sign-language recording ships with the project.
#include "platform/media/ImageDecoder.h"
#include "platform/media/VideoWriter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path plates;
    fs::path out;
    double seconds = 3.0;
    int fps = 25;
    int width = 360;
    int height = 480;
    bool force = false;
};

int Usage(const std::string& error) {
    std::fprintf(stderr,
                 "museum-demo-content: %s\n"
                 "usage: museum-demo-content --plates DIR --out DIR [--seconds S] [--fps N] "
                 "[--size WxH] [--force]\n",
                 error.c_str());
    return 2;
}

std::string Two(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", i);
    return text;
}

struct Source {
    std::string name;
    fs::path picture; // empty for a Libras stand-in
    std::string caption;
};

std::vector<Source> Catalogue(const fs::path& plates) {
    std::vector<Source> all;
    for (const char* founder : {"velmar1", "tessek2", "quorind3"}) {
        all.push_back({founder, plates / "founders" / (std::string(founder) + ".jpg"), founder});
    }
    for (int i = 1; i <= 48; ++i) {
        const std::string name = "Aves_plate0" + Two(i);
        all.push_back(
            {name, plates / "birds" / (name + ".jpg"), "Aves, plate " + std::to_string(i)});
    }
    for (int i = 1; i <= 21; ++i) {
        const std::string name = "flor" + Two(i);
        all.push_back(
            {name, plates / "flora" / (name + ".jpg"), "Flora, plate " + std::to_string(i)});
    }
    for (const char* section :
         {"Datasheet", "Velmar", "Tessk", "Quorind", "Presentation", "Project"}) {
        all.push_back({section, {}, std::string("Libras: ") + section});
    }
    return all;
}

bool WriteText(const fs::path& file, const std::string& text) {
    const fs::path temp = file.string() + ".part";
    {
        std::ofstream out(temp, std::ios::binary);
        out << text;
        if (!out) {
            return false;
        }
    }
    std::error_code error;
    fs::rename(temp, file, error);
    return !error;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&](const char* flag) -> const char* {
            if (i + 1 >= argc) {
                return nullptr;
            }
            (void)flag;
            return argv[++i];
        };
        if (arg == "--plates" || arg == "--out") {
            const char* value = next(arg.c_str());
            if (value == nullptr) {
                return Usage(arg + ": needs a folder");
            }
            (arg == "--plates" ? options.plates : options.out) = value;
        } else if (arg == "--seconds" || arg == "--fps") {
            const char* value = next(arg.c_str());
            char* end = nullptr;
            const double number = value != nullptr ? std::strtod(value, &end) : 0.0;
            if (value == nullptr || *end != '\0' || number <= 0 || number > 600) {
                return Usage(arg + ": expected a positive number");
            }
            if (arg == "--seconds") {
                options.seconds = number;
            } else {
                options.fps = static_cast<int>(number);
            }
        } else if (arg == "--size") {
            const char* value = next("--size");
            if (value == nullptr ||
                std::sscanf(value, "%dx%d", &options.width, &options.height) != 2 ||
                options.width < 16 || options.height < 16 || options.width % 2 != 0 ||
                options.height % 2 != 0) {
                return Usage("--size: expected an even WIDTHxHEIGHT, at least 16x16");
            }
        } else if (arg == "--force") {
            options.force = true;
        } else {
            return Usage(arg + ": unknown flag");
        }
    }
    if (options.plates.empty() || options.out.empty()) {
        return Usage("--plates and --out are both needed");
    }
    auto font = ui::Font::LoadDefault();
    if (!font.Ok()) {
        return Usage("no font: " + font.ErrorText());
    }
    std::error_code error;
    fs::create_directories(options.out / "videos", error);
    if (error) {
        return Usage("cannot make " + (options.out / "videos").string() + ": " + error.message());
    }

    const int frames = std::max(1, static_cast<int>(std::lround(options.seconds * options.fps)));
    int made = 0;
    int kept = 0;
    for (const Source& source : Catalogue(options.plates)) {
        const fs::path file = options.out / "videos" / (source.name + ".mp4");
        if (!options.force && fs::exists(file)) {
            ++kept;
            continue;
        }
        media::Image plate;
        if (!source.picture.empty()) {
            std::ifstream in(source.picture, std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                                  std::istreambuf_iterator<char>());
            auto decoded = media::ImageDecoder::Decode(bytes);
            if (!decoded.Ok()) {
                std::fprintf(stderr, "museum-demo-content: %s: %s\n", source.picture.c_str(),
                             decoded.Error().c_str());
                return 1;
            }
            plate = std::move(decoded).Value();
        }
        ui::TextSettings caption;
        caption.font = font.Value();
        caption.fontSize = options.width / 14;
        caption.color = ui::Color::White();
        caption.horizontal = ui::HorizontalAlign::Center;
        caption.vertical = ui::VerticalAlign::Middle;
        const float w = static_cast<float>(options.width);
        const float h = static_cast<float>(options.height);
        auto paint = [&](int index, media::Image& picture) {
            ui::Painter painter(picture);
            const float t = static_cast<float>(index) / static_cast<float>(frames);
            if (!plate.Empty()) {
                // A slow zoom into the plate, fitted to the picture.
                painter.Clear(ui::Color::FromRgba8(244, 239, 228));
                const float fit = std::min(w / static_cast<float>(plate.width),
                                           h / static_cast<float>(plate.height));
                const float zoom = fit * (1.0f + 0.12f * t);
                const float pw = static_cast<float>(plate.width) * zoom;
                const float ph = static_cast<float>(plate.height) * zoom;
                painter.DrawImage(plate, ui::Rect{(w - pw) / 2, (h - ph) / 2, pw, ph});
            } else {
                // A labelled stand-in: a figure whose hands move.
                painter.Clear(ui::Color::FromRgba8(31, 78, 95));
                const float swing = std::sin(t * 6.2832f * 2.0f) * w * 0.12f;
                painter.FillRect({w * 0.42f, h * 0.30f, w * 0.16f, h * 0.34f},
                                 ui::Color::FromRgba8(235, 220, 200));
                painter.FillRect({w * 0.25f + swing, h * 0.45f, w * 0.1f, w * 0.1f},
                                 ui::Color::FromRgba8(235, 220, 200));
                painter.FillRect({w * 0.65f - swing, h * 0.45f, w * 0.1f, w * 0.1f},
                                 ui::Color::FromRgba8(235, 220, 200));
            }
            painter.FillRect({0, h * 0.86f, w, h * 0.14f}, ui::Color{0, 0, 0, 0.55f});
            ui::TextLayout::DrawText(painter, source.caption, caption,
                                     {0, h * 0.86f, w, h * 0.14f});
        };
        media::VideoWriteSettings settings;
        settings.width = options.width;
        settings.height = options.height;
        settings.fps = options.fps;
        settings.frames = frames;
        const fs::path temp = file.string() + ".part";
        if (media::DecodeStatus written = media::WriteVideoFile(temp, settings, paint);
            !written.Ok()) {
            fs::remove(temp, error);
            std::fprintf(stderr, "museum-demo-content: %s: %s\n", file.c_str(),
                         written.Error().c_str());
            return 1;
        }
        fs::rename(temp, file, error);
        if (error) {
            std::fprintf(stderr, "museum-demo-content: %s: %s\n", file.c_str(),
                         error.message().c_str());
            return 1;
        }
        ++made;
    }
    const bool pages = WriteText(options.out / "online.html",
                                 "<!doctype html><title>online</title><p>online</p>\n") &&
                       WriteText(options.out / "exhibition.html",
                                 "<!doctype html><meta charset=\"utf-8\"><title>Exposição</title>"
                                 "<h1>Pranchas de história natural</h1><p>48 aves e 21 plantas, "
                                 "impressas e vivas na tela.</p>\n");
    if (!pages) {
        std::fprintf(stderr, "museum-demo-content: cannot write the pages in %s\n",
                     options.out.c_str());
        return 1;
    }
    std::printf("museum-demo-content: %d videos made, %d already there, in %s\n", made, kept,
                (options.out / "videos").c_str());
    return 0;
}
