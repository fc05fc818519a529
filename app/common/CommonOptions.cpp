/*
 * Turns the shared command-line options into a CommonOptions through CLI11. A check returns an
 * empty string for a good value and otherwise the text of what was expected, which CLI11 raises as
 * a parse error. ParseCommandLine turns the library's exceptions into an outcome and a message,
 * and ParseOrExitStatus prints that message and gives main() its status. The options write into
 * the CommonOptions by reference, so it must outlive the parse.
 */
#include "app/common/CommonOptions.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dl::app {

namespace checks {

std::string Seconds(const std::string& value) {
    const char* text = value.c_str();
    char* end = nullptr;
    errno = 0;
    // strtod sets `end` only for a non-empty value, which is why the next test asks for empty
    // before it reads `*end`. "1.5s" stops at the "s" and is refused, "1e999" sets errno, and
    // "inf" parses whole, so only isfinite refuses it.
    const double v = value.empty() ? 0 : std::strtod(text, &end);
    if (value.empty() || errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0)
        return "a number of seconds from 0, not \"" + value + "\"";
    return {};
}

std::string Seed(const std::string& value) {
    // strtoull would take "-1" as the largest value and wrap what does not fit: a seed is
    // written as plain digits.
    const bool digits =
        !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // seed. 18446744073709551616, one past the largest, is refused this way.
    errno = 0;
    if (digits)
        (void)std::strtoull(value.c_str(), nullptr, 10);
    if (!digits || errno == ERANGE)
        return "a whole number from 0 to 18446744073709551615, not \"" + value + "\"";
    return {};
}

std::string NotEmpty(const std::string& value) {
    return value.empty() ? "must not be empty" : std::string();
}

std::string Folder(const std::string& value) {
    if (value.empty())
        return "must not be empty";
    // "--data-dir --autopilot" is a forgotten value, not a folder named "--autopilot".
    if (value[0] == '-')
        return "a folder, not the option \"" + value + "\" (write ./" + value +
               " for a folder of that name)";
    return {};
}

} // namespace checks

namespace {
CLI::Validator Check(std::string (*check)(const std::string&), const char* type) {
    return CLI::Validator([check](std::string& v) { return check(v); }, type);
}
} // namespace

void AddCommonOptions(CLI::App& cli, CommonOptions& o) {
    cli.add_option("--data-dir", o.dataDir,
                   "The folder for the save and the log (default: $XDG_DATA_HOME/driftlane)")
        ->check(Check(checks::Folder, "DIR"));
    cli.add_option_function<std::string>(
           "--seed",
           [&o](const std::string& v) {
               // CLI11 runs the check before this callback, so the text is known to be digits that
               // fit.
               o.seed = std::strtoull(v.c_str(), nullptr, 10);
               // Tells "--seed 0" from no seed at all, since `seed` is 0 in both cases.
               o.seeded = true;
           },
           "Seeds the track: one seed, one track")
        ->check(Check(checks::Seed, "N"));
    cli.add_option("--seconds", o.seconds, "Quits after this many seconds of real time")
        ->check(Check(checks::Seconds, "SECONDS"));
    cli.add_flag("--autopilot", o.autopilot, "The autopilot plays");
    cli.add_flag("--verbose", o.verbose, "The log also on standard error");
    cli.add_flag("--no-save", o.noSave,
                 "Plays without saving, also on a data folder another game holds");
}

ParseOutcome ParseCommandLine(CLI::App& cli, int argc, const char* const* argv,
                              std::string& message) {
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError, so its handler has to come first or --help would end
        // as an error.
        message = cli.help();
        if (message.empty() || message.back() != '\n')
            message += '\n';
        return ParseOutcome::Help;
    } catch (const CLI::ParseError& e) {
        message = e.what();
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}

int ParseOrExitStatus(CLI::App& cli, int argc, const char* const* argv, bool& run) {
    std::string message;
    run = false;
    switch (ParseCommandLine(cli, argc, argv, message)) {
    case ParseOutcome::Run:
        run = true;
        return 0;
    case ParseOutcome::Help:
        std::fputs(message.c_str(), stdout);
        return 0;
    case ParseOutcome::Error:
        break;
    }
    std::fprintf(stderr, "%s: %s\nRun with --help for the options.\n", cli.get_name().c_str(),
                 message.c_str());
    return 2;
}

} // namespace dl::app
