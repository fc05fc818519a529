/*
 * Switches the terminal to immediate, unechoed input on the alternate screen, turns its bytes into
 * key presses and writes frames to it. The saved attributes are shared by Restore and the exit
 * handler; whichever runs first puts them back, and attributesSaved makes the other do nothing.
 * Resizes travel by a flag from the signal handler to CurrentSize, which measures again and has
 * the next Draw repaint everything. When input or output is not a terminal, no mode is changed, no
 * keys are read and frames go out as plain lines.
 */
#include "app/headless/Terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace dl::headless {

namespace {

// What Restore puts back: kept outside the object so the process's exit can do it too.
termios savedAttributes{};
bool attributesSaved = false;
// Starts at 1 so the first CurrentSize measures the terminal without waiting for a signal.
volatile std::sig_atomic_t resized = 1;

// Leaves the alternate screen (the player's own comes back) and shows the cursor.
constexpr char kLeaveScreen[] = "\x1b[?25h\x1b[?1049l";

// Only sets the flag, as little else is allowed in a signal handler.
extern "C" void OnResize(int) {
    resized = 1;
}

void RestoreAttributes() {
    if (!attributesSaved)
        return;
    attributesSaved = false;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedAttributes);
    // write(2), not stdio: this also runs from exit() with stdio in any state.
    ssize_t ignored = ::write(STDOUT_FILENO, kLeaveScreen, sizeof kLeaveScreen - 1);
    (void)ignored;
}

} // namespace

std::optional<app::Action> ActionOf(TermKey key) {
    using app::Action;
    switch (key) {
    case TermKey::Start:
        return Action::Start;
    case TermKey::Pause:
        return Action::Pause;
    case TermKey::Resume:
        return Action::Resume;
    case TermKey::Stop:
        return Action::Stop;
    case TermKey::SlowDown:
        return Action::SlowDown;
    case TermKey::Quit:
        return Action::Quit;
    case TermKey::Back:
        return Action::Back;
    // Keys without an action are named instead of falling to a default, so a compiler that checks
    // enum switches can point out a key added later.
    case TermKey::None:
    case TermKey::Left:
    case TermKey::Right:
    case TermKey::Up:
    case TermKey::Down:
    case TermKey::Enter:
    case TermKey::Erase:
        break;
    }
    return std::nullopt;
}

std::vector<TermKey> ParseKeys(const unsigned char* buffer, std::size_t n) {
    std::vector<TermKey> keys;
    // Letters that are no command, such as b, are dropped here; ParsePresses keeps them for
    // typing.
    for (const KeyPress& p : ParsePresses(buffer, n))
        if (p.key != TermKey::None)
            keys.push_back(p.key);
    return keys;
}

std::vector<KeyPress> ParsePresses(const unsigned char* buffer, std::size_t n) {
    std::vector<KeyPress> presses;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = buffer[i];
        TermKey key = TermKey::None; // what this byte (or sequence) stands for
        if (c == 0x1b) {
            // An arrow is three bytes in one buffer: 1b 5b 41 gives Up. An escape without them
            // counts as Back.
            if (i + 2 < n && (buffer[i + 1] == '[' || buffer[i + 1] == 'O')) {
                switch (buffer[i + 2]) {
                case 'A':
                    key = TermKey::Up;
                    break;
                case 'B':
                    key = TermKey::Down;
                    break;
                case 'C':
                    key = TermKey::Right;
                    break;
                case 'D':
                    key = TermKey::Left;
                    break;
                default:
                    break;
                }
                // With the loop's own step this passes all three bytes, so the final letter is not
                // read as a typed one. An unlisted sequence is skipped without a press.
                i += 2;
            } else {
                key = TermKey::Back;
            }
            if (key != TermKey::None)
                presses.push_back({key, '\0'});
            continue;
        }
        switch (c) {
        case 'a':
        case 'h':
            key = TermKey::Left;
            break;
        case 'd':
        case 'l':
            key = TermKey::Right;
            break;
        case ' ':
            key = TermKey::Start;
            break;
        case 'p':
            key = TermKey::Pause;
            break;
        case 'r':
            key = TermKey::Resume;
            break;
        case 'x':
            key = TermKey::Stop;
            break;
        case 's':
        case 'j':
            key = TermKey::SlowDown;
            break;
        case 'q':
            key = TermKey::Quit;
            break;
        case '\r':
        case '\n':
            key = TermKey::Enter;
            break;
        case 0x7f:
        case 0x08:
            key = TermKey::Erase;
            break;
        default:
            break;
        }
        // One byte can be both command and text: a gives Left with 'a', b gives None with 'b', and
        // a digit gives neither and is dropped. Capitals are text but not commands.
        const char typed = std::isalpha(c) || c == ' ' ? static_cast<char>(c) : '\0';
        if (key != TermKey::None || typed)
            presses.push_back({key, typed});
    }
    return presses;
}

Terminal::Terminal() {
    interactive_ = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (!interactive_)
        return;
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    // Lets system calls interrupted by a resize carry on where the system can restart them,
    // instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    if (tcgetattr(STDIN_FILENO, &savedAttributes) != 0)
        return;
    termios raw = savedAttributes;
    // Bytes arrive without waiting for Enter and are not echoed over the picture. ISIG stays as it
    // was, so Ctrl-C keeps its usual effect.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // VMIN 0, VTIME 0: a read returns at once with what is there. Standard input stays
    // blocking, so the shell that shares it finds it as it left it even if we never get to
    // put anything back.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // Set before the mode changes, so an exit from here on finds something to restore; taken back
    // if the change fails.
    attributesSaved = true;
    // Exit handlers cannot be withdrawn, so it is registered once per process, however many
    // Terminals are made.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(RestoreAttributes);
    }
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        attributesSaved = false;
        return;
    }
    rawMode_ = true;
    std::fputs("\x1b[?1049h\x1b[?25l", stdout); // our own screen, the cursor hidden
    std::fflush(stdout);
}

Terminal::~Terminal() {
    Restore();
}

void Terminal::Restore() {
    if (!rawMode_)
        return;
    rawMode_ = false;
    // RestoreAttributes writes past stdio, so buffered output must go first or it would land on
    // the player's own screen.
    std::fflush(stdout);
    RestoreAttributes();
}

std::vector<KeyPress> Terminal::ReadKeys() {
    if (!rawMode_)
        return {};
    unsigned char buffer[64];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // No key waiting and a failed read look the same to the caller. Bytes beyond 64 wait for the
    // next call.
    if (n <= 0)
        return {};
    return ParsePresses(buffer, static_cast<std::size_t>(n));
}

Terminal::Size Terminal::CurrentSize() {
    if (resized) {
        // Cleared before measuring, so a resize that arrives meanwhile is picked up by the next
        // call.
        resized = 0;
        winsize ws{};
        // If the query fails or reports zero, the previous size stands.
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
            size_ = {ws.ws_row, ws.ws_col};
        screen_.Invalidate();
    }
    return size_;
}

void Terminal::Draw(const std::vector<std::string>& lines) {
    std::string out;
    if (interactive_) {
        out = screen_.Update(lines);
    } else {
        for (const auto& line : lines) {
            out += line;
            out += '\n';
        }
    }
    // An unchanged picture yields no codes, so nothing is written or flushed.
    if (out.empty())
        return;
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

} // namespace dl::headless
