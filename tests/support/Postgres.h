#pragma once
// A throwaway PostgreSQL 15 cluster for tests: initdb in a temporary folder, the server on a
// Unix socket in that folder (no TCP port), stopped and removed when the object goes. As root
// (CI) the cluster runs as the unprivileged "postgres" user, since PostgreSQL refuses root.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/Process.h"

namespace dl::test {

class Postgres {
public:
    Postgres() {
        bin_ = FindBin();
        if (bin_.empty())
            return;
        char pattern[] = "/tmp/driftlane-pg-XXXXXX";
        if (!::mkdtemp(pattern))
            return;
        dir_ = pattern;
        ::chmod(dir_.c_str(), 0755);
        if (::geteuid() == 0) {
            runAs_ = {"/usr/sbin/runuser", "-u", "postgres", "--"};
            if (::chown(dir_.c_str(), UserId("postgres"), static_cast<gid_t>(-1)) != 0)
                return;
        }
        if (Run({bin_ + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-U", "driftlane",
                 "--no-sync", "-E", "UTF8", "--locale=C"})
                .status != 0)
            return;
        ready_ = Start();
    }
    ~Postgres() {
        Stop();
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    Postgres(const Postgres&) = delete;
    Postgres& operator=(const Postgres&) = delete;

    // False when PostgreSQL is not installed or would not start (the reason is in Log()).
    [[nodiscard]] bool Ready() const { return ready_; }
    [[nodiscard]] std::string Url() const {
        return "host=" + dir_ + " port=5432 dbname=postgres user=driftlane";
    }
    [[nodiscard]] std::string Log() const { return SlurpFile(dir_ + "/log"); }

    bool Start() {
        return Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/log", "-w", "-o",
                    "-c listen_addresses='' -c unix_socket_directories=" + dir_ +
                        " -c fsync=off -c max_connections=200",
                    "start"})
                   .status == 0;
    }
    void Stop() {
        if (!dir_.empty() && std::filesystem::exists(dir_ + "/data/postmaster.pid"))
            Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "stop"});
    }

private:
    static std::string FindBin() {
        for (const char* v : {"17", "16", "15"}) {
            const std::string b = std::string("/usr/lib/postgresql/") + v + "/bin";
            if (std::filesystem::exists(b + "/initdb"))
                return b;
        }
        return {};
    }
    static uid_t UserId(const char* name) {
        const ProcessResult r = RunProcess({"/usr/bin/id", "-u", name}, "/tmp");
        return static_cast<uid_t>(std::atoi(r.out.c_str()));
    }
    ProcessResult Run(std::vector<std::string> argv) {
        std::vector<std::string> full = runAs_;
        full.insert(full.end(), argv.begin(), argv.end());
        return RunProcess(full, dir_);
    }

    std::string bin_, dir_;
    std::vector<std::string> runAs_;
    bool ready_ = false;
};

} // namespace dl::test
