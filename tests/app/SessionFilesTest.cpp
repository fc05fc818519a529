// The files a game keeps in its data folder beside the save: the lock that keeps a second game
// off the folder and the log that stays small.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/common/DataLock.h"
#include "app/common/LogFile.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace dl::app {
namespace {

TEST(DataLock, OneHolderAtATimeAndTheFolderIsFreeOnceItGoes) {
    test::TempDir dir;
    const std::string folder = dir.File("new/data"); // made on the way
    std::string error;
    {
        DataLock first;
        ASSERT_EQ(first.Take(folder, error), DataLock::Result::Held) << error;
        DataLock second; // flock conflicts between two opens, also in one process
        EXPECT_EQ(second.Take(folder, error), DataLock::Result::InUse);
        EXPECT_NE(error.find(folder), std::string::npos) << error;
        EXPECT_FALSE(second.Held());
    }
    DataLock again;
    EXPECT_EQ(again.Take(folder, error), DataLock::Result::Held) << error;
}

TEST(DataLock, AFolderThatCannotBeMadeOrALinkedLockFileFails) {
    test::TempDir dir;
    std::ofstream(dir.File("file")) << "x";
    std::string error;
    DataLock underAFile;
    EXPECT_EQ(underAFile.Take(dir.File("file/data"), error), DataLock::Result::Failed);
    EXPECT_FALSE(error.empty());

    // A link planted as the lock file is not followed.
    std::filesystem::create_directory(dir.File("data"));
    std::filesystem::create_symlink(dir.File("elsewhere"), dir.File("data/driftlane.lock"));
    DataLock linked;
    EXPECT_EQ(linked.Take(dir.File("data"), error), DataLock::Result::Failed);
    EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));
}

TEST(LogFile, StaysUnderItsCapAndKeepsThePreviousFile) {
    test::TempDir dir;
    {
        LogFile log;
        std::string error;
        ASSERT_TRUE(log.Open(dir.Path(), error, 1000)) << error;
        log.Write("the first session");
    }
    LogFile log;
    std::string error;
    ASSERT_TRUE(log.Open(dir.Path(), error, 1000)) << error;
    EXPECT_NE(test::SlurpFile(dir.File("driftlane.log.1")).find("the first session"),
              std::string::npos);
    const std::string line(90, 'x');
    for (int i = 0; i < 100; ++i)
        log.Write(line);
    const auto size = std::filesystem::file_size(dir.File("driftlane.log"));
    EXPECT_LE(size, 1000u + 90u + 32u);
    EXPECT_LE(std::filesystem::file_size(dir.File("driftlane.log.1")), 1000u + 90u + 32u);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"driftlane.log", "driftlane.log.1"}));
}

TEST(LogFile, ControlBytesAreWrittenAsEscapes) {
    EXPECT_EQ(LogFile::Printable("ship \x1b[2Jname\n\x7f ok"), "ship \\x1b[2Jname\\x0a\\x7f ok");
    EXPECT_EQ(LogFile::Printable("caf\xc3\xa9"), "caf\xc3\xa9"); // UTF-8 stays
}

} // namespace
} // namespace dl::app
