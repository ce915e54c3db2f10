#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace apptest {

// The names of the 72 AR videos, as the server folder holds them (without ".mp4"): the three
// founders', the 48 bird plates' and the 21 flora plates'.
inline std::vector<std::string> ArVideoNames() {
    std::vector<std::string> names = {"velmar1", "tessek2", "quorind3"};
    char text[16];
    for (int i = 1; i <= 48; ++i) {
        std::snprintf(text, sizeof text, "Aves_plate0%02d", i);
        names.push_back(text);
    }
    for (int i = 1; i <= 21; ++i) {
        std::snprintf(text, sizeof text, "flor%02d", i);
        names.push_back(text);
    }
    return names;
}

} // namespace apptest
