#pragma once
// A game process for the tests that need a real one: signals, the data folder's lock, file-size
// limits and the terminal. It runs on a pseudo-terminal (what a player's terminal gives it) or
// on plain files, and is killed if it outlives its test, so no test can hang.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/Process.h"

namespace dl::test {

struct ChildSetup {
    bool terminal = false; // on a pseudo-terminal of rows x columns
    int rows = 40, columns = 100;
    rlim_t fileSizeLimit = RLIM_INFINITY; // ulimit -f, in bytes
};

class Child {
public:
    struct Ended {
        bool exited = false; // by exit(); else killed by `signal`
        int status = -1;
        int signal = 0;
        bool timedOut = false;
    };

    Child(const std::vector<std::string>& argv, const std::string& scratchDir,
          ChildSetup setup = {})
        : setup_(setup), outPath_(scratchDir + "/child.out"), errPath_(scratchDir + "/child.err") {
        std::vector<char*> cargv;
        for (const auto& a : argv)
            cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        if (setup.terminal) {
            winsize ws{};
            ws.ws_row = static_cast<unsigned short>(setup.rows);
            ws.ws_col = static_cast<unsigned short>(setup.columns);
            if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
                return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            if (setup.terminal) {
                ::setsid();
                ::ioctl(slave_, TIOCSCTTY, 0);
                ::dup2(slave_, 0);
                ::dup2(slave_, 1);
                const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ::dup2(err, 2);
                ::close(master_);
            } else {
                ::dup2(::open("/dev/null", O_RDONLY), 0);
                ::dup2(::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
                ::dup2(::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            }
            if (setup.fileSizeLimit != RLIM_INFINITY) {
                const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::execv(cargv[0], cargv.data());
            ::_exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] bool Started() const { return pid_ > 0; }
    // Our end of the terminal's slave side: its modes are the ones the game left.
    [[nodiscard]] int TerminalFd() const { return slave_; }

    // Everything the game wrote on the terminal (or standard output) so far.
    const std::string& Output() {
        Drain(0);
        return output_;
    }
    [[nodiscard]] std::string Errors() const { return SlurpFile(errPath_); }

    // Waits until the output holds `text` (after `from`), for at most `seconds`.
    bool WaitFor(const std::string& text, double seconds, std::size_t from = 0) {
        const auto end = Deadline(seconds);
        while (std::chrono::steady_clock::now() < end) {
            Drain(20);
            if (output_.find(text, from) != std::string::npos)
                return true;
            if (ended_ || HasEnded())
                return output_.find(text, from) != std::string::npos;
        }
        return false;
    }

    void Type(const std::string& keys) {
        if (master_ >= 0)
            (void)!::write(master_, keys.data(), keys.size());
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // Resizes the terminal; the kernel tells the game with SIGWINCH.
    void Resize(int rows, int columns) const {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(master_, TIOCSWINSZ, &ws);
    }

    // Waits for the end, killing the game after `seconds`.
    Ended Wait(double seconds) {
        const auto end = Deadline(seconds);
        while (!ended_ && !HasEnded()) {
            if (std::chrono::steady_clock::now() >= end) {
                ::kill(pid_, SIGKILL);
                result_.timedOut = true;
                Reap(0);
                break;
            }
            Drain(20);
        }
        Drain(0);
        return result_;
    }

private:
    static std::chrono::steady_clock::time_point Deadline(double seconds) {
        return std::chrono::steady_clock::now() +
               std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    }
    void Drain(int waitMs) {
        if (master_ < 0) {
            if (waitMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            output_ = SlurpFile(outPath_);
            return;
        }
        pollfd p{master_, POLLIN, 0};
        while (::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            output_.append(buffer, static_cast<std::size_t>(n));
            waitMs = 0;
        }
    }
    bool HasEnded() { return Reap(WNOHANG); }
    bool Reap(int flags) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, flags);
        if (r != pid_)
            return false;
        ended_ = true;
        result_.exited = WIFEXITED(status);
        result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return true;
    }

    ChildSetup setup_;
    std::string outPath_, errPath_;
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    Ended result_;
    std::string output_;
};

} // namespace dl::test
