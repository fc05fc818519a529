#include "services/EmbeddedCloudDatabase.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

#include "cloudstore/JsonText.h"
#include "cloudstore/JsonTreeStore.h"
#include "cloudstore/TreeLimits.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Runtime.h"

namespace dl {

namespace {

using cloudstore::Json;

// A game request's JSON text is a save record or a leaderboard entry: far below this.
constexpr std::size_t kMaxRequestJson = 1u << 20;

DbError Error(std::string code, std::string message) {
    return DbError{std::move(code), std::move(message)};
}

template <class Result> Result Ended(DbOutcome outcome, std::optional<DbError> error = {}) {
    Result r;
    r.outcome = outcome;
    r.error = std::move(error);
    return r;
}

enum class Access { Read, Write };

// What the access rule looks at: how many keys a path has and its first two.
struct PathHead {
    std::size_t depth = 0;
    std::string_view first, second;
};

// The path's head when every key is valid and the path not too deep; otherwise nothing, and
// `why` says what SplitPath says. No key is copied: a read asks this of every request.
std::optional<PathHead> HeadOf(std::string_view path, std::string& why) {
    PathHead head;
    bool ok = true;
    for (std::size_t start = 0; ok && !path.empty();) {
        const std::size_t slash = path.find('/', start);
        const std::string_view key = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        ok = cloudstore::IsValidKey(key) && head.depth < cloudstore::kMaxDepth;
        if (head.depth == 0)
            head.first = key;
        else if (head.depth == 1)
            head.second = key;
        ++head.depth;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    if (ok)
        return head;
    (void)cloudstore::SplitPath(path, &why); // the same refusal, in the store's words
    return std::nullopt;
}

// The access rule over a path's head; empty when allowed, else the error.
std::optional<DbError> CheckAccess(const PathHead& head, const std::optional<std::string>& user,
                                   Access access) {
    const auto denied = [] {
        return Error("permission-denied", "this user may not reach that path");
    };
    if (!user || user->empty())
        return Error("permission-denied", "no user is signed in");
    if (head.depth == 0)
        return denied();
    const bool own = head.depth >= 2 && head.second == *user;
    if (head.first == "saves")
        return own ? std::nullopt : std::optional(denied());
    if (head.first == "leaderboard") {
        if (access == Access::Read)
            return std::nullopt;
        return own ? std::nullopt : std::optional(denied());
    }
    return denied();
}

// A completion on its way through the main-thread queue: each pass through the queue is one
// frame (work posted while the queue runs waits for the next frame).
struct Hop {
    std::function<void()> complete;
    Runtime* runtime;
    int framesLeft;
    static void Step(const std::shared_ptr<Hop>& hop) {
        if (hop->framesLeft-- <= 0) {
            hop->complete();
            return;
        }
        hop->runtime->Post([hop] { Step(hop); });
    }
};

Json ToJson(const DbBound& bound) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                return nullptr;
            else
                return Json(v);
        },
        bound);
}

// One member's value, typed (read in place: the type is known, no conversion is asked for).
// Inlined into the member walk: it runs for every member of every child answered.
[[gnu::always_inline]] inline void FillField(const Json& v, DbField& f) {
    switch (v.type()) {
    case Json::value_t::null:
        f.kind = DbField::Kind::Null;
        break;
    case Json::value_t::boolean:
        f.kind = DbField::Kind::Boolean;
        f.boolean = v.get_ref<const Json::boolean_t&>();
        break;
    case Json::value_t::number_integer:
        f.kind = DbField::Kind::Integer;
        f.integer = v.get_ref<const Json::number_integer_t&>();
        break;
    case Json::value_t::number_unsigned: {
        const std::uint64_t u = v.get_ref<const Json::number_unsigned_t&>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            f.kind = DbField::Kind::Integer;
            f.integer = static_cast<std::int64_t>(u);
        } else {
            f.kind = DbField::Kind::Number;
            f.number = static_cast<double>(u);
        }
        break;
    }
    case Json::value_t::number_float:
        f.kind = DbField::Kind::Number;
        f.number = v.get_ref<const Json::number_float_t&>();
        break;
    case Json::value_t::string:
        f.kind = DbField::Kind::Text;
        f.text = v.get_ref<const std::string&>();
        break;
    default:
        f.kind = DbField::Kind::Composite;
        break;
    }
}

