#include "services/WebImageDownload.h"

#include <memory>
#include <utility>

#include "platform/WebRequest.h"
#include "services/ServiceFaults.h"

namespace dl {
namespace {

TextureResponse Convert(const WebImageResult& r) {
    TextureResponse response;
    if (!r.ok) {
        response.error = r.error;
        return response;
    }
    auto texture = std::make_shared<Texture>();
    texture->width = r.image.width;
    texture->height = r.image.height;
    texture->rgba = r.image.pixels;
    response.result = WebRequestResult::Success;
    response.texture = std::move(texture);
    return response;
}

// Looks at the request once a frame until it has its answer. Without a running runtime the
// look would come back at once, forever: that ends the wait instead.
void Watch(Operation<WebImageResult> request, Completer<TextureResponse> done) {
    static thread_local bool watching = false;
    if (request.IsDone()) {
        done.Complete(Convert(request.Result()));
        return;
    }
    if (watching) {
        TextureResponse none;
        none.error = "no frames to wait for the answer in";
        done.Complete(std::move(none));
        return;
    }
    watching = true;
    DeliverAfterFrames(0, [request, done] { Watch(request, done); });
    watching = false;
}

} // namespace

Operation<TextureResponse> WebImageDownload::GetTexture(const std::string& url) {
    Completer<TextureResponse> done;
    Watch(web_.GetTexture(url), done);
    return done.GetOperation();
}

} // namespace dl
