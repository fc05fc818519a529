#pragma once
// The signals that end a game (SIGINT, SIGTERM, SIGHUP, SIGPIPE) only raise a flag: the main
// loop sees it, leaves as it would on the quit key, saves and puts the terminal back. SIGXFSZ is
// ignored so a write beyond the file-size limit fails with EFBIG (the save keeps the old file
// and says why) instead of killing the game.
namespace dl::app {

// Installs the handlers. Call once, early in main().
void InstallExitSignals();

// The signal that asked the game to end, or 0.
[[nodiscard]] int ExitSignal();

// Ends the process by the signal that asked for it, with its default action, so the shell that
// started the game sees how it ended. Call after the game has saved and cleaned up.
[[noreturn]] void EndBySignal(int signal);

} // namespace dl::app
