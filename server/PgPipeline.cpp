#include "server/PgPipeline.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include <boost/asio/post.hpp>

#include "server/StageTrace.h"

namespace dl::server {

namespace {

// A connection that could not be made is not tried again for this long: a database that is
// down costs each request a refusal, not a connection attempt.
constexpr auto kRetryPause = std::chrono::milliseconds(250);
// A statement whose batch failed because of a neighbour is sent again this many times.
constexpr int kMaxAttempts = 3;

// A failure that says nothing about the statement itself: running it again may well work.
bool Transient(const PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return state && (std::string_view(state) == "40P01" || std::string_view(state) == "40001");
}

} // namespace

PgPipeline::PgPipeline(boost::asio::io_context& io, std::string url, Setup setup,
                       std::size_t maxInFlight, Sharing sharing)
    : io_(io), url_(std::move(url)), setup_(std::move(setup)),
      maxInFlight_(maxInFlight < 1 ? 1 : maxInFlight), sharing_(sharing), socket_(io) {}

PgPipeline::~PgPipeline() {
    // The loop has stopped: the callbacks still waiting are dropped, never called.
    for (Batch& batch : inFlight_)
        for (PGresult* r : batch.results)
            PQclear(r);
    Disconnect();
}

void PgPipeline::Send(std::string statement, std::vector<Param> params, Done done,
                      std::string order, std::string row, bool setsRow) {
    if (!row.empty()) {
        // The row's last statement still waiting: when both set the row, this one carries the
        // value for both. Only the last one: a later write must never move ahead of another
        // statement of its row.
        const auto last = std::find_if(queued_.rbegin(), queued_.rend(),
                                       [&](const Item& item) { return item.row == row; });
        if (setsRow && last != queued_.rend() && last->setsRow) {
            last->statement = std::move(statement);
            last->params = std::move(params);
            last->alsoDone.push_back(std::move(done));
            return; // its flush is scheduled already
        }
    }
    queued_.push_back(Item{std::move(statement),
                           std::move(params),
                           std::move(done),
                           std::move(order),
                           std::move(row),
                           setsRow,
                           0,
                           {}});
    ScheduleFlush();
}

bool PgPipeline::Connect() {
    // The caller's own connect_timeout, if its URL has one, wins over this one.
    const char* keys[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {"3", url_.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 1);
    if (!c || PQstatus(c) != CONNECTION_OK || (setup_ && !setup_(c)) ||
        PQsetnonblocking(c, 1) != 0 || PQenterPipelineMode(c) != 1) {
        PQfinish(c);
        retryAfter_ = std::chrono::steady_clock::now() + kRetryPause;
        return false;
    }
    boost::system::error_code ec;
    socket_.assign(PQsocket(c), ec);
    if (ec) {
        PQfinish(c);
        retryAfter_ = std::chrono::steady_clock::now() + kRetryPause;
        return false;
    }
    conn_ = c;
    ++generation_;
    reading_ = writing_ = false;
    WaitReadable(); // also while idle, to notice the server going away
    return true;
}

void PgPipeline::Disconnect() {
    if (!conn_)
        return;
    ++generation_;
    // The socket is libpq's: let go of it without closing it, then let libpq close it.
    socket_.release();
    PQfinish(conn_);
    conn_ = nullptr;
    reading_ = writing_ = false;
}

void PgPipeline::Fail(bool queuedToo) {
    std::vector<Item> failed;
    for (Batch& batch : inFlight_) {
        for (PGresult* r : batch.results)
            PQclear(r);
        for (Item& item : batch.items)
            failed.push_back(std::move(item));
    }
    inFlight_.clear();
    if (queuedToo) {
        for (Item& item : queued_)
            failed.push_back(std::move(item));
        queued_.clear();
    }
    Disconnect();
    FailLater(std::move(failed));
}

void PgPipeline::FailLater(std::vector<Item> items) {
    if (items.empty())
        return;
    boost::asio::post(io_, [items = std::move(items)]() {
        for (const Item& item : items)
            item.Answer(nullptr);
    });
}

void PgPipeline::ShareIdentical(std::vector<Item>& items) {
    // The statement and its parameters as libpq sends them: each text up to its first NUL.
    const auto key = [](const Item& item) {
        std::string k = item.statement;
        for (const Param& p : item.params) {
            k += p ? '\x02' : '\x01';
            if (p)
                k += p->c_str();
            k += '\0';
        }
        return k;
    };
    std::unordered_map<std::string, std::size_t> first;
    std::vector<Item> kept;
    kept.reserve(items.size());
    for (Item& item : items) {
        const auto [it, fresh] = first.try_emplace(key(item), kept.size());
        if (fresh) {
            kept.push_back(std::move(item));
            continue;
        }
        Item& shared = kept[it->second];
        shared.alsoDone.push_back(std::move(item.done));
        for (Done& d : item.alsoDone)
            shared.alsoDone.push_back(std::move(d));
    }
    items = std::move(kept);
}

void PgPipeline::ScheduleFlush() {
    if (flushScheduled_)
        return;
    flushScheduled_ = true;
    // After the loop's other ready handlers: what they queue goes out in the same batch.
    boost::asio::post(io_, [this] { Flush(); });
}

void PgPipeline::Flush() {
    flushScheduled_ = false;
    if (queued_.empty() || inFlight_.size() >= maxInFlight_)
        return; // the batch answered next sends these
    if (!conn_ && (std::chrono::steady_clock::now() < retryAfter_ || !Connect())) {
        std::vector<Item> failed = std::move(queued_);
        queued_.clear();
        FailLater(std::move(failed));
        return;
    }
    Batch batch;
    batch.items = std::move(queued_);
    queued_.clear();
    if (std::any_of(batch.items.begin(), batch.items.end(),
                    [](const Item& item) { return !item.order.empty(); }))
        std::stable_sort(batch.items.begin(), batch.items.end(),
                         [](const Item& a, const Item& b) { return a.order < b.order; });
    if (sharing_ == Sharing::Identical && batch.items.size() > 1)
        ShareIdentical(batch.items);
    batch.results.assign(batch.items.size(), nullptr);
    inFlight_.push_back(std::move(batch));
    std::vector<const char*> values;
    for (const Item& item : inFlight_.back().items) {
        values.clear();
        for (const Param& p : item.params)
            values.push_back(p ? p->c_str() : nullptr);
        if (PQsendQueryPrepared(conn_, item.statement.c_str(), static_cast<int>(values.size()),
                                values.data(), nullptr, nullptr, 0) != 1)
            return Fail(false);
    }
    if (PQpipelineSync(conn_) != 1)
        return Fail(false);
    if (StageTrace::Enabled())
        inFlight_.back().sentAt = std::chrono::steady_clock::now();
    PushOutput();
}

void PgPipeline::PushOutput() {
    const int pending = PQflush(conn_);
    if (pending < 0)
        return Fail(false);
    if (pending == 0 || writing_)
        return;
    writing_ = true;
    socket_.async_wait(boost::asio::posix::stream_descriptor::wait_write,
                       [this, generation = generation_](boost::system::error_code ec) {
                           if (generation != generation_)
                               return;
                           writing_ = false;
                           if (!ec)
                               PushOutput();
                       });
}

void PgPipeline::WaitReadable() {
    if (reading_ || !conn_)
        return;
    reading_ = true;
    socket_.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                       [this, generation = generation_](boost::system::error_code ec) {
                           if (generation != generation_)
                               return;
                           reading_ = false;
                           if (!ec)
                               OnReadable();
                       });
}

void PgPipeline::OnReadable() {
    if (PQconsumeInput(conn_) != 1) {
        std::cerr << "driftlane-cloud: lost the PostgreSQL connection: " << PQerrorMessage(conn_);
        return Fail(false);
    }
    Drain();
    if (conn_) {
        WaitReadable();
        PushOutput(); // reading may have made room for what was still to send
    }
}

void PgPipeline::Drain() {
    while (conn_ && !inFlight_.empty() && PQisBusy(conn_) == 0) {
        PGresult* r = PQgetResult(conn_);
        Batch& batch = inFlight_.front();
        if (!r) {
            // The end of one statement's results; anything else is nothing to read yet.
            if (batch.next < batch.items.size() && batch.results[batch.next]) {
                ++batch.next;
                continue;
            }
            break;
        }
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            const bool wasFull = inFlight_.size() >= maxInFlight_;
            Batch done = std::move(batch);
            inFlight_.pop_front();
            // What waited for room goes out now, so the server works on it while this batch's
            // callbacks run; after them when the batch failed, so that the statements it sends
            // again go first.
            const bool failed = done.failed;
            if (failed)
                Finish(std::move(done));
            if (wasFull && !queued_.empty())
                Flush();
            if (!failed)
                Finish(std::move(done));
            continue;
        }
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            batch.failed = true;
        if (batch.next >= batch.items.size()) {
            // An error after the last statement: the commit itself failed.
            for (PGresult*& earlier : batch.results) {
                PQclear(earlier);
                earlier = nullptr;
            }
            batch.next = batch.items.size() + 1;
            PQclear(r);
            continue;
        }
        PQclear(batch.results[batch.next]);
        batch.results[batch.next] = r;
    }
}

