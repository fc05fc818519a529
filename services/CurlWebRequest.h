#pragma once
// The web request facility over libcurl: http, https and file URLs only (redirects to http and
// https only), connect and total timeouts, a cap on the body and one on the decoded picture's
// pixel count, decoding through stb_image. Requests run in order on a worker thread; the
// result arrives through the runtime's main-thread queue (on the worker when no runtime runs).
// Destroy it before the runtime.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/WebRequest.h"

namespace dl {

struct WebRequestLimits {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;
    std::size_t maxBodyBytes = 8u << 20;
    std::size_t maxPixels = 2048u * 2048u;
};

class CurlWebRequest : public WebRequest {
public:
    using Limits = WebRequestLimits;

    explicit CurlWebRequest(Limits limits = {});
    ~CurlWebRequest() override;
    CurlWebRequest(const CurlWebRequest&) = delete;
    CurlWebRequest& operator=(const CurlWebRequest&) = delete;

    Operation<WebImageResult> GetTexture(std::string url) override;

    // Fetches and decodes on the calling thread (what the worker runs).
    [[nodiscard]] WebImageResult Fetch(const std::string& url) const;

private:
    void WorkerLoop();

    Limits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::thread worker_;
};

} // namespace dl
