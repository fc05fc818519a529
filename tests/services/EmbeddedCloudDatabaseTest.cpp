// The embedded cloud database: the access rule, what a read answers, the injected faults,
// cancellation, both ways of delivering a completion, and a folder shared by two data folders.
#include "services/EmbeddedCloudDatabase.h"

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/Runtime.h"
#include "support/TempDir.h"

namespace dl {
namespace {

using Fault = EmbeddedCloudDatabase::Fault;

// An empty string stands for no error, so the tables can list allowed and refused requests in a
// single column.
std::string Code(const DbResult& r) {
    return r.error ? r.error->code : "";
}

// Builds the deep paths of the access table: "leaderboard" followed by 31 times "/k" is 32 keys.
std::string Repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

class CloudDbTest : public ::testing::Test {
protected:
    // Tests start as u1; anything that belongs to another player has to switch the user first.
    void SetUp() override { db.SetSignedInUser("u1"); }

    // Runs frames until the operation is done (the worker answers in its own time).
    template <class T> const T& Await(const Operation<T>& op) {
        // Waiting comes first: once the worker is idle the answer has been posted, and what
        // remains is to run frames until the main thread delivers it. The 100 frames are an upper
        // bound, so a lost completion fails the test rather than hanging it.
        db.WaitIdle();
        for (int frame = 0; frame < 100 && !op.IsDone(); ++frame)
            runtime.Step(0.016f);
        EXPECT_TRUE(op.IsDone());
        // Returns a reference. Callers that pass a temporary operation copy the result within the
        // same expression.
        return op.Result();
    }
    DbResult Write(const std::string& path, const std::string& json) {
        return Await(db.SetRaw(path, json));
    }
    DbReadResult Read(const std::string& path, const DbQuery& q = {}) {
        return Await(db.Get(path, q, {}));
    }

