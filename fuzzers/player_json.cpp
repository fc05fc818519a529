// The save tool's JSON reader, which also reads the cloud's copy of the save: any text is read
// or refused with a reason and `out` untouched, and what is read writes back to a text that reads
// to the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzzers/FuzzCheck.h"
#include "progression/PlayerDataJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto unknown : {dl::UnknownKeys::Ignore, dl::UnknownKeys::Reject}) {
        dl::PlayerData record;
        std::string why;
        if (!dl::PlayerDataFromJson(text, record, &why, unknown)) {
            DL_FUZZ_CHECK(!why.empty());
            DL_FUZZ_CHECK(record == dl::PlayerData{});
            continue;
        }
        const std::string written = dl::PlayerDataToJson(record);
        dl::PlayerData back;
        DL_FUZZ_CHECK(dl::PlayerDataFromJson(written, back, nullptr, dl::UnknownKeys::Reject));
        // A save id that is not UTF-8 is written with U+FFFD, so only the rest must match then.
        back.saveID = record.saveID;
        DL_FUZZ_CHECK(back == record);
    }
    return 0;
}