// The names of DbQuery::fields made ready, once per query, for comparing with every member
// of every child: a member's key is told from a name by its length and first eight bytes
// before any byte beyond them is looked at, without a call to memcmp for each pair. The
// children of one query nearly always hold the same members, so the name each member
// position matched last is tried first, and only a miss searches all names.
class FieldMatcher {
public:
    explicit FieldMatcher(const std::vector<std::string>& names) : count_(names.size()) {
        Name* ready = inline_.data();
        if (names.size() > inline_.size()) {
            spill_.resize(names.size());
            ready = spill_.data();
        }
        for (std::size_t j = 0; j < names.size(); ++j)
            ready[j] = Name::Of(names[j]);
        names_ = ready;
        // A name asked for twice is filled at every place it is asked for: no shortcut then.
        for (std::size_t i = 0; unique_ && i < count_; ++i)
            for (std::size_t j = i + 1; unique_ && j < count_; ++j)
                unique_ = names[i] != names[j];
        guess_.fill(kNone);
    }
    FieldMatcher(const FieldMatcher&) = delete;
    FieldMatcher& operator=(const FieldMatcher&) = delete;

    [[nodiscard]] std::size_t Count() const { return count_; }

    // Fills out[0 .. Count()) (default-made), member by member in the order named, with what
    // the object `map` holds of them.
    void Fill(const Json::object_t& map, DbField* out) {
        std::size_t position = 0;
        for (auto it = map.begin(); it != map.end(); ++it, ++position) {
            if (position < guess_.size()) {
                const std::uint8_t guess = guess_[position];
                if (guess != kNone && names_[guess].Is(it->first)) {
                    FillField(it->second, out[guess]);
                    continue;
                }
            }
            Search(it->first, it->second, position, out);
        }
    }

private:
    struct Name {
        const char* data;
        std::size_t size;
        std::uint64_t head; // the first eight bytes, zero-padded
        std::uint64_t tail; // for 8 < size <= 16: the last eight bytes

        static Name Of(const std::string& s) {
            Name n{s.data(), s.size(), Head(s), 0};
            if (s.size() > 8 && s.size() <= 16)
                n.tail = Load(s.data() + s.size() - 8);
            return n;
        }
        [[nodiscard]] bool Is(const std::string& key) const {
            if (key.size() != size || Head(key) != head)
                return false;
            if (size <= 8)
                return true;
            if (size <= 16) // the last eight bytes, overlapping the first eight
                return Load(key.data() + size - 8) == tail;
            return std::memcmp(key.data() + 8, data + 8, size - 8) == 0;
        }
    };
    static std::uint64_t Load(const char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // The first eight bytes of `s`, zero-padded.
    static std::uint64_t Head(const std::string& s) {
        if (s.size() >= 8)
            return Load(s.data());
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < s.size(); ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
        return v;
    }

    // A member the guess at its position missed: every name is tried, and the one found (if
    // any) is the next guess there.
    [[gnu::noinline]] void Search(const std::string& key, const Json& member, std::size_t position,
                                  DbField* out) {
        std::uint8_t found = kNone;
        for (std::size_t j = 0; j < count_; ++j) {
            if (names_[j].Is(key)) {
                FillField(member, out[j]);
                found = static_cast<std::uint8_t>(j);
            }
        }
        if (position < guess_.size() && unique_ && count_ <= kNone)
            guess_[position] = found;
    }

    static constexpr std::uint8_t kNone = 0xff; // no name (or none guessed yet)

    std::size_t count_;
    bool unique_ = true;
    std::array<Name, 8> inline_{}; // enough for what a game reads; more go to `spill_`
    std::vector<Name> spill_;
    const Name* names_ = nullptr;
    std::array<std::uint8_t, 16> guess_{}; // the name member i of the last child matched
};

// The matcher of the names last asked for on this thread, kept with the names (so that their
// address names them while it is kept): a screen asks for the same names query after query,
// and its guesses carry over from one query to the next.
FieldMatcher& MatcherFor(const DbFieldNames& names) {
    thread_local DbFieldNames kept;
    thread_local std::unique_ptr<FieldMatcher> matcher;
    if (!matcher || kept != names) {
        matcher = std::make_unique<FieldMatcher>(*names);
        kept = names;
    }
    return *matcher;
}

// A query's children as one object, members in key order as an object's text has them, made
// from the children's texts.
std::string SelectedObject(const std::vector<DbChild>& children) {
    std::vector<const DbChild*> byKey;
    std::size_t bytes = 2;
    for (const auto& c : children) {
        byKey.push_back(&c);
        bytes += c.key.size() + c.rawJson.size() + 4;
    }
    std::sort(byKey.begin(), byKey.end(),
              [](const DbChild* a, const DbChild* b) { return a->key < b->key; });
    std::string text;
    text.reserve(bytes);
    text.push_back('{');
    for (const DbChild* c : byKey) {
        if (text.size() > 1)
            text.push_back(',');
        cloudstore::AppendJsonString(c->key, text);
        text.push_back(':');
        text += c->rawJson;
    }
    text.push_back('}');
    return text;
}

} // namespace

