#include "social/Leaderboard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "account/CloudSaveSignIn.h"
#include "platform/CloudDatabase.h"
#include "platform/Log.h"
#include "progression/Variables.h"
#include "social/LeaderboardData.h"
#include "social/WhenDone.h"

namespace dl {
namespace {

using detail::WhenDone;

constexpr const char* kNode = "leaderboard";

// A user id is used as one path segment: one that could name another node is refused.
bool IsUsableKey(const std::string& key) {
    if (key.empty())
        return false;
    return std::none_of(key.begin(), key.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7f || ch == '/' || ch == '.' || ch == '#' || ch == '$' ||
               ch == '[' || ch == ']';
    });
}

std::string UserId() {
    return CloudSaveSignIn::userID.value_or("");
}

template <class R> Operation<R> Refused(std::string message) {
    R r;
    r.outcome = DbOutcome::Failed;
    r.error = DbError{"unavailable", std::move(message)};
    return CompletedOperation(std::move(r));
}

// The board, or nothing when no database is there.
std::optional<DatabaseReference> Board() {
    CloudDatabase* db = CloudDatabase::Current();
    if (!db)
        return std::nullopt;
    return db->RootReference().Child(kNode);
}

// The board ordered by a ranking key and naming the members an entry is read from: what every
// list query starts with. Made once per database and key, as each step of building a reference
// copies the whole of it. Only a reference to the database that is current is handed out.
struct RankedBoards {
    CloudDatabase* db = nullptr;
    std::optional<DatabaseReference> byKey[2]; // highscore, performance
    // The top list's query as last asked, per key: the screen asks the same one again and again.
    std::optional<DatabaseReference> top[2];
};
RankedBoards rankedBoards;

// The ranked board of the current database (nullptr when there is none), valid until the
// current database changes.
const DatabaseReference* Ranked(bool performance) {
    CloudDatabase* db = CloudDatabase::Current();
    if (!db)
        return nullptr;
    if (rankedBoards.db != db)
        rankedBoards = RankedBoards{db, {}, {}};
    auto& ranked = rankedBoards.byKey[performance ? 1 : 0];
    if (!ranked)
        ranked = db->RootReference()
                     .Child(kNode)
                     .OrderByChild(performance ? "performance" : "highscore") // the ranking key
                     .ReadFields(LeaderboardData::FieldNames());
    return &*ranked;
}

std::string ErrorText(const DbResult& r) {
    if (r.error)
        return r.error->code + ": " + r.error->message;
    return r.outcome == DbOutcome::Failed ? "the request did not complete" : "no answer";
}

// Why a request could not even be made, or nothing when it can.
std::optional<std::string> CannotAsk(bool needsUser) {
    if (!CloudDatabase::Current())
        return "no cloud database";
    if (needsUser && !IsUsableKey(UserId()))
        return CloudSaveSignIn::userID ? "the user id cannot name an entry" : "nobody is signed in";
    return std::nullopt;
}

Operation<DbReadResult> Read(const DatabaseReference* query, bool needsUser) {
    if (auto why = CannotAsk(needsUser))
        return Refused<DbReadResult>(*why);
    return query->GetValueAsync();
}
Operation<DbReadResult> Read(const std::optional<DatabaseReference>& query, bool needsUser) {
    return Read(query ? &*query : nullptr, needsUser);
}

// The ranked board's top `count` entries (nullptr when there is no database), valid until the
// current database changes or another count is asked.
const DatabaseReference* Top(bool performance, std::size_t count) {
    const DatabaseReference* ranked = Ranked(performance);
    if (ranked == nullptr)
        return nullptr;
    auto& top = rankedBoards.top[performance ? 1 : 0];
    if (!top || top->Query().limitToLast != count)
        top = ranked->LimitToLast(count);
    return &*top;
}

std::int64_t OwnValue(bool performance) {
    return performance ? Variables::Globals::performance : Variables::Globals::highscore;
}

// The five columns a download builds before it publishes them.
struct Rows {
    std::vector<std::int64_t> highscores;
    std::vector<std::int64_t> performances;
    std::vector<std::string> nicknames;
    std::vector<std::string> platforms;
    std::vector<std::string> userIds;