    LogCapture log;
    Runtime runtime;
    test::TempDir dir;
    // Declared last and so destroyed first, while the runtime that delivers its completions and
    // the folder it keeps its data in still exist.
    EmbeddedCloudDatabase db{dir.Path() + "/cloud"};
};

TEST_F(CloudDbTest, AccessRule) {
    ASSERT_TRUE(db.IsOpen());
    // Another player's data to read or overwrite.
    db.SetSignedInUser("u2");
    // Written as u2, because the rule under test lets nobody else put these values there.
    ASSERT_TRUE(Write("saves/u2", R"({"saveID":"theirs"})").Ok());
    ASSERT_TRUE(Write("leaderboard/u2", R"({"highscore":5})").Ok());
    struct Row {
        std::optional<std::string> user;
        bool write;
        std::string path;
        std::string code; // empty: allowed
    };
    // The rows run in order on one database. A malformed path is reported as invalid-path even
    // where access would be refused too, as for the path that climbs from u1 to u2. A read of
    // something absent is still allowed: the path of 32 keys holds nothing and gives no error.
    const Row rows[] = {
        {"u1", true, "saves/u1", ""},
        {"u1", true, "saves/u1/saveID", ""},
        {"u1", true, "leaderboard/u1", ""},
        {"u1", true, "saves/u2", "permission-denied"},
        {"u1", true, "leaderboard/u2", "permission-denied"},
        {"u1", true, "leaderboard", "permission-denied"},
        {"u1", true, "saves", "permission-denied"},
        {"u1", true, "", "permission-denied"},
        {"u1", true, "other/u1", "permission-denied"},
        {"u1", true, "saves/u1/../u2", "invalid-path"},
        {"u1", true, "saves//u1", "invalid-path"},
        {"u1", true, "/saves/u1", "invalid-path"},
        {"u1", false, "leaderboard/", "invalid-path"},
        {"u1", false, "leaderboard/u$", "invalid-path"},
        // 32 keys is as deep as a path goes.
        {"u1", false, "leaderboard" + Repeat("/k", 31), ""},
        {"u1", false, "leaderboard" + Repeat("/k", 32), "invalid-path"},
        {"u1", false, "saves/u1", ""},
        {"u1", false, "leaderboard", ""},
        {"u1", false, "leaderboard/u2", ""},
        {"u1", false, "saves/u2", "permission-denied"},
        {"u1", false, "saves/u2/saveID", "permission-denied"},
        {"u1", false, "saves", "permission-denied"},
        {"u1", false, "", "permission-denied"},
        {std::nullopt, true, "saves/u1", "permission-denied"},
        {std::nullopt, false, "leaderboard", "permission-denied"},
        {"", true, "saves/u1", "permission-denied"}, // an empty id is nobody's
        {"", false, "leaderboard", "permission-denied"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE((row.write ? "write " : "read ") + row.path);
        db.SetSignedInUser(row.user);
        if (row.write) {
            // All rows write the same object, whatever the path, since only the access decision
            // matters here.
            const auto r = Write(row.path, R"({"highscore":1})");
            EXPECT_EQ(Code(r), row.code);
            EXPECT_EQ(r.outcome,
                      row.code.empty() ? DbOutcome::Completed : DbOutcome::CompletedWithError);
        } else {
            const auto r = Read(row.path);
            EXPECT_EQ(Code(r), row.code);
            // A refusal must not carry the data along with the error.
            if (!row.code.empty()) {
                EXPECT_FALSE(r.snapshot.rawJson);
            }
        }
    }
    // Back to the owner: the refused writes carried a highscore of 1, so these values show that
    // none of them took effect.
    db.SetSignedInUser("u2");
    EXPECT_EQ(Read("saves/u2").snapshot.rawJson, R"({"saveID":"theirs"})");
    EXPECT_EQ(Read("leaderboard/u2").snapshot.rawJson, R"({"highscore":5})");
}

TEST_F(CloudDbTest, ReadsAnswerRawJsonAndOrderedChildren) {
    // The current database is a global pointer to a member of this fixture. It is reset at the end
    // of the test so that it does not outlast the object.
    CloudDatabase::SetCurrent(&db);
    const auto root = CloudDatabase::Current()->RootReference();
    EXPECT_TRUE(Await(root.Child("saves").Child("u1").SetRawJsonValueAsync(
                          R"({"saveID":"a","shipList":[true,false],"coins":3})"))
                    .Ok());
    // Writing to a child replaces that member alone; coins and shipList stay. Unlike the raw call,
    // this one takes a plain string and encodes it, so the quote comes back escaped.
    EXPECT_TRUE(Await(root.Child("saves").Child("u1").Child("saveID").SetValueAsync("b\"c")).Ok());
    const auto save = Await(root.Child("saves").Child("u1").GetValueAsync());
    ASSERT_TRUE(save.Ok());
    // The members come back sorted by key, not in the order they were written.
    EXPECT_EQ(save.snapshot.rawJson, R"({"coins":3,"saveID":"b\"c","shipList":[true,false]})");
    ASSERT_EQ(save.snapshot.children.size(), 3u);
    EXPECT_EQ(save.snapshot.children[2].rawJson, "[true,false]");

    // Reading a path that holds nothing succeeds without text, which callers can tell from a
    // refusal by the missing error.
    const auto none = Await(root.Child("saves").Child("u1").Child("missing").GetValueAsync());
    EXPECT_TRUE(none.Ok());
    EXPECT_FALSE(none.snapshot.rawJson);

    for (const auto& [uid, score] :
         std::vector<std::pair<std::string, int>>{{"u1", 30}, {"u2", 10}, {"u3", 20}, {"u4", 40}}) {
        // Each player may write only their own entry, so the user changes with every score.
        db.SetSignedInUser(uid);
        ASSERT_TRUE(
            Write("leaderboard/" + uid, R"({"highscore":)" + std::to_string(score) + "}").Ok());
    }
    // Of the scores 10, 20, 30 and 40 the bounds keep 20 and 30. The upper bound is inclusive, and
    // the limit of 5 is not reached.
    const auto near = Await(root.Child("leaderboard")
                                .OrderByChild("highscore")
                                .StartAt(15.0)
                                .EndAt(30.0)
                                .LimitToLast(5)
                                .GetValueAsync());
    ASSERT_TRUE(near.Ok());
    ASSERT_EQ(near.snapshot.children.size(), 2u);
    EXPECT_EQ(near.snapshot.children[0].key, "u3");
    EXPECT_EQ(near.snapshot.children[1].key, "u1");
    EXPECT_EQ(near.snapshot.children[1].rawJson, R"({"highscore":30})");
    // Two orders in one answer: the children follow the score, u3 before u1, while the text is
    // sorted by key, u1 before u3.
    EXPECT_EQ(near.snapshot.rawJson, R"({"u1":{"highscore":30},"u3":{"highscore":20}})");
    const auto empty =
        Await(root.Child("leaderboard").OrderByChild("highscore").StartAt(99.0).GetValueAsync());
    // A query that matches nothing is a success with no children and no text.
    EXPECT_TRUE(empty.Ok());
    EXPECT_TRUE(empty.snapshot.children.empty());
    EXPECT_FALSE(empty.snapshot.rawJson);
    CloudDatabase::SetCurrent(nullptr);
}

TEST_F(CloudDbTest, NamedMembersComeTypedWithoutTheirText) {
    using Kind = DbField::Kind;
    // Entry a has a member of each kind along with one that is not asked for. Entries b and c lie
    // on either side of the largest 64-bit integer, and d is a bare number without members.
    const std::pair<const char*, const char*> entries[] = {
        {"a", R"({"n":-5,"t":"x\"y","b":true,"o":{"k":1},"extra":1})"},
        {"b", R"({"n":9223372036854775807,"t":7.5,"b":[1]})"},
        {"c", R"({"n":9223372036854775808,"t":null})"}, // the null member is not stored
        {"d", R"(12.0)"},
    };
    for (const auto& [uid, json] : entries) {
        db.SetSignedInUser(uid);
        ASSERT_TRUE(Write(std::string("leaderboard/") + uid, json).Ok()) << json;
    }
    // The last name exists in no entry, so its column has to come back as missing for every child.
    const auto names = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"n", "t", "b", "o", "none"});
    DbQuery q;
    q.orderByChild = "n";
    // More than the four entries, so the limit drops none of them.
    q.limitToLast = 10;
    q.fields = names;
    const auto r = Read("leaderboard", q);
    ASSERT_TRUE(r.Ok());
    const auto& s = r.snapshot;
    ASSERT_EQ(s.fieldsPerChild, 5u);
    ASSERT_EQ(s.children.size(), 4u);
    // The fields of all children lie in one flat list, 4 children times 5 names. FieldsOf(i) gives
    // the start of the five that belong to child i, in the order of the names.
    ASSERT_EQ(s.fields.size(), 20u);
    EXPECT_FALSE(s.rawJson);
    // By "n": the child without one first, then -5, 2^63 - 1, 2^63.
    const char* order[] = {"d", "a", "b", "c"};
    // The defaults take part in the comparison: a field of one kind must leave the values of the
    // other kinds at zero, empty or false.
    struct Expected {
        Kind kind;
        std::int64_t integer = 0;
        double number = 0;
        std::string text = {};
        bool boolean = false;
    };
    // One row per child in query order, one column per name. The integer one past the 64-bit range
    // comes back as a Number, and objects and arrays are both Composite.
    const Expected expected[4][5] = {
        {{Kind::Missing}, {Kind::Missing}, {Kind::Missing}, {Kind::Missing}, {Kind::Missing}},
        {{Kind::Integer, -5},
         {Kind::Text, 0, 0, "x\"y"},
         {Kind::Boolean, 0, 0, "", true},
         {Kind::Composite},
         {Kind::Missing}},
        {{Kind::Integer, 9223372036854775807LL},
         {Kind::Number, 0, 7.5},
         {Kind::Composite},
         {Kind::Missing},
         {Kind::Missing}},
        {{Kind::Number, 0, 9223372036854775808.0},
         {Kind::Missing},
         {Kind::Missing},
         {Kind::Missing},
         {Kind::Missing}},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(s.children[i].key, order[i]);
        // An object's text is left out; a child with no members keeps its text.
        EXPECT_EQ(s.children[i].rawJson, i == 0 ? "12.0" : "");
        for (std::size_t j = 0; j < 5; ++j) {
            SCOPED_TRACE((*names)[j]);
            const DbField& f = s.FieldsOf(i)[j];
            const Expected& e = expected[i][j];
            EXPECT_EQ(f.kind, e.kind);
            EXPECT_EQ(f.integer, e.integer);
            // Exact comparison works for these values: 7.5 and 2^63 are both represented exactly
            // in a double.
            EXPECT_EQ(f.number, e.number);
            EXPECT_EQ(f.text, e.text);
            EXPECT_EQ(f.boolean, e.boolean);
        }
    }

    // Without names the same query answers text, as before.
    q.fields = nullptr;
    const auto text = Read("leaderboard", q);
    EXPECT_EQ(text.snapshot.fieldsPerChild, 0u);
    // Without names there is no field list to point into, so the answer is null rather than an
    // empty row.
    EXPECT_EQ(text.snapshot.FieldsOf(0), nullptr);
    // The same child as before, now as text, with its members sorted and including the one that
    // was not among the names.
    EXPECT_EQ(text.snapshot.children.at(1).rawJson,
              R"({"b":true,"extra":1,"n":-5,"o":{"k":1},"t":"x\"y"})");
    EXPECT_TRUE(text.snapshot.rawJson);
}

