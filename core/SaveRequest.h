#pragma once
// The save request of the run and the settings ("write the player state now, and start a cloud
// sync if asked"), made here and answered by the player state's save (progression/Variables
// installs it from its header, so it is in place wherever the player state is linked in).
// Without an answer, nothing is saved.
namespace dl {

struct SaveRequest {
    using Handler = void (*)(bool tryCloudSave);
    static inline Handler handler = nullptr;

    static void Send(bool tryCloudSave) {
        if (handler)
            handler(tryCloudSave);
    }
    // Returns true, to initialise the installing member.
    static bool Install(Handler answer) {
        handler = answer;
        return true;
    }
};

} // namespace dl
