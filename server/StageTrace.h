#pragma once
// Where a request's time goes, stage by stage, for finding which one owns the tail of a load.
// Off unless DRIFTLANE_TRACE_STAGES names a file: then every request answered on an event loop
// carries a trace that each stage stamps, and the traces are written to that file (one line a
// request: its kind, then nanoseconds since it was read for each stage, -1 where it has none)
// when the service stops. Costs one branch a stage when off.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace dl::server {

struct StageTrace {
    enum Stage : int {
        Parsed,   // the backend took it
        Queued,   // a write lane took it
        Sent,     // its batch went out to the database
        Answered, // its batch's answer (after the commit) came back
        OnLoop,   // its answer is back on the connection's loop
        Written,  // the answer has been written to the socket
        kStages
    };

    // Whether tracing is on (read once, at the first call).
    static bool Enabled();
    // The trace of the request the calling thread is handling now; null when none.
    static std::shared_ptr<StageTrace> Current();

    // Marks the calling thread as handling `trace` while the scope lasts.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<StageTrace> trace);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<StageTrace> previous_;
    };

    // A new trace of a request read now; null when tracing is off.
    static std::shared_ptr<StageTrace> Start(bool write);
    void Stamp(Stage stage) { StampAt(stage, std::chrono::steady_clock::now()); }
    void StampAt(Stage stage, std::chrono::steady_clock::time_point at);
    // Keeps the finished trace for the file.
    void Finish();
    // Writes the traces kept so far to the file (when the service stops).
    static void WriteFile();

    // A batch's send time, for the callbacks of that batch that run while it is answered.
    static std::chrono::steady_clock::time_point& BatchSentAt();

    bool write = false;
    std::chrono::steady_clock::time_point read;
    std::array<std::int64_t, kStages> at{}; // nanoseconds after `read`, -1 when unstamped
};

} // namespace dl::server
