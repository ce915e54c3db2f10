// The user folders in the browser, built with emscripten and run twice in headless Chromium
// with one profile: the first page writes a file and waits for its write-through to
// IndexedDB, the second (a new browser, as after closing the tab) finds it there before main.
#include "platform/storage/UserStorage.h"

#include <cstdio>
#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

EM_JS(int, folders_written, (), { return Module["userFoldersWritten"]; });

EM_JS(void, show_result, (const char* text), {
    var out = document.createElement("pre");
    out.id = "result";
    out.textContent = UTF8ToString(text);
    document.body.appendChild(out);
});

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A finished write, as the app makes one: beside the file, then renamed over it.
void WriteWhole(const fs::path& file, const std::string& text) {
    const fs::path temp = file.string() + ".partial";
    std::ofstream(temp, std::ios::binary) << text;
    fs::rename(temp, file);
    storage::UserStorage::Persist();
}

// Two finished writes in a row: the first starts a write-through, the second folds into one
// more after it, so two are waited for.
struct Wait {
    int ticks = 0;
    int until = 0;
};

void WaitForWriteThrough(void* user) {
    auto* wait = static_cast<Wait*>(user);
    if (folders_written() < wait->until && ++wait->ticks < 400) {
        emscripten_set_timeout(&WaitForWriteThrough, 25.0, wait);
        return;
    }
    show_result(folders_written() == wait->until ? "written" : "not written through");
    delete wait;
}

} // namespace

// "write": stores a file in each folder; "read": reports what it finds.
int main(int argc, char** argv) {
    const storage::UserStorage::Folders folders = storage::UserStorage::Default("museum-ar");
    const std::string step = argc > 1 ? argv[1] : "";
    if (step == "write") {
        auto* wait = new Wait{0, folders_written() + 2};
        WriteWhole(folders.data / "table.json", "{\"plates\":72}");
        fs::create_directories(folders.cache / "videos");
        WriteWhole(folders.cache / "videos" / "plate01.mp4", "video bytes");
        WaitForWriteThrough(wait);
        return 0;
    }
    const std::string found =
        Read(folders.data / "table.json") + " " + Read(folders.cache / "videos" / "plate01.mp4") +
        " " + (fs::exists(folders.data / "table.json.partial") ? "partial" : "whole");
    show_result(found.c_str());
    return 0;
}
