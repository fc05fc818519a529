/*
 * Collects per-request timings in memory and writes them out as text. Start makes a trace, a Scope
 * makes it the calling thread's current one so that deeper code can stamp it, and Finish copies it
 * into a process-wide list under a mutex. WriteFile dumps that list. With no file name set, Start
 * and Current return null and WriteFile does nothing.
 */
#include "server/StageTrace.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <vector>

namespace dl::server {

namespace {

struct Kept {
    bool write;
    std::int64_t read; // nanoseconds on the steady clock
    std::array<std::int64_t, StageTrace::kStages> at;
};

// Room for a few minutes of load, taken up front (a growing vector would stall every loop);
// the traces after that are not kept, so a service left tracing cannot eat the machine.
constexpr std::size_t kMaxKept = 8'000'000;

std::mutex keptMutex;
std::vector<Kept>& KeptTraces() {
    static std::vector<Kept> kept = [] {
        std::vector<Kept> v;
        // With 8-byte alignment a Kept takes 64 bytes (8 + 8 + 6 stages of 8), so this reserves
        // about 512 MB, at the first Finish or WriteFile.
        v.reserve(kMaxKept);
        return v;
    }();
    return kept;
}

thread_local std::shared_ptr<StageTrace> current;

const char* FileName() {
    static const char* name = [] {
        // An empty value counts as unset.
        const char* n = std::getenv("DRIFTLANE_TRACE_STAGES");
        return n && *n ? n : nullptr;
    }();
    return name;
}

} // namespace

bool StageTrace::Enabled() {
    return FileName() != nullptr;
}

std::shared_ptr<StageTrace> StageTrace::Current() {
    if (!Enabled())
        return nullptr;
    return current;
}

// Scopes nest: each puts back the trace it displaced. `current` is per thread, so a scope must end
// on the thread that began it.
StageTrace::Scope::Scope(std::shared_ptr<StageTrace> trace) : previous_(std::move(current)) {
    current = std::move(trace);
}

StageTrace::Scope::~Scope() {
    current = std::move(previous_);
}

std::shared_ptr<StageTrace> StageTrace::Start(bool write) {
    if (!Enabled())
        return nullptr;
    auto trace = std::make_shared<StageTrace>();
    trace->write = write;
    trace->read = std::chrono::steady_clock::now();
    trace->at.fill(-1);
    return trace;
}

void StageTrace::StampAt(Stage stage, std::chrono::steady_clock::time_point when) {
    at[stage] = std::chrono::duration_cast<std::chrono::nanoseconds>(when - read).count();
}

void StageTrace::Finish() {
    Stamp(Written);
    // Relative to the clock's own epoch, so requests can be placed against each other.
    const std::int64_t start =
        std::chrono::duration_cast<std::chrono::nanoseconds>(read.time_since_epoch()).count();
    std::lock_guard lock(keptMutex);
    if (KeptTraces().size() < kMaxKept)
        KeptTraces().push_back(Kept{write, start, at});
}

void StageTrace::WriteFile() {
    if (!Enabled())
        return;
    std::lock_guard lock(keptMutex);
    // Opening truncates the file and the list is not emptied, so a later call writes everything
    // again.
    std::ofstream out(FileName());
    for (const Kept& k : KeptTraces()) {
        out << (k.write ? 'W' : 'R') << ' ' << k.read;
        for (std::int64_t a : k.at)
            out << ' ' << a;
        out << '\n';
    }
    if (!out)
        std::cerr << "driftlane-cloud: could not write the stage traces to " << FileName() << "\n";
}

std::chrono::steady_clock::time_point& StageTrace::BatchSentAt() {
    // One value per thread: the send time must be set on the thread that runs the callbacks.
    thread_local std::chrono::steady_clock::time_point sent;
    return sent;
}

} // namespace dl::server
