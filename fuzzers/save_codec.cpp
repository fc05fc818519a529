// The save file reader: any bytes decode or are refused with a reason, the shortcut for our own
// layout agrees with the general reader, and whatever decodes encodes and decodes to itself.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzzers/FuzzCheck.h"
#include "progression/PlayerDataCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    dl::PlayerData fast, general;
    std::string why;
    const dl::DecodeStatus a = dl::DecodePlayerData(bytes, fast, &why);
    const dl::DecodeStatus b = dl::detail::DecodePlayerDataGeneral(bytes, general);
    DL_FUZZ_CHECK(a == b);
    if (a != dl::DecodeStatus::Ok) {
        DL_FUZZ_CHECK(!why.empty());
        return 0;
    }
    DL_FUZZ_CHECK(fast == general);
    const auto again = dl::EncodePlayerData(fast);
    dl::PlayerData back;
    DL_FUZZ_CHECK(dl::DecodePlayerData(again, back) == dl::DecodeStatus::Ok);
    DL_FUZZ_CHECK(back == fast);
    return 0;
}