// Names alike in their first eight bytes, longer than sixteen, or asked for twice: each place
// gets the member of exactly its name, on every child whatever members it has.
TEST_F(CloudDbTest, NamedMembersMatchTheirNamesByteForByte) {
    // Two names share their first eight bytes, a third is seven bytes of the same prefix, and the
    // two long ones have 25 characters and differ only in the last. Comparing just a prefix or a
    // length would mix them up.
    ASSERT_TRUE(Write("leaderboard/u1", R"({"abcdefgh1":1,"abcdefgh2":2,"abcdefg":7,)"
                                        R"("a_very_long_member_name_x":3,)"
                                        R"("a_very_long_member_name_y":4,"s":5})")
                    .Ok());
    db.SetSignedInUser("u2");
    // This child has other members than the first, so positions found on one child cannot be
    // reused for the next.
    ASSERT_TRUE(Write("leaderboard/u2", R"({"s":6,"abcdefgh2":8,"abcdefgh":9})").Ok());
    DbQuery q;
    // Ordering by s puts u1 with 5 before u2 with 6, which fixes the rows of the expected table.
    q.orderByChild = "s";
    q.limitToLast = 2;
    // The first and the fourth name are the same, and both places have to be filled. The last one
    // is missing on u1, although two longer names there begin with it.
    q.fields = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "abcdefgh2", "a_very_long_member_name_y", "s", "abcdefgh2", "abcdefgh"});
    const auto r = Read("leaderboard", q);
    ASSERT_TRUE(r.Ok());
    ASSERT_EQ(r.snapshot.children.size(), 2u);
    const std::int64_t expected[2][5] = {{2, 4, 5, 2, -1}, {8, -1, 6, 8, 9}}; // -1: missing
    for (std::size_t i = 0; i < 2; ++i) {
        for (std::size_t j = 0; j < 5; ++j) {
            SCOPED_TRACE(testing::Message() << "child " << i << " name " << j);
            const DbField& f = r.snapshot.FieldsOf(i)[j];
            if (expected[i][j] < 0) {
                EXPECT_EQ(f.kind, DbField::Kind::Missing);
            } else {
                EXPECT_EQ(f.kind, DbField::Kind::Integer);
                EXPECT_EQ(f.integer, expected[i][j]);
            }
        }
    }
}

