// The profile picture decoder: any bytes behind a picture URL give a picture within the pixel
// cap or a failure with a reason. The bytes come through a file URL, the same path through
// curl and stb_image that a download takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "fuzzers/FuzzCheck.h"
#include "fuzzers/ScratchFolder.h"
#include "services/CurlWebRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const dl::WebRequestLimits limits{.connectTimeoutMs = 1000,
                                             .totalTimeoutMs = 5000,
                                             .maxBodyBytes = 1u << 20,
                                             .maxPixels = 512u * 512u};
    static const dl::CurlWebRequest web(limits);
    const std::filesystem::path file = dl::fuzz::ScratchFolder() / "picture";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const dl::WebImageResult r = web.Fetch("file://" + file.string());
    if (!r.ok) {
        DL_FUZZ_CHECK(!r.error.empty());
        return 0;
    }
    DL_FUZZ_CHECK(r.image.width > 0 && r.image.height > 0);
    const std::size_t pixels =
        static_cast<std::size_t>(r.image.width) * static_cast<std::size_t>(r.image.height);
    DL_FUZZ_CHECK(pixels <= limits.maxPixels);
    DL_FUZZ_CHECK(r.image.pixels.size() == pixels * 4);
    return 0;
}
