#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Debug lines go to the sinks only: the printed log leaves them out, as a phone's log viewer
// does by default.
enum class LogLevel { Debug, Info, Warning, Error };

// The platform's console log: plain, warning and error lines. It is process-wide, as a
// phone's system log is; any thread may write to it. Sinks run on the writing thread.
class Console {
public:
    using Sink = std::function<void(LogLevel, const std::string&)>;
    using SinkId = std::uint64_t;

    static void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
    static void Log(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    static SinkId AddSink(Sink sink);
    static void RemoveSink(SinkId id);

    // Whether lines are also printed on standard error (on by default).
    static void SetEcho(bool echo);
};

} // namespace engine
