#pragma once
// driftlane-cloud started as a process for a test, on a free loopback port, on the embedded
// store in a folder of the test's (or on a PostgreSQL); killed when the object goes.
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/Process.h"

namespace dl::server {

class CloudProcess {
public:
    explicit CloudProcess(const std::string& storeDir, std::vector<std::string> extra = {})
        : CloudProcess(std::vector<std::string>{"--store", storeDir}, std::move(extra)) {}
    // On PostgreSQL instead, with the signing key in `keyFile`.
    static std::vector<std::string> OnPostgres(const std::string& url, const std::string& keyFile) {
        return {"--postgres", url, "--key-file", keyFile};
    }
    CloudProcess(std::vector<std::string> backend, std::vector<std::string> extra) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            return;
        std::vector<std::string> argv = {test::SiblingProgram("driftlane-cloud")};
        argv.insert(argv.end(), backend.begin(), backend.end());
        for (const char* a : {"--listen", "127.0.0.1:0", "--read-timeout", "1"})
            argv.emplace_back(a);
        argv.insert(argv.end(), extra.begin(), extra.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            std::vector<char*> cargv;
            for (auto& a : argv)
                cargv.push_back(a.data());
            cargv.push_back(nullptr);
            ::execv(cargv[0], cargv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        err_ = err[0];
        // "listening on 127.0.0.1:PORT"
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        const auto colon = line.rfind(':');
        if (line.rfind("listening on", 0) == 0 && colon != std::string::npos)
            port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
    }
    ~CloudProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0)
            ::close(err_);
    }

    [[nodiscard]] unsigned short Port() const { return port_; }
    // Sends SIGTERM and waits; the exit status, or -1.
    int Terminate() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // What the service wrote to its standard error so far (the access log).
    std::string Errors() {
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(err_, buffer, sizeof buffer)) > 0)
            errors_.append(buffer, static_cast<std::size_t>(n));
        return errors_;
    }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    unsigned short port_ = 0;
    std::string errors_;
};

} // namespace dl::server
