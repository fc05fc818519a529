/*
 * Sends each log line to one process-wide sink, or to stderr when none is set. LogCapture swaps in
 * a sink that stores lines and puts the previous one back when destroyed, so nested captures must
 * end in reverse order.
 */
#include "platform/Log.h"

#include <cstdio>
#include <mutex>

namespace dl {
namespace {
std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}
LogSink& CurrentSink() {
    static LogSink sink;
    return sink;
}
} // namespace

void Log(std::string_view line) {
    // Held while the sink runs, so a sink that calls Log or SetLogSink would lock this
    // non-recursive mutex twice.
    std::lock_guard lock(SinkMutex());
    if (auto& sink = CurrentSink()) {
        sink(line);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

LogSink SetLogSink(LogSink sink) {
    std::lock_guard lock(SinkMutex());
    LogSink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

LogCapture::LogCapture() {
    previous_ = SetLogSink([this](std::string_view line) { lines_.emplace_back(line); });
}

LogCapture::~LogCapture() {
    SetLogSink(std::move(previous_));
}

bool LogCapture::Contains(std::string_view text) const {
    for (const auto& l : lines_)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

int LogCapture::Count(std::string_view line) const {
    int n = 0;
    // Counts whole-line matches, whereas Contains accepts a substring.
    for (const auto& l : lines_)
        n += (l == line);
    return n;
}

} // namespace dl