std::string EmbeddedCloudDatabase::DefaultFolder() {
    return files::DataFolder() + "/cloud";
}

EmbeddedCloudDatabase::EmbeddedCloudDatabase(const std::string& folder) {
    std::optional<cloudstore::StoreError> error;
    store_ = cloudstore::JsonTreeStore::Open(folder, error);
    if (!store_)
        Log("Cloud database unavailable: " + (error ? error->message : std::string("unknown")));
    else if (const auto note = store_->RecoveryNote(); !note.empty())
        Log("Cloud database recovered: " + note);
    worker_ = std::thread([this] { WorkerLoop(); });
}

EmbeddedCloudDatabase::~EmbeddedCloudDatabase() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true; // requests already queued still run: they are writes a player expects
    }
    wake_.notify_all();
    worker_.join();
}

template <class Run> void EmbeddedCloudDatabase::Enqueue(Run&& run) {
    if (execution_ == Execution::CallingThread) {
        run();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(std::forward<Run>(run));
    }
    wake_.notify_one();
}

void EmbeddedCloudDatabase::WorkerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) {
            if (stop_)
                return;
            continue;
        }
        auto run = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        run();
        lock.lock();
        busy_ = false;
        if (queue_.empty())
            idle_.notify_all();
    }
}

void EmbeddedCloudDatabase::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

EmbeddedCloudDatabase::Script EmbeddedCloudDatabase::NextScript() {
    Script s;
    if (!scripted_.empty()) {
        s = std::move(scripted_.front());
        scripted_.pop_front();
    }
    s.delayFrames += delayFrames_;
    return s;
}

template <class Complete>
void EmbeddedCloudDatabase::Deliver(Complete&& complete, const Route& route) {
    if (route.delivery == Delivery::WorkerThread || route.runtime == nullptr) {
        complete();
        return;
    }
    auto hop = std::make_shared<Hop>(Hop{std::function<void()>(std::forward<Complete>(complete)),
                                         route.runtime, route.delayFrames});
    route.runtime->Post([hop] { Hop::Step(hop); });
}

