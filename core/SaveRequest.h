#pragma once
// The save request of the run and the settings ("write the player state now, and start a cloud
// sync if asked"), made here and answered by the player state's save (progression/Variables
// installs it from its header, so it is in place wherever the player state is linked in).
// Without an answer, nothing is saved. The write itself finishes in the background; Flush
// waits for it.
namespace dl {

struct SaveRequest {
    using Handler = void (*)(bool tryCloudSave);
    using FlushHandler = bool (*)();
    static inline Handler handler = nullptr;
    static inline FlushHandler flushHandler = nullptr;

    static void Send(bool tryCloudSave) {
        if (handler)
            handler(tryCloudSave);
    }
    // Waits until every request sent so far is on disk or has failed; true when the newest one
    // reached the disk (or there is nothing to wait for).
    static bool Flush() { return flushHandler ? flushHandler() : true; }
    // Returns true, to initialise the installing member.
    static bool Install(Handler answer, FlushHandler flush = nullptr) {
        handler = answer;
        flushHandler = flush;
        return true;
    }
};

} // namespace dl
