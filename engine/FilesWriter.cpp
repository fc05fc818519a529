// The background writer: one thread that takes ReplaceAtomically's fsyncs off the threads that
// ask for writes. One queue in asking order; the newest queued request for a path replaces its
// predecessor while that has not begun, so a burst of saves costs one write, never an older
// file after a newer one.
#include "engine/FilesWriter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

#include "platform/Files.h"

namespace dl::files {
namespace {

struct Job {
    std::string path;
    std::string key; // the path lexically normalised, for matching requests and readers
    std::vector<std::uint8_t> bytes;
    WriteDone done;
    int requests = 1;
    std::uint64_t ticket = 0;
};

// Everything the writer thread shares with the threads that ask for writes.
struct Writer {
    std::mutex mutex;
    std::condition_variable wake;  // a job is queued, or the process exits
    std::condition_variable ended; // a job has ended
    std::deque<Job> queue;         // not begun
    std::string inFlightKey;       // the job under way, if any
    std::uint64_t inFlightTicket = 0;
    std::uint64_t issued = 0;   // the newest ticket handed out
    std::uint64_t finished = 0; // the newest ticket whose write and `done` have ended
    std::thread* thread = nullptr;
    std::thread::id threadId;
    bool running = false;     // the thread takes jobs
    bool exiting = false;     // past the process's exit: write on the caller's thread
    Writer* parent = nullptr; // in a forked child, the writer it came with
};

// Set by the first background write; until then readers need not look (nor make the writer).
std::atomic<bool> used{false};

void OnExit();
void BeforeFork();
void AfterForkInParent();
void AfterForkInChild();

// The one writer. Never freed: a late static destructor may still ask for a write, and a
// forked child replaces its copy, whose thread did not come along and whose mutex and
// condition variables may be mid-use (the child of a fork has only the forking thread).
Writer*& Current() {
    static Writer* writer = [] {
        // Bring the module's own settings to life first, so they outlive the exit handler.
        (void)DataFolder();
        auto* w = new Writer;
        ::pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
        std::atexit(&OnExit);
        return w;
    }();
    return writer;
}

std::string KeyOf(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

void Execute(Job& job) {
    WriteOutcome outcome;
    outcome.requests = job.requests;
    outcome.ok = ReplaceAtomically(job.path, job.bytes, &outcome.error);
    if (job.done)
        job.done(outcome);
}

void Run(Writer* w) {
    std::unique_lock lock(w->mutex);
    for (;;) {
        w->wake.wait(lock, [w] { return !w->queue.empty() || w->exiting; });
        if (w->queue.empty()) {
            w->running = false;
            return;
        }
        Job job = std::move(w->queue.front());
        w->queue.pop_front();
        w->inFlightKey = job.key;
        w->inFlightTicket = job.ticket;
        lock.unlock();
        Execute(job);
        job = {}; // the caller's `done` and bytes go before the job counts as ended
        lock.lock();
        w->inFlightKey.clear();
        w->finished = w->inFlightTicket;
        w->ended.notify_all();
    }
}

// Under the lock: true when the thread runs (starting it if need be).
bool EnsureThread(Writer& w) {
    if (w.running)
        return true;
    if (w.exiting)
        return false;
    try {
        w.thread = new std::thread(&Run, &w);
    } catch (const std::system_error&) {
        return false;
    }
    w.threadId = w.thread->get_id();
    w.running = true;
    return true;
}

bool OnWriterThread(const Writer& w) {
    return w.running && std::this_thread::get_id() == w.threadId;
}

void OnExit() {
    Writer& w = *Current();
    std::thread* thread = nullptr;
    {
        std::lock_guard lock(w.mutex);
        w.exiting = true;
        thread = w.thread;
        w.thread = nullptr;
    }
    w.wake.notify_one();
    if (thread) {
        thread->join(); // it drains the queue first
        delete thread;
    }
}

void BeforeFork() {
    Current()->mutex.lock();
}

void AfterForkInParent() {
    Current()->mutex.unlock();
}

void AfterForkInChild() {
    // The parent's queue is the parent's to write. The old state is left as it is (its mutex
    // is still held by this thread), reachable from the new one for the leak checker's sake.
    auto* fresh = new Writer;
    fresh->parent = Current();
    Current() = fresh;
}

} // namespace

void ReplaceInBackground(std::string path, std::vector<std::uint8_t> bytes, WriteDone done) {
    used.store(true, std::memory_order_release);
    Writer& w = *Current();
    std::string key = KeyOf(path);
    bool queued = false;
    {
        std::lock_guard lock(w.mutex);
        if (EnsureThread(w)) {
            if (!w.queue.empty() && w.queue.back().key == key) {
                Job& waiting = w.queue.back();
                waiting.bytes = std::move(bytes);
                waiting.done = std::move(done);
                ++waiting.requests;
                return; // the thread has been woken for it already
            }
            w.queue.push_back({std::move(path), std::move(key), std::move(bytes), std::move(done),
                               1, ++w.issued});
            queued = true;
        }
    }
    if (queued) {
        w.wake.notify_one();
        return;
    }
    Job job{std::move(path), std::move(key), std::move(bytes), std::move(done), 1, 0};
    Execute(job);
}

void FinishWrites() {
    if (!used.load(std::memory_order_acquire))
        return;
    Writer& w = *Current();
    std::unique_lock lock(w.mutex);
    if (OnWriterThread(w))
        return;
    const std::uint64_t target = w.issued;
    w.ended.wait(lock, [&] { return w.finished >= target; });
}

namespace detail {

void AwaitWritesTo(const std::string& path) {
    if (!used.load(std::memory_order_acquire))
        return;
    Writer& w = *Current();
    std::unique_lock lock(w.mutex);
    if (w.finished == w.issued || OnWriterThread(w))
        return;
    const std::string key = KeyOf(path);
    std::uint64_t target = 0;
    if (!w.inFlightKey.empty() && w.inFlightKey == key)
        target = w.inFlightTicket;
    for (const Job& job : w.queue)
        if (job.key == key)
            target = job.ticket;
    w.ended.wait(lock, [&] { return w.finished >= target; });
}

} // namespace detail
} // namespace dl::files
