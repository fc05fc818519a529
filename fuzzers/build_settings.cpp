// The settings file: any text gives settings (the defaults where it is broken), and the web
// address it carries is one or empty.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzzers/FuzzCheck.h"
#include "platform/Log.h"
#include "scene/BuildSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dl::LogCapture quiet;
    const auto values = dl::scene::BuildSettings::Parse(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    const auto& url = values.storePageLink;
    DL_FUZZ_CHECK(url.empty() || url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0);
    return 0;
}
