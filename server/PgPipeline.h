#pragma once
// One PostgreSQL connection driven by an event loop in libpq's pipeline mode. The statements
// queued while the loop handles one round of events go out together, behind one sync point,
// and their answers come back in order to callbacks on the same loop: no thread waits for the
// database, and many requests share the system calls and wake-ups of one round trip.
//
// The statements behind one sync run in one implicit transaction, committed (durably, with
// synchronous_commit on) before any of their callbacks run. When one of them fails, the
// others are sent again in the next batch, ahead of the statements queued meanwhile, so one
// bad statement never takes its neighbours with it, nor lets a later write overtake them.
//
// A pipeline for reads may share one execution among identical statements: the same query
// with the same parameters, queued more than once for one batch (a popular page asked for by
// many clients at once), runs once and its result answers each of them. Every one of them was
// asked before the query ran and is answered after, so each sees a state of the database
// from while it waited.
//
// A pipeline for writes keeps one batch in flight: the writes that arrive while a commit is
// being flushed to disk wait for it, then go out together behind the next sync, so they share
// one commit (and one flush) instead of queueing one flush each behind it. A write that sets a
// row's whole value, queued right behind another such write of the same row that has not gone
// out yet, takes that one's place: one statement carries the last value, and answers both once
// it has committed (or fails both).
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <libpq-fe.h>

namespace dl::server {

class PgPipeline {
public:
    // The statement's result; null when it failed or the connection was lost. The result is
    // freed once the callback returns.
    using Done = std::function<void(const PGresult*)>;
    // Runs once on every new connection, before pipeline mode (preparing statements); false
    // when the connection is unusable.
    using Setup = std::function<bool(PGconn*)>;
    // A statement's parameter in text form; nothing for SQL NULL. The text ends at its first
    // NUL byte (libpq's text form): the caller refuses texts that hold one.
    using Param = std::optional<std::string>;

    // Whether identical statements of one batch run once (for statements that change nothing).
    enum class Sharing { None, Identical };

    // `maxInFlight`: how many batches may wait for their answers at once; the statements
    // queued meanwhile wait and go out together once one is answered.
    PgPipeline(boost::asio::io_context& io, std::string url, Setup setup,
               std::size_t maxInFlight = std::numeric_limits<std::size_t>::max(),
               Sharing sharing = Sharing::None);
    ~PgPipeline();
    PgPipeline(const PgPipeline&) = delete;
    PgPipeline& operator=(const PgPipeline&) = delete;

    // Queues the prepared `statement` with its text parameters. `done` runs later on the loop,
    // never inside this call. The statements of one batch go out sorted by `order` (those
    // with equal ones as they came): writes ordered by the row they lock take their locks in
    // one order in every transaction, so two of them never deadlock.
    //
    // `row` names the row the statement writes, and `setsRow` says it sets the row's whole
    // value (what it held before does not matter). Such a statement replaces the last one queued
    // for the same row when that one sets the row too and has not gone out yet: the two
    // applied back to back would leave what the later leaves alone.
    void Send(std::string statement, std::vector<Param> params, Done done, std::string order = {},
              std::string row = {}, bool setsRow = false);

    // Whether a connection is open now (tests watch it come back).
    [[nodiscard]] bool Connected() const { return conn_ != nullptr; }

private:
    struct Item {
        std::string statement;
        std::vector<Param> params;
        Done done;
        std::string order;
        std::string row;
        bool setsRow = false;
        int attempts = 0;
        std::vector<Done> alsoDone; // identical statements answered by this one's result
        void Answer(const PGresult* r) const {
            done(r);
            for (const Done& d : alsoDone)
                d(r);
        }
    };
    struct Batch {
        std::vector<Item> items;
        std::vector<PGresult*> results; // one a statement, null until it arrives
        std::size_t next = 0;           // the statement whose result comes next
        bool failed = false;            // one statement failed: the transaction rolled back
        std::chrono::steady_clock::time_point sentAt; // when tracing
    };

    bool Connect();
    void Disconnect();
    // Fails every statement sent, and those queued when `queuedToo`.
    void Fail(bool queuedToo);
    void ScheduleFlush();
    void Flush();
    void PushOutput();
    void WaitReadable();
    void OnReadable();
    void Drain();
    void Finish(Batch batch);
    void FailLater(std::vector<Item> items);
    // Folds each statement identical to an earlier one of `items` into that one.
    static void ShareIdentical(std::vector<Item>& items);

    boost::asio::io_context& io_;
    std::string url_;
    Setup setup_;
    std::size_t maxInFlight_;
    Sharing sharing_;
    PGconn* conn_ = nullptr;
    boost::asio::posix::stream_descriptor socket_;
    unsigned generation_ = 0; // a new one every connection: stale waits see it changed
    bool flushScheduled_ = false;
    bool reading_ = false;
    bool writing_ = false;
    std::vector<Item> queued_;
    std::deque<Batch> inFlight_; // oldest first
    std::chrono::steady_clock::time_point retryAfter_{};
};

} // namespace dl::server
