#pragma once
// A cloud database that answers from a script: each request is recorded (path, query, what was
// written) and takes the next scripted answer, delivered through the runtime's queue after the
// answer's number of frames. Query answers are given as the children already in query order.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/CloudDatabase.h"
#include "platform/Runtime.h"

namespace dl::test {

class FakeCloudDatabase : public CloudDatabase {
public:
    struct Request {
        std::string path;
        DbQuery query;
        std::optional<std::string> written; // a write's JSON; absent for a read
    };
    struct Answer {
        DbReadResult result;
        int frames = 1;
    };

    FakeCloudDatabase() { CloudDatabase::SetCurrent(this); }
    ~FakeCloudDatabase() override {
        if (CloudDatabase::Current() == this)
            CloudDatabase::SetCurrent(nullptr);
    }

    // The next request's answer: a list of children in query order.
    void AnswerChildren(std::vector<DbChild> children, int frames = 1) {
        Answer a;
        a.result.outcome = DbOutcome::Completed;
        a.result.snapshot.children = std::move(children);
        a.frames = frames;
        answers.push_back(std::move(a));
    }
    // The next request's answer: a node's value (absent: the node does not exist).
    void AnswerValue(std::optional<std::string> rawJson, int frames = 1) {
        Answer a;
        a.result.outcome = DbOutcome::Completed;
        a.result.snapshot.rawJson = std::move(rawJson);
        a.frames = frames;
        answers.push_back(std::move(a));
    }
    void AnswerFailure(DbOutcome outcome, std::string code, int frames = 1) {
        Answer a;
        a.result.outcome = outcome;
        a.result.error = DbError{std::move(code), "scripted"};
        a.frames = frames;
        answers.push_back(std::move(a));
    }

    Operation<DbResult> SetRaw(const std::string& path, std::string json) override {
        requests.push_back({path, {}, std::move(json)});
        Completer<DbResult> done;
        Answer a = Next();
        DbResult r = a.result;
        Deliver(a.frames, [done, r]() mutable { done.Complete(r); });
        return done.GetOperation();
    }
    Operation<DbReadResult> Get(const std::string& path, const DbQuery& query,
                                CancellationHandle) override {
        requests.push_back({path, query, std::nullopt});
        Completer<DbReadResult> done;
        Answer a = Next();
        Deliver(a.frames, [done, r = std::move(a.result)]() mutable { done.Complete(r); });
        return done.GetOperation();
    }

    std::vector<Request> requests;
    std::deque<Answer> answers;

private:
    // Unscripted requests succeed with nothing in them.
    Answer Next() {
        if (answers.empty()) {
            Answer a;
            a.result.outcome = DbOutcome::Completed;
            return a;
        }
        Answer a = std::move(answers.front());
        answers.pop_front();
        return a;
    }
    static void Deliver(int frames, std::function<void()> work) {
        if (frames <= 0) {
            work();
            return;
        }
        Runtime::Current().Post(
            [frames, work = std::move(work)]() mutable { Deliver(frames - 1, std::move(work)); });
    }
};

// One stored leaderboard entry as the database hands it out.
inline DbChild Entry(std::string key, std::int64_t highscore, std::int64_t performance = 0) {
    return {key, "{\"highscore\":" + std::to_string(highscore) +
                     ",\"performance\":" + std::to_string(performance) + ",\"nickname\":\"N" + key +
                     "\",\"platform\":\"Android\"}"};
}

// Entries keyed "e<value>" with highscores first..last, ascending (a query's order).
inline std::vector<DbChild> Ascending(std::int64_t first, std::int64_t last) {
    std::vector<DbChild> out;
    for (std::int64_t v = first; v <= last; ++v)
        out.push_back(Entry("e" + std::to_string(v), v, 1000 - v));
    return out;
}

} // namespace dl::test
