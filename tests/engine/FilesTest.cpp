/*
 * Runs the file helpers against a real temporary folder and checks both their results and what is
 * left on disk. The fixture tests steer the helpers through three settings that live outside the
 * test object: the data folder override, the write fault hook and the time source. A fault hook
 * makes a chosen step of a replacement fail, and a fixed time source makes the names of moved
 * files predictable. The GUID test needs no folder and stands outside the fixture.
 */
#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <set>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "support/TempDir.h"

namespace dl {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

class FilesTest : public ::testing::Test {
protected:
    // These settings outlive a test object, so one left behind would steer the next test. TearDown
    // also runs when an ASSERT has ended the test body early.
    void TearDown() override {
        files::SetWriteFaultHook({});
        files::SetDataFolder("");
        clock::SetNowSource({});
    }
    TempDir dir;
};

TEST_F(FilesTest, DataFolderFollowsOverrideThenXdgThenHome) {
    ::setenv("HOME", "/home/pilot", 1);
    ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
    EXPECT_EQ(files::DataFolder(), "/xdg/data/driftlane");
    // The base directory rules ignore a relative XDG_DATA_HOME.
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(files::DataFolder(), "/home/pilot/.local/share/driftlane");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(files::DataFolder(), "/home/pilot/.local/share/driftlane");
    // The override wins over the environment, loses its trailing slashes and gets no "driftlane"
    // appended.
    files::SetDataFolder(dir.Path() + "/saves//");
    EXPECT_EQ(files::DataFolder(), dir.Path() + "/saves");
    files::SetDataFolder("");
    EXPECT_EQ(files::DataFolder(), "/home/pilot/.local/share/driftlane");
}

TEST_F(FilesTest, EnsureFolderCreatesParentsAndRefusesAFile) {
    const std::string nested = dir.File("a/b/c");
    EXPECT_TRUE(files::EnsureFolder(nested));
    EXPECT_TRUE(files::EnsureFolder(nested)); // already there
    WriteBytes(dir.File("plain"), Bytes("x"));
    std::string error;
    // "plain" is an ordinary file, so no folder can be made below it.
    EXPECT_FALSE(files::EnsureFolder(dir.File("plain/sub"), &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(FilesTest, ReadWholeFileOutcomes) {
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_EQ(files::ReadWholeFile(dir.File("missing"), out, &error), files::ReadResult::NotFound);

    WriteBytes(dir.File("save"), Bytes("hello"));
    EXPECT_EQ(files::ReadWholeFile(dir.File("save"), out), files::ReadResult::Ok);
    EXPECT_EQ(out, Bytes("hello"));

    // Five bytes against a limit of 4. The buffer still holds "hello" from the read before, so the
    // next check proves that a refused read empties it.
    EXPECT_EQ(files::ReadWholeFile(dir.File("save"), out, &error, 4), files::ReadResult::Failed);
    EXPECT_TRUE(out.empty());
    EXPECT_NE(error.find("too large"), std::string::npos);
    // The limit is inclusive: 5 bytes pass a limit of 5. The error pointer may be null.
    EXPECT_EQ(files::ReadWholeFile(dir.File("save"), out, nullptr, 5), files::ReadResult::Ok);

    WriteBytes(dir.File("empty"), {});
    // An empty file is a successful read, distinct from a missing one, and it must clear the
    // "hello" left in the buffer.
    EXPECT_EQ(files::ReadWholeFile(dir.File("empty"), out), files::ReadResult::Ok);
    EXPECT_TRUE(out.empty());

    // A folder exists but has no bytes to read, so the result is Failed and not NotFound.
    EXPECT_EQ(files::ReadWholeFile(dir.Path(), out), files::ReadResult::Failed);
}

TEST_F(FilesTest, ReplaceAtomicallyWritesNewContentPrivately) {
    const std::string path = dir.File("data.bin");
    ASSERT_TRUE(files::ReplaceAtomically(path, Bytes("first")));
    ASSERT_TRUE(files::ReplaceAtomically(path, Bytes("second")));
    EXPECT_EQ(ReadBytes(path), Bytes("second"));
    // Listing the whole folder would reveal a leftover temporary file.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.bin"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FilesTest, AFailureAtAnyStepKeepsThePreviousFileAndLeavesNoTemporary) {
    const std::string path = dir.File("data.bin");
    ASSERT_TRUE(files::ReplaceAtomically(path, Bytes("old")));
    for (auto step : {files::WriteStep::CreateTemp, files::WriteStep::Write, files::WriteStep::Sync,
                      files::WriteStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        // The hook returns an errno value to make a step fail, or 0 to let it go ahead. ENOSPC is
        // what puts "No space left" into the error text.
        files::SetWriteFaultHook([step](files::WriteStep s) { return s == step ? ENOSPC : 0; });
        std::string error;
        EXPECT_FALSE(files::ReplaceAtomically(path, Bytes("new"), &error));
        EXPECT_NE(error.find("No space left"), std::string::npos) << error;
        EXPECT_EQ(ReadBytes(path), Bytes("old"));
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.bin"});
    }
    // Past the rename the new content stands; a failed folder sync is only a warning.
    files::SetWriteFaultHook(
        [](files::WriteStep s) { return s == files::WriteStep::SyncFolder ? EIO : 0; });
    std::string warning;
    // The call succeeds here, yet the same string argument comes back filled, so callers must
    // judge by the return value and not by the text.
    EXPECT_TRUE(files::ReplaceAtomically(path, Bytes("new"), &warning));
    EXPECT_EQ(ReadBytes(path), Bytes("new"));
    EXPECT_FALSE(warning.empty());
}

TEST_F(FilesTest, ReplaceAtomicallyFailsCleanlyInAFolderThatIsNotThere) {
    std::string error;
    // The parent folder is not created on demand; callers need EnsureFolder first.
    EXPECT_FALSE(files::ReplaceAtomically(dir.File("nowhere/data.bin"), Bytes("x"), &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(FilesTest, MoveAsideNeverReplacesAnotherFile) {
    // 2026-03-04 05:06:07 UTC, held still so both moves want the same name.
    const std::int64_t t = clock::kUnixEpochTicks + 1772600767LL * clock::kTicksPerSecond;
    clock::SetNowSource([t] { return t; });
    const std::string path = dir.File("data.bin");
    WriteBytes(path, Bytes("one"));
    auto first = files::MoveAside(path, "unreadable");
    ASSERT_TRUE(first);
    // The new name is the old path, a dot, the reason, and the UTC date and time to the second.
    EXPECT_EQ(*first, path + ".unreadable-20260304-050607");
    EXPECT_FALSE(files::Exists(path));
    WriteBytes(path, Bytes("two"));
    // Same path, reason and second, so the plain name is taken and the move has to pick the suffix
    // "-2".
    auto second = files::MoveAside(path, "unreadable");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first + "-2");
    EXPECT_EQ(ReadBytes(*first), Bytes("one"));
    EXPECT_EQ(ReadBytes(*second), Bytes("two"));

    std::string error;
    // The second move took the file away, so there is nothing left to move.
    EXPECT_FALSE(files::MoveAside(path, "unreadable", &error));
    EXPECT_FALSE(error.empty());
}

TEST(NewGuid, IsAVersion4GuidInLowercaseText) {
    // The third group starts with the version digit 4. The fourth starts with 8, 9, a or b, the
    // digits whose top two bits are the variant bits 10.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string g = files::NewGuid();
        ASSERT_EQ(g.size(), 36u);
        ASSERT_TRUE(std::regex_match(g, form)) << g;
        seen.insert(g);
    }
    // The set drops duplicates, so 200 entries mean that no two GUIDs were equal.
    EXPECT_EQ(seen.size(), 200u);
}

} // namespace
} // namespace dl
