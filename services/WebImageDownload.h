#pragma once
// The account screen's picture download over the web request facility: the same request, its
// answer turned into a texture. The facility tells success from failure only, so every failure
// reads as a connection error (the screen logs them all alike).
#include "platform/ImageDownload.h"

namespace dl {

class WebRequest;

class WebImageDownload : public ImageDownload {
public:
    explicit WebImageDownload(WebRequest& web) : web_(web) {}

    [[nodiscard]] Operation<TextureResponse> GetTexture(const std::string& url) override;

private:
    WebRequest& web_;
};

} // namespace dl
