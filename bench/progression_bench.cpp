// The save file: encoding and decoding one record, a save request (the main thread's part, and
// the wait until it is durable), and
// the same encode/decode run by .NET's BinaryFormatter (under Mono) for comparison.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/AllocCounter.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "progression/PlayerDataCodec.h"
#include "progression/SaveSystem.h"
#include "progression/Variables.h"
#include "support/PeerRecord.h"
#include "tests/support/MonoPeer.h"
#include "tests/support/TempDir.h"

namespace {

// The record the .NET peer benchmarks (tests/interop/SavePeer.cs, case "full").
dl::PlayerData Sample() {
    return dl::test::PeerRecord();
}

void PlayerDataEncode(benchmark::State& state) {
    const dl::PlayerData d = Sample();
    std::vector<std::uint8_t> out;
    dl::EncodePlayerData(d, out);
    dl::bench::AllocCounter::Scope allocs;
    for (auto _ : state) {
        dl::EncodePlayerData(d, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocs/op"] = allocs.PerIteration(state);
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(PlayerDataEncode);

void PlayerDataDecode(benchmark::State& state) {
    const auto bytes = dl::EncodePlayerData(Sample());
    dl::bench::AllocCounter::Scope allocs;
    for (auto _ : state) {
        dl::PlayerData d;
        if (dl::DecodePlayerData(bytes, d) != dl::DecodeStatus::Ok)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(d.highscore);
    }
    state.counters["allocs/op"] = allocs.PerIteration(state);
}
BENCHMARK(PlayerDataDecode);

// The reader that takes any standard stream, on the same bytes (what a file from a .NET build
// with another library name costs).
void PlayerDataDecodeGeneral(benchmark::State& state) {
    const auto bytes = dl::EncodePlayerData(Sample());
    for (auto _ : state) {
        dl::PlayerData d;
        if (dl::detail::DecodePlayerDataGeneral(bytes, d) != dl::DecodeStatus::Ok)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(d.highscore);
    }
}
BENCHMARK(PlayerDataDecodeGeneral);

// The save benchmarks' data folder: a fresh one with the player's state loaded from it, the
// log kept quiet; at the end the last write is waited for and the folder let go.
struct SaveFolder {
    dl::test::TempDir dir;
    dl::LogCapture quiet;
    SaveFolder() {
        dl::files::SetDataFolder(dir.Path());
        dl::Variables::Globals::Reset();
        dl::Variables::LoadData();
    }
    ~SaveFolder() {
        (void)dl::SaveSystem::Flush();
        dl::files::SetDataFolder("");
        dl::Variables::Globals::Reset();
    }
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;
};

// Variables::SaveData(false) as the main thread pays for it: stamp, encode, hand the bytes to
// the writer thread (and wake it). Each request finds the writer idle, as a save at the end of
// a run does; the wait for the previous write (temporary file, fsync, rename, folder fsync) is
// outside the timing. The CPU column is this thread's alone.
void SaveRequestWithFsync(benchmark::State& state) {
    SaveFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        if (!dl::SaveSystem::Flush())
            state.SkipWithError("a save did not reach the disk");
        state.ResumeTiming();
        dl::Variables::SaveData(false);
    }
}
BENCHMARK(SaveRequestWithFsync)->Unit(benchmark::kMicrosecond);

// Requests back to back, faster than the disk: the writer is always busy, and the requests
// that arrive meanwhile fold into its next write. writes_per_request says how many got a
// write of their own.
void SaveRequestBurst(benchmark::State& state) {
    SaveFolder folder;
    std::atomic<std::int64_t> writes{0};
    dl::files::SetWriteFaultHook([&](dl::files::WriteStep s) {
        if (s == dl::files::WriteStep::CreateTemp)
            writes.fetch_add(1, std::memory_order_relaxed);
        return 0;
    });
    (void)dl::SaveSystem::Flush();
    writes = 0;
    for (auto _ : state)
        dl::Variables::SaveData(false);
    if (!dl::SaveSystem::Flush())
        state.SkipWithError("the last save did not reach the disk");
    state.counters["writes_per_request"] =
        static_cast<double>(writes.load()) / static_cast<double>(state.iterations());
    dl::files::SetWriteFaultHook({});
}
BENCHMARK(SaveRequestBurst)->Unit(benchmark::kMicrosecond);

// A save request and the wait until it is on disk (SaveSystem::Flush): what the exit path and
// the start-up load pay, dominated by the two fsyncs, so it depends on the disk under the
// temporary folder. CPU is the main thread's alone (it sleeps while the writer works).
void SaveRequestUntilDurable(benchmark::State& state) {
    SaveFolder folder;
    for (auto _ : state) {
        dl::Variables::SaveData(false);
        if (!dl::SaveSystem::Flush())
            state.SkipWithError("a save did not reach the disk");
    }
}
BENCHMARK(SaveRequestUntilDurable)->Unit(benchmark::kMicrosecond);

// Runs the .NET peer's own timing loop and ours in the same run; reports both and the ratios.
void NetPeerRatio(benchmark::State& state) {
    std::string why;
    auto peer = dl::test::MonoPeer::Get(&why);
    if (!peer) {
        state.SkipWithError(why.c_str());
        return;
    }
    const int n = 20000;
    double netEncode = 0, netDecode = 0;
    for (auto _ : state) {
        const auto r = (*peer)({"bench", std::to_string(n)});
        if (r.status != 0 || std::sscanf(r.out.c_str(), "encode_ns=%lf decode_ns=%lf", &netEncode,
                                         &netDecode) != 2) {
            state.SkipWithError(("peer failed: " + r.err).c_str());
            return;
        }
    }
    const dl::PlayerData d = Sample();
    std::vector<std::uint8_t> out;
    const int ours = 200000;
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    for (int i = 0; i < ours; ++i) {
        dl::EncodePlayerData(d, out);
        benchmark::DoNotOptimize(out.data());
    }
    const double encode =
        std::chrono::duration<double, std::nano>(clock::now() - t0).count() / ours;
    t0 = clock::now();
    for (int i = 0; i < ours; ++i) {
        dl::PlayerData back;
        dl::DecodePlayerData(out, back);
        benchmark::DoNotOptimize(back.highscore);
    }
    const double decode =
        std::chrono::duration<double, std::nano>(clock::now() - t0).count() / ours;
    state.counters["net_encode_ns"] = netEncode;
    state.counters["net_decode_ns"] = netDecode;
    state.counters["our_encode_ns"] = encode;
    state.counters["our_decode_ns"] = decode;
    state.counters["encode_x_faster"] = netEncode / encode;
    state.counters["decode_x_faster"] = netDecode / decode;
}
BENCHMARK(NetPeerRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
