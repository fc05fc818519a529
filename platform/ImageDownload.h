#pragma once
// HTTP GET of a picture, decoded into a texture: what the account screen needs of the web
// request facility. Completes later with the texture or with the kind of failure.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Operation.h"

namespace dl {

// Pixels in memory, 8-bit RGBA, rows top to bottom.
struct Texture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

enum class WebRequestResult {
    Success,
    ConnectionError,     // no answer: name, connection, timeout, refused URL scheme
    ProtocolError,       // an HTTP error status
    DataProcessingError, // an answer that is not a picture we can decode (or is too large)
};

struct TextureResponse {
    WebRequestResult result = WebRequestResult::ConnectionError;
    long httpStatus = 0;
    std::string error;                      // for the log
    std::shared_ptr<const Texture> texture; // present on Success
};

class ImageDownload {
public:
    virtual ~ImageDownload() {
        if (current_ == this)
            current_ = nullptr;
    }
    [[nodiscard]] static ImageDownload* Current() { return current_; }
    static void SetCurrent(ImageDownload* download) { current_ = download; }

    [[nodiscard]] virtual Operation<TextureResponse> GetTexture(const std::string& url) = 0;

private:
    static inline ImageDownload* current_ = nullptr;
};

} // namespace dl
