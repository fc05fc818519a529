#pragma once
// HTTP GET of an image into a texture (the account screen's profile picture). The request
// completes later, on the main thread, with the decoded picture or a reason it has none.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Operation.h"

namespace dl {

// Pixels as 8-bit RGBA, rows from the top, `width` * `height` * 4 bytes.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

struct WebImageResult {
    bool ok = false;
    std::string error; // for the log when !ok; never holds more of the URL than its scheme
    RgbaImage image;
};

class WebRequest {
public:
    virtual ~WebRequest() = default;

    // The facility the game uses, or nullptr when there is none. Set on the main thread.
    [[nodiscard]] static WebRequest* Current() { return Slot(); }
    static void SetCurrent(WebRequest* request) { Slot() = request; }

    // Fetches `url` and decodes it as an image.
    virtual Operation<WebImageResult> GetTexture(std::string url) = 0;

private:
    static WebRequest*& Slot() {
        static WebRequest* current = nullptr;
        return current;
    }
};

} // namespace dl