TEST_F(CloudDbTest, BadInputIsAnErrorAndChangesNothing) {
    // The value that has to be untouched after all the refusals.
    ASSERT_TRUE(Write("saves/u1", R"({"saveID":"kept"})").Ok());
    // In turn: broken syntax, no text at all, 100 nested arrays, a member name containing the path
    // separator, text after a complete value, and a string of 2097152 characters.
    const std::pair<std::string, std::string> bad[] = {
        {"saves/u1", "{not json"},
        {"saves/u1", ""},
        {"saves/u1", std::string(100, '[') + std::string(100, ']')},
        {"saves/u1", R"({"a/b":1})"},
        {"saves/u1", R"({"ok":1} trailing)"},
        {"saves/u1", "\"" + std::string(2 << 20, 'x') + "\""},
    };
    for (const auto& [path, json] : bad) {
        const auto r = Write(path, json);
        // Only the first 20 characters go into the failure message, since one of the inputs is
        // over two million long.
        EXPECT_EQ(r.outcome, DbOutcome::CompletedWithError) << json.substr(0, 20);
        EXPECT_EQ(Code(r), "invalid-json") << json.substr(0, 20);
    }
    // A bound means nothing without a child to order by, so the query is refused rather than
    // having the bound ignored.
    DbQuery boundsOnly;
    boundsOnly.startAt = 1.0;
    EXPECT_EQ(Code(Read("leaderboard", boundsOnly)), "invalid-query");
    DbQuery badChild;
    badChild.orderByChild = "a..b";
    EXPECT_EQ(Code(Read("leaderboard", badChild)), "invalid-query");
    EXPECT_EQ(Read("saves/u1").snapshot.rawJson, R"({"saveID":"kept"})");
    // A reference that reaches no database fails without one.
    const auto orphan = Await(DatabaseReference().Child("saves").GetValueAsync());
    // Failed rather than CompletedWithError: the request never got as far as a database that could
    // answer it.
    EXPECT_EQ(orphan.outcome, DbOutcome::Failed);
}

