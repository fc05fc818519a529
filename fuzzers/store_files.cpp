// The cloud store's log and snapshot loader: a folder holding any bytes as its log (first input
// byte even) or its snapshot (odd) opens or is refused with a reason, and a store that opens
// takes a write and reopens with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include "cloudstore/JsonTreeStore.h"
#include "fuzzers/FuzzCheck.h"
#include "fuzzers/ScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dl::cloudstore;
    if (size == 0)
        return 0;
    const std::filesystem::path dir = dl::fuzz::ScratchFolder() / "store";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / ((data[0] & 1) ? "snapshot" : "log"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const StoreOptions options{.syncEachWrite = false, .compactAfterBytes = 8u << 20};
    std::optional<StoreError> error;
    auto store = JsonTreeStore::Open(dir, error, options);
    if (!store) {
        DL_FUZZ_CHECK(error.has_value() && !error->message.empty());
        return 0;
    }
    const auto before = store->Dump("");
    std::optional<StoreError> writeError;
    const bool wrote = store->Set("fuzz/probe", Json(42), writeError);
    store.reset();
    auto again = JsonTreeStore::Open(dir, error, options);
    DL_FUZZ_CHECK(again != nullptr);
    if (wrote) {
        const auto probe = again->Get("fuzz/probe");
        DL_FUZZ_CHECK(probe.has_value() && *probe == Json(42));
    } else {
        DL_FUZZ_CHECK(again->Dump("") == before);
    }
    return 0;
}
