#pragma once
// The .NET save peer (tests/interop/SavePeer.cs), compiled with Mono's mcs on first use and run
// with mono. The program is built as Assembly-CSharp.exe so that .NET names its library exactly
// as our files do, which lets tests compare whole files byte for byte.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Process.h"

namespace dl::test {

class MonoPeer {
public:
    using Result = ProcessResult;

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
                RunProcess({mcs, "-nologo", "-out:" + built.string(), source.string()}, scratch);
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
        return RunProcess(argv, dir_);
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
    std::string mono_, exe_, dir_;
};

} // namespace dl::test
