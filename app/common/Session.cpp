/*
 * Sets up the surroundings of a game in a fixed order: the data folder, its lock, the log file,
 * and last the sink that feeds that file. Problems met before the sink is in place are kept as
 * text and logged afterwards. At the end SaveStatus turns the save system's counts into an exit
 * status.
 */
#include "app/common/Session.h"

#include <cstdio>

#include "platform/Files.h"
#include "platform/Log.h"
#include "progression/SaveSystem.h"

namespace dl::app {

Session::~Session() {
    // The sink captures this object, so it has to go before log_ does. A session that was refused
    // its folder never installed one and leaves the current sink alone.
    if (opened_)
        SetLogSink({});
}

Session::Start Session::Open(const CommonOptions& options, std::string& message) {
    if (!options.dataDir.empty())
        files::SetDataFolder(options.dataDir);
    const std::string folder = files::DataFolder();
    std::string lockError, logError;
    if (options.noSave) {
        SaveSystem::SetSavingEnabled(false);
    } else {
        switch (lock_.Take(folder, lockError)) {
        case DataLock::Result::Held:
            break;
        case DataLock::Result::InUse:
            message = lockError +
                      ". Close the other game first, or start this one with --no-save to play "
                      "without saving.";
            return Start::FolderInUse;
        case DataLock::Result::Failed:
            break; // the saves will say what is wrong with the folder
        }
        // A game that does not hold the folder writes no log there either: the other game's
        // log is not ours to rotate.
        if (lock_.Held())
            (void)log_.Open(folder, logError);
    }
    const bool verbose = options.verbose;
    // Without an open log file the write does nothing, so the same sink serves --no-save, where
    // --verbose still prints.
    SetLogSink([this, verbose](std::string_view line) {
        log_.Write(line);
        if (verbose) {
            const std::string text = LogFile::Printable(line);
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    });
    opened_ = true;
    if (!lockError.empty())
        Log("Data folder not locked: " + lockError);
    if (!logError.empty())
        Log("Log file not written: " + logError);
    if (options.noSave)
        Log("Playing without saving");
    return Start::Ready;
}

int Session::SaveStatus(std::string& message) const {
    const SaveSystem::Outcomes o = SaveSystem::SaveOutcomes();
    // The latest save decides: one failure followed by a good save returns 0, while two good saves
    // and then a failure report 1 of 3 failed.
    if (o.written + o.failed == 0 || o.lastWritten)
        return 0;
    message = "the game could not be saved (" + std::to_string(o.failed) + " of " +
              std::to_string(o.written + o.failed) + " saves failed), so progress is lost";
    if (!log_.Path().empty())
        message += "; the reasons are in " + log_.Path();
    else
        message += "; --verbose shows why";
    return kExitSaveFailed;
}

} // namespace dl::app