void PgPipeline::Finish(Batch batch) {
    const bool commitFailed = batch.next > batch.items.size();
    StageTrace::BatchSentAt() = batch.sentAt;
    std::vector<Item> again;
    for (std::size_t i = 0; i < batch.items.size(); ++i) {
        Item& item = batch.items[i];
        PGresult* r = batch.results[i];
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (!batch.failed) {
            item.Answer(r);
        } else if (commitFailed || (status == PGRES_FATAL_ERROR && !Transient(r)) ||
                   ++item.attempts >= kMaxAttempts) {
            if (r && status == PGRES_FATAL_ERROR)
                std::cerr << "driftlane-cloud: PostgreSQL refused " << item.statement << ": "
                          << PQresultErrorMessage(r);
            item.Answer(nullptr);
        } else {
            // Rolled back with the batch through no fault of its own (or chosen to end a
            // deadlock with another transaction): once more.
            again.push_back(std::move(item));
        }
        PQclear(r);
    }
    if (again.empty())
        return;
    // Ahead of what was sent after them: a later write of the same row must not be made
    // before the earlier one it replaces.
    queued_.insert(queued_.begin(), std::make_move_iterator(again.begin()),
                   std::make_move_iterator(again.end()));
    ScheduleFlush();
}

} // namespace dl::server