Operation<DbResult> EmbeddedCloudDatabase::SetRaw(const std::string& path, std::string json) {
    Completer<DbResult> done;
    auto op = done.GetOperation();
    const Script script = NextScript();
    const auto finish =
        [done, route = Route{delivery_, Runtime::CurrentOrNull(), script.delayFrames}](DbResult r) {
            Deliver([done, r = std::move(r)]() mutable { done.Complete(std::move(r)); }, route);
        };

    std::string why;
    const auto head = HeadOf(path, why);
    std::optional<DbResult> early;
    if (!head) {
        early = Ended<DbResult>(DbOutcome::CompletedWithError, Error("invalid-path", why));
    } else if (auto denied = CheckAccess(*head, user_, Access::Write)) {
        early = Ended<DbResult>(DbOutcome::CompletedWithError, std::move(denied));
    } else if (script.fault == Fault::Fail) {
        early = Ended<DbResult>(DbOutcome::Failed, Error("unavailable", "injected failure"));
    } else if (script.fault == Fault::Error) {
        early = Ended<DbResult>(DbOutcome::CompletedWithError,
                                Error(script.errorCode, "injected error"));
    } else if (script.fault == Fault::Cancel) {
        early = Ended<DbResult>(DbOutcome::CompletedWithError,
                                Error("cancelled", "the request was cancelled"));
    } else if (!store_) {
        early = Ended<DbResult>(DbOutcome::Failed, Error("unavailable", "no cloud store"));
    }
    std::optional<Json> value;
    if (!early) {
        value = cloudstore::ParseBounded(json, cloudstore::kMaxDepth - head->depth, &why,
                                         kMaxRequestJson);
        if (!value)
            early = Ended<DbResult>(DbOutcome::CompletedWithError, Error("invalid-json", why));
    }
    if (early) {
        Enqueue([finish, r = std::move(*early)]() mutable { finish(std::move(r)); });
        return op;
    }
    Enqueue([this, finish, path, value = std::move(*value)]() mutable {
        std::optional<cloudstore::StoreError> error;
        if (store_->Set(path, std::move(value), error)) {
            finish(Ended<DbResult>(DbOutcome::Completed));
        } else {
            const std::string message = error ? error->message : "write refused";
            Log("Cloud database write failed: " + message);
            // A value the store refuses (a bad key inside it) is the caller's error; a log
            // that cannot be written is the service being down.
            const bool refused = message.find("value") != std::string::npos ||
                                 message.find("key") != std::string::npos;
            finish(refused ? Ended<DbResult>(DbOutcome::CompletedWithError,
                                             Error("invalid-json", message))
                           : Ended<DbResult>(DbOutcome::Failed, Error("unavailable", message)));
        }
    });
    return op;
}

// The cancellation is looked at when the answer is about to be handed over, so a read
// cancelled while it waits never delivers data.
struct EmbeddedCloudDatabase::ReadReply {
    Completer<DbReadResult> done;
    CancellationHandle cancel;
    Route route;

    void Send(DbReadResult&& r) {
        if (route.delivery == Delivery::WorkerThread || route.runtime == nullptr) {
            Complete(done, cancel, std::move(r)); // nothing copied on the way
            return;
        }
        Deliver([done = done, cancel = cancel,
                 r = std::move(r)]() mutable { Complete(done, cancel, std::move(r)); },
                route);
    }
    static void Complete(Completer<DbReadResult>& done, const CancellationHandle& cancel,
                         DbReadResult&& r) {
        if (cancel.IsCancelled())
            r = Ended<DbReadResult>(DbOutcome::CompletedWithError,
                                    Error("cancelled", "the read was cancelled"));
        done.Complete(std::move(r));
    }
};