    // Appends child i of a list result; false (and why) when it is not a readable entry. The
    // members come typed when the database could hand them over so, else as the child's text
    // (as does a child that is no object, which the text reader then refuses).
    bool Read(const DataSnapshot& result, std::size_t i, std::string& error) {
        const DbChild& child = result.children[i];
        if (const DbField* fields = result.FieldsOf(i); fields && child.rawJson.empty()) {
            const auto entry = LeaderboardData::ViewFields(fields, true, &error);
            if (!entry)
                return Refuse(child, error);
            highscores.push_back(entry->highscore);
            performances.push_back(entry->performance);
            nicknames.emplace_back(entry->nickname);
            platforms.emplace_back(entry->platform);
            userIds.push_back(child.key);
            return true;
        }
        auto entry = LeaderboardData::FromJson(child.rawJson, true, &error);
        if (!entry)
            return Refuse(child, error);
        Append(entry->highscore, entry->performance, std::move(entry->nickname),
               std::move(entry->platform), child.key);
        return true;
    }
    static bool Refuse(const DbChild& child, std::string& error) {
        error = "entry " + child.key + ": " + error;
        return false;
    }
    void Append(std::int64_t highscore, std::int64_t performance, std::string nickname,
                std::string platformTag, std::string userId) {
        highscores.push_back(highscore);
        performances.push_back(performance);
        nicknames.push_back(std::move(nickname));
        platforms.push_back(std::move(platformTag));
        userIds.push_back(std::move(userId));
    }
    // Room for n rows; a list asked for more than a screen holds grows as it fills.
    void Reserve(std::size_t n) {
        n = std::min<std::size_t>(n, 64);
        highscores.reserve(n);
        performances.reserve(n);
        nicknames.reserve(n);
        platforms.reserve(n);
        userIds.reserve(n);
    }
    void Reverse() {
        std::reverse(highscores.begin(), highscores.end());
        std::reverse(performances.begin(), performances.end());
        std::reverse(nicknames.begin(), nicknames.end());
        std::reverse(platforms.begin(), platforms.end());
        std::reverse(userIds.begin(), userIds.end());
    }
    // All five at once, so no reader sees columns of different downloads. The lists replaced
    // are kept for the next download's columns.
    void Publish() {
        std::swap(Leaderboard::highscoreTopList, highscores);
        std::swap(Leaderboard::performanceTopList, performances);
        std::swap(Leaderboard::nicknameTopList, nicknames);
        std::swap(Leaderboard::platformTopList, platforms);
        std::swap(Leaderboard::userIDList, userIds);
        Spare() = std::move(*this);
    }
    // Empty columns with room for n rows, in the storage of lists published before when there
    // is some: once the lists have their size, a download allocates nothing for its columns.
    static Rows Fresh(std::size_t n) {
        Rows rows = std::move(Spare());
        rows.highscores.clear();
        rows.performances.clear();
        rows.nicknames.clear();
        rows.platforms.clear();
        rows.userIds.clear();
        rows.Reserve(n);
        return rows;
    }

private:
    // Per thread, as downloads publish on the thread that finishes them.
    static Rows& Spare() {
        thread_local Rows spare;
        return spare;
    }
};

// What the near list carries from one query to the next.
struct NearDownload {
    int count = 0;
    bool performance = false;
    std::int64_t own = 0;
    std::string userId;
    // The two reads, held rather than copied: their answers are merged once both are in.
    Operation<DbReadResult> upperRead;
    Operation<DbReadResult> lowerRead;
    bool upperReceived = false;
    bool lowerReceived = false;
    Rows rows;
    Completer<> done;
};

// The near list's merge of the two halves around the player. False (and why) at the first
// entry that cannot be read; the rows read up to there stay.
bool MergeNear(NearDownload& d, std::string& error) {
    // One row is the player's; of the others, the odd one goes above.
    const float half = static_cast<float>(d.count) * 0.5f;
    const int lo = static_cast<int>(std::floor(half));
    const int hi = static_cast<int>(std::ceil(half));
    const int belowQuota = lo == hi ? lo - 1 : lo;
    const int aboveBase = hi > lo ? hi - 1 : hi;
    const DataSnapshot& upper = d.upperRead.Result().snapshot;
    const DataSnapshot& lower = d.lowerRead.Result().snapshot;
    const bool ownBelow = std::any_of(lower.children.begin(), lower.children.end(),
                                      [&](const DbChild& c) { return c.key == d.userId; });
    // Rows the lower half cannot fill go to the upper half. The player's own stored entry
    // fills none (it is skipped below), so it is not counted as one of the lower rows.
    const int lowerRows = static_cast<int>(lower.children.size()) - (ownBelow ? 1 : 0);
    const int aboveQuota = aboveBase + std::max(0, belowQuota - lowerRows);

    // Upwards from the player's value: the lowest entries at or above it first. The stop test
    // follows the read, so one entry is taken whenever there is one.
    int takenAbove = 0;
    for (std::size_t i = 0; i < upper.children.size(); ++i) {
        if (upper.children[i].key == d.userId)
            continue;
        if (!d.rows.Read(upper, i, error))
            return false;
        if (++takenAbove >= aboveQuota)
            break;
    }
    d.rows.Reverse();
    // The player's row always carries the local values, whatever the stored entry holds.
    d.rows.Append(Variables::Globals::highscore, Variables::Globals::performance,
                  CloudSaveSignIn::displayName.value_or(""), Leaderboard::platform, d.userId);

    const int belowLimit = belowQuota + (aboveQuota - takenAbove);
    int takenBelow = 0;
    for (std::size_t i = lower.children.size(); i-- > 0;) {
        if (lower.children[i].key == d.userId)
            continue;
        if (!d.rows.Read(lower, i, error))
            return false;
        if (++takenBelow >= belowLimit)
            break;
    }
    return true;
}

void FinishNear(NearDownload& d) {
    if (d.upperReceived && d.lowerReceived) {
        d.rows.Publish();
        Leaderboard::lastLoadOK = true;
    } else {
        Leaderboard::lastLoadOK = false;
    }
    d.done.Complete();
}

void FailNear(NearDownload& d, const std::string& why) {
    Log("There has been error");
    Log("Leaderboard: " + why);
    FinishNear(d);
}

} // namespace