TEST_F(CloudDbTest, InjectedFaults) {
    ASSERT_TRUE(Write("saves/u1", R"({"v":1})").Ok());
    struct Row {
        Fault fault;
        DbOutcome outcome;
        std::string code;
    };
    // Only Error reports the scripted text as its code; the other two faults have fixed codes of
    // their own.
    const Row rows[] = {
        {Fault::Fail, DbOutcome::Failed, "unavailable"},
        {Fault::Error, DbOutcome::CompletedWithError, "boom"},
        {Fault::Cancel, DbOutcome::CompletedWithError, "cancelled"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // A script covers a single request, so it is set again before the read. The plain read
        // after the loop relies on no fault being left over.
        db.ScriptNextRequest({row.fault, "boom", 0});
        // The stored value is 1, so a faulted write that got through would show up as 2 in the
        // final read.
        const auto w = Write("saves/u1", R"({"v":2})");
        EXPECT_EQ(w.outcome, row.outcome);
        EXPECT_EQ(Code(w), row.code);
        db.ScriptNextRequest({row.fault, "boom", 0});
        const auto r = Read("saves/u1");
        EXPECT_EQ(r.outcome, row.outcome);
        EXPECT_EQ(Code(r), row.code);
        EXPECT_FALSE(r.snapshot.rawJson); // a faulted read never carries data
    }
    EXPECT_EQ(Read("saves/u1").snapshot.rawJson, R"({"v":1})"); // no faulted write landed
}

TEST_F(CloudDbTest, DelayInFramesThroughTheMainThreadQueue) {
    for (const int delay : {0, 1, 4}) {
        SCOPED_TRACE(delay);
        db.ScriptNextRequest({Fault::None, "", delay});
        const auto op = db.Get("leaderboard", {}, {});
        db.WaitIdle(); // answered and posted; only frames remain
        int frames = 0;
        // The cap ends the loop if the completion never comes, and the count then fails the
        // comparison.
        while (!op.IsDone() && frames < 20) {
            runtime.Step(0.016f);
            ++frames;
        }
        // The delays 0, 1 and 4 therefore take 1, 2 and 5 frames.
        EXPECT_EQ(frames, delay + 1); // one frame for the queue, then one per delayed frame
    }
}

TEST_F(CloudDbTest, CancelledReadNeverDeliversData) {
    ASSERT_TRUE(Write("saves/u1", R"({"v":1})").Ok());
    CancellationHandle cancel;
    // The answer takes three frames, so after a single step it is posted but not delivered, which
    // is the moment the cancellation has to hit.
    db.SetDelayFrames(2);
    const auto op = db.Get("saves/u1", {}, cancel);
    db.WaitIdle(); // the answer with data is on its way
    runtime.Step(0.016f);
    EXPECT_FALSE(op.IsDone());
    cancel.Cancel();
    // The cancellation wins although the data was already read: the caller gets the cancelled code
    // and none of the content.
    const auto& r = Await(op);
    EXPECT_EQ(r.outcome, DbOutcome::CompletedWithError);
    EXPECT_EQ(Code(r), "cancelled");
    EXPECT_FALSE(r.snapshot.rawJson);
    EXPECT_TRUE(r.snapshot.children.empty());

    // Cancelling after the answer arrived changes nothing.
    CancellationHandle late;
    // The delay set above still applies here; Await simply runs the extra frames.
    const auto done = db.Get("saves/u1", {}, late);
    Await(done);
    late.Cancel();
    EXPECT_TRUE(done.Result().Ok());
    EXPECT_EQ(done.Result().snapshot.rawJson, R"({"v":1})");
}

TEST_F(CloudDbTest, WorkerThreadDeliveryNeedsNoFrame) {
    db.SetDelivery(EmbeddedCloudDatabase::Delivery::WorkerThread);
    const auto w = db.SetRaw("saves/u1", R"({"v":1})");
    // Queued right behind the write without waiting for it. The value read below shows that the
    // requests are carried out in order.
    const auto r = db.Get("saves/u1", {}, {});
    // With this delivery the completion runs on the worker, so once it is idle both operations are
    // done without a call to Step.
    db.WaitIdle();
    ASSERT_TRUE(w.IsDone());
    ASSERT_TRUE(r.IsDone()); // no frame has run
    EXPECT_EQ(runtime.FrameCount(), 0);
    EXPECT_EQ(r.Result().snapshot.rawJson, R"({"v":1})");
    CancellationHandle cancel;
    // Cancelled before the request is even made, and it still completes, with the cancelled code,
    // rather than staying open.
    cancel.Cancel();
    const auto c = db.Get("saves/u1", {}, cancel);
    db.WaitIdle();
    ASSERT_TRUE(c.IsDone());
    EXPECT_EQ(Code(c.Result()), "cancelled");
}

// Works without the fixture and therefore without a runtime. That is why each database here
// delivers on its worker thread: there are no frames to bring a completion.
TEST(CloudDbFolder, SharedByTwoDataFoldersOneAtATime) {
    LogCapture log;
    test::TempDir dir;
    const std::string cloud = dir.Path() + "/cloud";
    {
        EmbeddedCloudDatabase first(cloud);
        first.SetSignedInUser("u1");
        first.SetDelivery(EmbeddedCloudDatabase::Delivery::WorkerThread);
        const auto w = first.SetRaw("saves/u1", R"({"saveID":"s"})");
        // While it is open, a second process (here: instance) cannot use the folder.
        EmbeddedCloudDatabase second(cloud);
        // Failing to get the folder does not throw; the object exists, reports itself as not open
        // and logs the reason.
        EXPECT_FALSE(second.IsOpen());
        EXPECT_TRUE(log.Contains("in use by another process"));
        second.SetSignedInUser("u1");
        second.SetDelivery(EmbeddedCloudDatabase::Delivery::WorkerThread);
        // A request to a database that did not open still completes, as Failed with the code
        // unavailable, so callers need no special case and are not left waiting.
        const auto r = second.Get("saves/u1", {}, {});
        second.WaitIdle();
        first.WaitIdle();
        // The write through the first instance has to succeed even though the second one tried to
        // open the folder in the meantime.
        ASSERT_TRUE(w.IsDone() && w.Result().Ok());
        ASSERT_TRUE(r.IsDone());
        EXPECT_EQ(r.Result().outcome, DbOutcome::Failed);
        EXPECT_EQ(Code(r.Result()), "unavailable");
    }
    // Both earlier instances were destroyed at the end of the block, which frees the folder for
    // this one.
    EmbeddedCloudDatabase later(cloud); // the other device, after the first closed
    later.SetSignedInUser("u1");
    later.SetDelivery(EmbeddedCloudDatabase::Delivery::WorkerThread);
    const auto r = later.Get("saves/u1", {}, {});
    later.WaitIdle();
    ASSERT_TRUE(r.IsDone());
    // The value written through the first instance is there after it closed, so the folder alone
    // carries the data from one to the next.
    EXPECT_EQ(r.Result().snapshot.rawJson, R"({"saveID":"s"})");
}

} // namespace
} // namespace dl