Operation<DbReadResult> EmbeddedCloudDatabase::Get(const std::string& path, const DbQuery& query,
                                                   CancellationHandle cancel) {
    const Script script = NextScript();
    ReadReply reply{Completer<DbReadResult>{}, std::move(cancel),
                    Route{delivery_, Runtime::CurrentOrNull(), script.delayFrames}};
    auto op = reply.done.GetOperation();

    std::string why;
    const auto head = HeadOf(path, why);
    std::optional<DbReadResult> early;
    if (!head) {
        early = Ended<DbReadResult>(DbOutcome::CompletedWithError, Error("invalid-path", why));
    } else if (auto denied = CheckAccess(*head, user_, Access::Read)) {
        early = Ended<DbReadResult>(DbOutcome::CompletedWithError, std::move(denied));
    } else if (query.orderByChild.empty() && (query.startAt || query.endAt)) {
        early = Ended<DbReadResult>(DbOutcome::CompletedWithError,
                                    Error("invalid-query", "startAt and endAt need orderByChild"));
    } else if (script.fault == Fault::Fail) {
        early = Ended<DbReadResult>(DbOutcome::Failed, Error("unavailable", "injected failure"));
    } else if (script.fault == Fault::Error) {
        early = Ended<DbReadResult>(DbOutcome::CompletedWithError,
                                    Error(script.errorCode, "injected error"));
    } else if (script.fault == Fault::Cancel) {
        reply.cancel.Cancel();
        early = Ended<DbReadResult>(DbOutcome::Completed); // replaced by "cancelled" on delivery
    } else if (!store_) {
        early = Ended<DbReadResult>(DbOutcome::Failed, Error("unavailable", "no cloud store"));
    }
    if (early) {
        Enqueue([reply = std::move(reply), r = std::move(*early)]() mutable {
            reply.Send(std::move(r));
        });
        return op;
    }

    cloudstore::Query q;
    q.orderByChild = query.orderByChild;
    if (query.startAt)
        q.startAt = ToJson(*query.startAt);
    if (query.endAt)
        q.endAt = ToJson(*query.endAt);
    q.limitToLast = query.limitToLast;
    const bool plain = query.orderByChild.empty() && !query.limitToLast;
    const bool typed = query.fields && !query.fields->empty();
    if (execution_ == Execution::CallingThread) {
        static const DbFieldNames none;
        RunRead(path, q, plain, typed ? query.fields : none, reply); // no copy of the names
        return op;
    }
    Enqueue([this, reply = std::move(reply), path, q = std::move(q), plain,
             fields = typed ? query.fields : nullptr]() mutable {
        RunRead(path, q, plain, fields, reply);
    });
    return op;
}

void EmbeddedCloudDatabase::RunRead(const std::string& path, const cloudstore::Query& q, bool plain,
                                    const DbFieldNames& fields, ReadReply& reply) {
    DbReadResult r = Ended<DbReadResult>(DbOutcome::Completed);
    if (reply.cancel.IsCancelled()) { // no work for an answer nobody takes
        reply.Send(std::move(r));
        return;
    }
    std::optional<cloudstore::StoreError> error;
    auto& snapshot = r.snapshot;
    bool ok;
    if (fields != nullptr) {
        // The caller reads these members typed: no child is written out as text. The answer is
        // sized once, when the store has selected the children.
        snapshot.fieldsPerChild = fields->size();
        FieldMatcher& matcher = MatcherFor(fields);
        // Two references: the visitor fits inside the std::function, no allocation.
        ok = store_->VisitSelection(
            path, q,
            [&snapshot, &matcher](std::span<const cloudstore::JsonTreeStore::SelectedChild> rows) {
                const std::size_t n = matcher.Count();
                snapshot.children.resize(rows.size());
                snapshot.fields.resize(rows.size() * n);
                DbField* out = snapshot.fields.data();
                for (std::size_t i = 0; i < rows.size(); ++i, out += n) {
                    const Json& value = *rows[i].value;
                    DbChild& child = snapshot.children[i];
                    child.key = *rows[i].key;
                    if (value.is_object())
                        matcher.Fill(value.get_ref<const Json::object_t&>(), out);
                    else // no members to read: the value is its text
                        cloudstore::AppendJson(value, child.rawJson);
                }
            },
            &error);
    } else {
        std::string text; // written once per child, then copied at its final size
        snapshot.children.reserve(q.limitToLast ? std::min<std::size_t>(*q.limitToLast, 64) : 0);
        ok = store_->VisitChildren(
            path, q,
            [&snapshot, &text](std::string_view key, const Json& value) {
                text.clear();
                cloudstore::AppendJson(value, text);
                snapshot.children.push_back(DbChild{std::string(key), text});
            },
            &error);
    }
    if (!ok) {
        reply.Send(Ended<DbReadResult>(DbOutcome::CompletedWithError,
                                       Error("invalid-query", error ? error->message : "")));
        return;
    }
    if (fields == nullptr && plain)
        snapshot.rawJson = store_->Dump(path);
    else if (fields == nullptr && !snapshot.children.empty())
        snapshot.rawJson = SelectedObject(snapshot.children);
    reply.Send(std::move(r));
}

} // namespace dl