Operation<> Leaderboard::UploadScore() {
    Completer<> done;
    const LeaderboardData entry(Variables::Globals::highscore, Variables::Globals::performance,
                                CloudSaveSignIn::displayName.value_or(""), platform);
    Operation<DbResult> write;
    if (auto why = CannotAsk(true))
        write = Refused<DbResult>(*why);
    else
        write = Board()->Child(UserId()).SetRawJsonValueAsync(entry.ToJson());
    WhenDone(write, [done](const DbResult& r) mutable {
        // Nothing to say the write happened unless the database said so.
        if (r.Ok()) {
            Log("FirebaseStorageService - Upload Leaderboard Data - DONE");
        } else {
            Log("FirebaseStorageService - Upload Leaderboard Data - FAILED!");
            Log(ErrorText(r));
        }
        done.Complete();
    });
    return done.GetOperation();
}

Operation<> Leaderboard::DownloadLocalUser() {
    Completer<> done;
    Log("download leaderboard start");
    std::optional<DatabaseReference> entry;
    if (auto board = Board(); board && IsUsableKey(UserId()))
        entry = board->Child(UserId());
    WhenDone(Read(entry, true), [done](const DbReadResult& r) mutable {
        Log("continue with");
        std::string error;
        std::optional<LeaderboardData> stored;
        if (!r.Ok())
            error = ErrorText(r);
        else
            // No entry yet reads as an empty record: zeros and no texts.
            stored = LeaderboardData::FromJson(r.snapshot.rawJson.value_or("{}"), false, &error);
        if (stored) {
            highscoreLocalFromCloud = stored->highscore;
            performanceLocalFromCloud = stored->performance;
            nicknameLocalFromCloud = std::move(stored->nickname);
            platformLocalFromCloud = std::move(stored->platform);
            Log("completed");
            Log("end");
        } else {
            Log("There has been error - cancled");
            Log("Leaderboard: " + error);
        }
        lastLoadOK = stored.has_value();
        done.Complete();
    });
    return done.GetOperation();
}

