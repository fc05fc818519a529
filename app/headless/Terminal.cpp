#include "app/headless/Terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace dl::headless {

struct Terminal::Saved {
    termios attributes{};
    int flags = 0;
};

Terminal::Terminal() {
    interactive_ = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (!interactive_)
        return;
    saved_ = new Saved;
    if (tcgetattr(STDIN_FILENO, &saved_->attributes) != 0)
        return;
    termios raw = saved_->attributes;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        return;
    saved_->flags = fcntl(STDIN_FILENO, F_GETFL);
    fcntl(STDIN_FILENO, F_SETFL, saved_->flags | O_NONBLOCK);
    rawMode_ = true;
    std::fputs("\x1b[?25l", stdout); // hide the cursor
}

Terminal::~Terminal() {
    if (rawMode_) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_->attributes);
        fcntl(STDIN_FILENO, F_SETFL, saved_->flags);
        std::fputs("\x1b[?25h\n", stdout);
        std::fflush(stdout);
    }
    delete saved_;
}

std::vector<TermKey> Terminal::ReadKeys() {
    std::vector<TermKey> keys;
    if (!rawMode_)
        return keys;
    unsigned char buffer[64];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    for (ssize_t i = 0; i < n; ++i) {
        const unsigned char c = buffer[i];
        if (c == 0x1b && i + 2 < n && buffer[i + 1] == '[') {
            switch (buffer[i + 2]) {
            case 'A': keys.push_back(TermKey::Up); break;
            case 'B': keys.push_back(TermKey::Down); break;
            case 'C': keys.push_back(TermKey::Right); break;
            case 'D': keys.push_back(TermKey::Left); break;
            default: break;
            }
            i += 2;
            continue;
        }
        switch (c) {
        case 'a': case 'h': keys.push_back(TermKey::Left); break;
        case 'd': case 'l': keys.push_back(TermKey::Right); break;
        case ' ': keys.push_back(TermKey::Start); break;
        case 'p': keys.push_back(TermKey::Pause); break;
        case 'r': keys.push_back(TermKey::Resume); break;
        case 'x': keys.push_back(TermKey::Stop); break;
        case 's': case 'j': keys.push_back(TermKey::SlowDown); break;
        case 'q': keys.push_back(TermKey::Quit); break;
        default: break;
        }
    }
    return keys;
}

void Terminal::Draw(const std::vector<std::string>& lines) {
    std::string out;
    if (interactive_)
        out += "\x1b[H\x1b[2J";
    for (const auto& line : lines) {
        out += line;
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

} // namespace dl::headless
