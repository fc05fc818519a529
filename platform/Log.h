#pragma once
// The game's one diagnostic log. Every line goes to the current sink (stderr by default);
// tests capture lines with LogCapture. Log texts are part of the game's behaviour: keep them exact.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dl {

using LogSink = std::function<void(std::string_view line)>;

// Writes one line (without a trailing newline) to the current sink.
void Log(std::string_view line);

// Replaces the sink; an empty function restores the default (stderr). Returns the previous one.
LogSink SetLogSink(LogSink sink);

// Collects every line logged while it lives; restores the previous sink when it goes.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }
    // True when some captured line contains `text`.
    [[nodiscard]] bool Contains(std::string_view text) const;
    // Number of captured lines equal to `line`.
    [[nodiscard]] int Count(std::string_view line) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
    LogSink previous_;
};

} // namespace dl
