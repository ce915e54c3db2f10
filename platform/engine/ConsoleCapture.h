#pragma once

#include "platform/engine/Console.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Collects the console lines written while it exists (tests, visitor scripts).
class ConsoleCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };

    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::vector<Line> Lines() const;
    // Whether a line containing `text` was written (at `level`, when given).
    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    std::size_t Count(std::string_view text) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    Console::SinkId sink_;
};

} // namespace engine