namespace {

// Reads a top-list answer into the published lists (DownloadTopLeaderboard's completion).
void FinishTop(const DbReadResult& r) {
    Log("continue with");
    const auto& children = r.snapshot.children;
    Rows rows = Rows::Fresh(children.size());
    std::string error;
    bool ok = r.Ok();
    if (!ok)
        error = ErrorText(r);
    // The query keeps the highest entries in ascending order: highest first for the list.
    for (std::size_t i = children.size(); ok && i-- > 0;)
        ok = rows.Read(r.snapshot, i, error);
    if (ok) {
        Log("completed");
        Log("end");
        rows.Publish();
    } else {
        Log("There has been error - cancled");
        Log("Leaderboard: " + error);
    }
    Leaderboard::lastLoadOK = ok;
}

// One completed operation shared by every download that finished inside its call.
Operation<> AlreadyDone() {
    static const Operation<> done = CompletedOperation();
    return done;
}

} // namespace

Operation<> Leaderboard::DownloadTopLeaderboard(int topCount, bool performance) {
    Log("download leaderboard start");
    auto read = Read(Top(performance, static_cast<std::size_t>(std::max(topCount, 0))), false);
    if (read.IsDone()) {
        FinishTop(read.Result());
        return AlreadyDone();
    }
    Completer<> done;
    WhenDone(std::move(read), [done](const DbReadResult& r) mutable {
        FinishTop(r);
        done.Complete();
    });
    return done.GetOperation();
}

Operation<> Leaderboard::DownloadNearLeaderboard(int count, bool performance) {
    auto d = std::make_shared<NearDownload>();
    d->count = count;
    d->performance = performance;
    d->own = OwnValue(performance);
    d->userId = UserId();
    d->rows = Rows::Fresh(static_cast<std::size_t>(std::max(count, 0)) + 1);
    Operation<> result = d->done.GetOperation();
    Log("download leaderboard start");

    const auto limit = static_cast<std::size_t>(std::max(count, 0));
    std::optional<DatabaseReference> upper;
    if (const auto* ranked = Ranked(performance))
        upper = ranked->StartAt(static_cast<double>(d->own)).LimitToLast(limit);
    d->upperRead = Read(upper, false);
    WhenDone(d->upperRead, [d, limit](const DbReadResult& r) {
        Log("greater than or equal to ");
        if (!r.Ok())
            return FailNear(*d, ErrorText(r));
        d->upperReceived = true;

        // Strictly below the player: an entry equal to the player's value is listed above.
        const std::int64_t below =
            d->own > std::numeric_limits<std::int64_t>::min() ? d->own - 1 : d->own;
        std::optional<DatabaseReference> lower;
        if (const auto* ranked = Ranked(d->performance))
            lower = ranked->EndAt(static_cast<double>(below)).LimitToLast(limit);
        d->lowerRead = Read(lower, false);
        WhenDone(d->lowerRead, [d](const DbReadResult& r2) {
            Log("less than or equal to ");
            if (!r2.Ok())
                return FailNear(*d, ErrorText(r2));
            d->lowerReceived = true;
            std::string error;
            if (!MergeNear(*d, error))
                return FailNear(*d, error);
            Log("end");
            FinishNear(*d);
        });
    });
    return result;
}

void Leaderboard::Reset() {
    rankedBoards = {};
    highscoreTopList.clear();
    performanceTopList.clear();
    nicknameTopList.clear();
    platformTopList.clear();
    userIDList.clear();
    highscoreLocalFromCloud = 0;
    performanceLocalFromCloud = 0;
    nicknameLocalFromCloud.clear();
    platformLocalFromCloud.clear();
    lastLoadOK = false;
    platform = "Android";
}

} // namespace dl
