#pragma once
// The options every game binary shares, defined once for the window and the terminal, with the
// checks that keep a mistyped value from turning into a silent default.
#include <cstdint>
#include <string>

namespace CLI {
class App;
}

namespace dl::app {

struct CommonOptions {
    std::string dataDir; // empty: the player's own data folder
    bool seeded = false;
    std::uint64_t seed = 0;
    double seconds = -1; // quit after this much real time; < 0: the binary's default
    bool autopilot = false;
    bool verbose = false; // the log also on standard error
    bool noSave = false;  // play without saving (and without taking the data folder)
};

// Adds --data-dir, --seed, --seconds, --autopilot, --verbose and --no-save to `cli`.
void AddCommonOptions(CLI::App& cli, CommonOptions& options);

enum class ParseOutcome { Run, Help, Error };

// Parses the command line. Help: `message` holds the usage text; Error: a one-line reason that
// names the argument.
[[nodiscard]] ParseOutcome ParseCommandLine(CLI::App& cli, int argc, const char* const* argv,
                                            std::string& message);

// Parses and reports for a main(): the usage on standard output for --help (status 0), the
// reason on standard error for a bad argument (status 2); nothing when the game is to run.
[[nodiscard]] int ParseOrExitStatus(CLI::App& cli, int argc, const char* const* argv, bool& run);

// Checks for option values, usable with CLI::Option::check.
namespace checks {
// Seconds: a finite number from 0.
[[nodiscard]] std::string Seconds(const std::string& value);
// A seed: plain decimal digits within 64 bits.
[[nodiscard]] std::string Seed(const std::string& value);
// Any text but the empty one (an empty folder name would mean the player's real folder).
[[nodiscard]] std::string NotEmpty(const std::string& value);
// A folder: not empty, and not starting with "-" (that is an option whose value was forgotten).
[[nodiscard]] std::string Folder(const std::string& value);
} // namespace checks

} // namespace dl::app
