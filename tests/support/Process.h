#pragma once
// Runs a program without a shell and collects its exit code and output, for tests that drive
// our command-line tools or a peer program.
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace dl::test {

struct ProcessResult {
    int status = -1; // the exit code, or -1 when it could not run or was killed
    std::string out, err;
};

inline std::string SlurpFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `argv[0]` is the program's path. Standard input is `input`; output passes through files in
// `scratchDir`.
inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& scratchDir,
                                const std::string& input = {}) {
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
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
