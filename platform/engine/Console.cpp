/*
 * Passes each line to the registered sinks and, unless it is a debug line, to standard error;
 * ConsoleCapture is a sink that stores lines for searching. Where both console locks are needed,
 * `dispatch` is taken before `mutex`, and new code must keep that order.
 */
#include "platform/engine/Console.h"

#include "platform/engine/ConsoleCapture.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {

struct ConsoleState {
    // Guards the list, the last id and the echo flag. It is not held while sinks run, so a sink
    // may itself add or remove sinks.
    std::mutex mutex;
    // Held while sinks run, so that a removed sink is never called afterwards.
    std::recursive_mutex dispatch;
    std::vector<std::pair<Console::SinkId, Console::Sink>> sinks;
    Console::SinkId lastId = 0;
    bool echo = true;
};

ConsoleState& State() {
    static ConsoleState state;
    return state;
}

} // namespace

void Console::Write(LogLevel level, std::string_view text) {
    ConsoleState& state = State();
    // Being recursive, this lock lets a sink write to the console; one that did so for every line
    // would never return.
    std::lock_guard dispatch(state.dispatch);
    std::vector<Sink> sinks;
    bool echo = false;
    {
        std::lock_guard lock(state.mutex);
        echo = state.echo;
        for (auto& entry : state.sinks) {
            // Works on a copy, so a sink that changes the list does not disturb the loop below;
            // the change counts from the next line.
            sinks.push_back(entry.second);
        }
    }
    const std::string line(text);
    if (echo && level != LogLevel::Debug) {
        const char* prefix = level == LogLevel::Error     ? "error: "
                             : level == LogLevel::Warning ? "warning: "
                                                          : "";
        std::fprintf(stderr, "%s%s\n", prefix, line.c_str());
    }
    for (const Sink& sink : sinks) {
        sink(level, line);
    }
}

Console::SinkId Console::AddSink(Sink sink) {
    ConsoleState& state = State();
    std::lock_guard lock(state.mutex);
    const SinkId id = ++state.lastId;
    state.sinks.emplace_back(id, std::move(sink));
    return id;
}

// Waits for a Write running on another thread, so after a call from outside a sink the owner may
// destroy what the sink uses.
void Console::RemoveSink(SinkId id) {
    ConsoleState& state = State();
    std::lock_guard dispatch(state.dispatch);
    std::lock_guard lock(state.mutex);
    std::erase_if(state.sinks, [id](const auto& entry) { return entry.first == id; });
}

void Console::SetEcho(bool echo) {
    ConsoleState& state = State();
    std::lock_guard lock(state.mutex);
    state.echo = echo;
}

ConsoleCapture::ConsoleCapture() {
    // The sink captures this object's address, hence the destructor must remove it.
    sink_ = Console::AddSink([this](LogLevel level, const std::string& text) {
        std::lock_guard lock(mutex_);
        lines_.push_back(Line{level, text});
    });
}

ConsoleCapture::~ConsoleCapture() {
    Console::RemoveSink(sink_);
}

std::vector<ConsoleCapture::Line> ConsoleCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool ConsoleCapture::Contains(std::string_view text) const {
    // Count takes the lock itself; holding the non-recursive mutex here would deadlock.
    return Count(text) > 0;
}

bool ConsoleCapture::Contains(LogLevel level, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const Line& line : lines_) {
        if (line.level == level && line.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Counts lines, not occurrences: a line holding the text twice adds 1.
std::size_t ConsoleCapture::Count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const Line& line : lines_) {
        if (line.text.find(text) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

void ConsoleCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace engine
