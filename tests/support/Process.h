#pragma once
// Runs a program without a shell and collects its exit code and output, for tests that drive
// our command-line tools or a peer program.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace dl::test {

struct ProcessResult {
    int status = -1; // the exit code, or -1 when it could not run or was killed
    std::string out, err;
    bool timedOut = false; // killed because it ran past its limit
};

// Waits for `pid`; past `limit` (when set) kills it with SIGKILL and says so. Returns the wait
// status, with `timedOut` set when the child had to be killed.
inline int WaitWithin(pid_t pid, std::chrono::milliseconds limit, bool& timedOut) {
    int status = 0;
    timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, limit.count() > 0 ? WNOHANG : 0);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return -1;
        if (limit.count() > 0 && std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            timedOut = true;
            return status;
        }
        if (limit.count() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs `body` in a forked child, which exits with its result; for code that might hang or
// die. Past `limit` the child is killed: status -1 and `timedOut`.
inline ProcessResult RunInChild(const std::function<int()>& body, std::chrono::milliseconds limit) {
    ProcessResult r;
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    if (pid < 0)
        return r;
    const int status = WaitWithin(pid, limit, r.timedOut);
    r.status = !r.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline std::string SlurpFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `argv[0]` is the program's path. Standard input is `input`; output passes through files in
// `scratchDir`. With a `limit`, a program still running after it is killed (`timedOut`).
inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& scratchDir,
                                const std::string& input = {},
                                std::chrono::milliseconds limit = {}) {
    static int counter = 0;
    ProcessResult r;
    const std::string base =
        scratchDir + "/proc-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const std::string inPath = base + ".in", outPath = base + ".out", errPath = base + ".err";
    std::ofstream(inPath, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> cargv;
    for (const auto& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) == 0) {
        const int status = WaitWithin(pid, limit, r.timedOut);
        r.status = !r.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = SlurpFile(outPath);
    r.err = SlurpFile(errPath);
    for (const auto& p : {inPath, outPath, errPath})
        ::unlink(p.c_str());
    return r;
}

// A program built next to the running test binary (build*/bin/NAME).
inline std::string SiblingProgram(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

} // namespace dl::test
