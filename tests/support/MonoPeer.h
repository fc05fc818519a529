#pragma once
// The .NET save peer (tests/interop/SavePeer.cs), compiled with Mono's mcs on first use and run
// with mono. The program is built as Assembly-CSharp.exe so that .NET names its library exactly
// as our files do, which lets tests compare whole files byte for byte.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace dl::test {

class MonoPeer {
public:
    struct Result {
        int status = -1; // exit code, or -1 when it could not run
        std::string out, err;
    };

    // The peer, compiled if needed, or nothing with the reason in `why` (mono not installed,
    // or the program does not compile).
    static std::optional<MonoPeer> Get(std::string* why) {
        const std::string mcs = Which("mcs"), mono = Which("mono");
        if (mcs.empty() || mono.empty()) {
            *why = "Mono is not installed (no " + std::string(mcs.empty() ? "mcs" : "mono") +
                   " on PATH); scripts/setup installs mono-mcs and mono-runtime";
            return std::nullopt;
        }
        namespace fs = std::filesystem;
        const fs::path source =
            fs::path(__FILE__).parent_path().parent_path() / "interop" / "SavePeer.cs";
        const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path() / "mono-peer";
        const fs::path exe = dir / "Assembly-CSharp.exe";
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (!fs::exists(exe) || fs::last_write_time(exe, ec) < fs::last_write_time(source, ec)) {
            // Compile in a private folder and move the result in, so parallel tests never see a
            // half-written program.
            std::string scratch = (dir / "build-XXXXXX").string();
            if (!::mkdtemp(scratch.data())) {
                *why = "cannot create " + scratch;
                return std::nullopt;
            }
            const fs::path built = fs::path(scratch) / "Assembly-CSharp.exe";
            const Result r =
                Run({mcs, "-nologo", "-out:" + built.string(), source.string()}, scratch);
            if (r.status != 0) {
                *why = "mcs failed: " + r.out + r.err;
                fs::remove_all(scratch, ec);
                return std::nullopt;
            }
            fs::rename(built, exe, ec);
            fs::remove_all(scratch, ec);
        }
        return MonoPeer(mono, exe.string(), dir.string());
    }

    [[nodiscard]] Result operator()(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{mono_, exe_};
        argv.insert(argv.end(), args.begin(), args.end());
        return Run(argv, dir_);
    }

    // Runs a program without a shell; its output goes through files in `scratchDir`.
    static Result Run(const std::vector<std::string>& argv, const std::string& scratchDir) {
        Result r;
        const std::string outPath =
            scratchDir + "/out-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++);
        const std::string errPath = outPath + ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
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
        r.out = Slurp(outPath);
        r.err = Slurp(errPath);
        ::unlink(outPath.c_str());
        ::unlink(errPath.c_str());
        return r;
    }

private:
    MonoPeer(std::string mono, std::string exe, std::string dir)
        : mono_(std::move(mono)), exe_(std::move(exe)), dir_(std::move(dir)) {}

    static std::string Which(const std::string& name) {
        const char* path = std::getenv("PATH");
        std::stringstream dirs(path ? path : "/usr/bin:/bin");
        std::string d;
        while (std::getline(dirs, d, ':')) {
            const std::string candidate = (d.empty() ? "." : d) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return {};
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static inline int counter_ = 0;
    std::string mono_, exe_, dir_;
};

} // namespace dl::test
