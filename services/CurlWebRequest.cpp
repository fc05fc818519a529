/*
 * Downloads pictures one at a time on a worker thread and decodes them to RGBA pixels. A request
 * queues a job and returns an operation at once; the worker fetches, checks and decodes, then
 * completes the operation through the runtime of the requesting thread. The mutex guards the queue
 * and the stop flag and is released while a job runs. Size limits apply at each stage: bytes
 * received, pixels claimed and memory the decoder asks for. Failures come back as results with an
 * error text.
 */
#include "services/CurlWebRequest.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <curl/curl.h>

#include "platform/Runtime.h"

namespace dl::detail {
// What the decoder may ask for at once. A picture within the pixel cap never needs more; a
// file of a few bytes that claims a chunk of gigabytes gets nothing and fails as corrupt.
constexpr std::size_t kMaxDecoderAllocation = 64u << 20;
inline void* DecoderMalloc(std::size_t size) {
    return size > kMaxDecoderAllocation ? nullptr : std::malloc(size);
}
// A refusal leaves the old block valid, as a failed realloc does, so the decoder still has it to
// free.
inline void* DecoderRealloc(void* p, std::size_t size) {
    return size > kMaxDecoderAllocation ? nullptr : std::realloc(p, size);
}
} // namespace dl::detail

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
// These must be defined before the include that brings in the implementation, and stb_image
// demands the three together or none.
#define STBI_MALLOC(size) dl::detail::DecoderMalloc(size)
#define STBI_REALLOC(p, size) dl::detail::DecoderRealloc(p, size)
#define STBI_FREE(p) std::free(p)
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace dl {

namespace {

struct Body {
    std::string bytes;
    std::size_t cap;
    bool tooLarge = false;
};

// curl takes a return value other than the number of bytes offered as an error and ends the
// transfer. With a cap of 100 and 90 bytes held, a piece of 20 is refused whole, while one of 10
// just fits. The flag tells Fetch the reason.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t n = size * count;
    if (body->bytes.size() + n > body->cap) {
        body->tooLarge = true;
        return 0; // stops the transfer
    }
    body->bytes.append(data, n);
    return n;
}

std::string Scheme(const std::string& url) {
    const auto colon = url.find("://");
    if (colon == std::string::npos)
        return "";
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

WebImageResult Failure(std::string why) {
    WebImageResult r;
    r.error = std::move(why);
    return r;
}

} // namespace

// curl is initialised before the worker that uses it starts. The thread starts in the body, not in
// the initialiser list, because it uses the mutex and queue at once.
CurlWebRequest::CurlWebRequest(Limits limits) : limits_(limits) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    worker_ = std::thread([this] { WorkerLoop(); });
}

CurlWebRequest::~CurlWebRequest() {
    {
        // The flag is set under the lock so that the worker cannot miss it between testing its
        // condition and going to sleep. Jobs still queued never run, but join waits for one
        // already running.
        std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear(); // pictures nobody will look at
    }
    wake_.notify_all();
    worker_.join();
}

void CurlWebRequest::WorkerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // Tested before the queue, so a stop wins over waiting jobs.
        if (stop_)
            return;
        auto run = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked during the job, so GetTexture can queue more without waiting for a download.
        lock.unlock();
        run();
        lock.lock();
    }
}

Operation<WebImageResult> CurlWebRequest::GetTexture(std::string url) {
    Completer<WebImageResult> done;
    auto op = done.GetOperation();
    // Taken on the calling thread, since the job runs on the worker. With a runtime the operation
    // completes in its queue, without one on the worker itself. The pointer is raw, so the runtime
    // must outlive the job.
    Runtime* runtime = Runtime::CurrentOrNull();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back([this, done, runtime, url = std::move(url)]() mutable {
            WebImageResult result = Fetch(url);
            if (runtime == nullptr) {
                done.Complete(std::move(result));
                return;
            }
            runtime->Post(
                [done, result = std::move(result)]() mutable { done.Complete(std::move(result)); });
        });
    }
    wake_.notify_one();
    return op;
}

WebImageResult CurlWebRequest::Fetch(const std::string& url) const {
    const std::string scheme = Scheme(url);
    // Refused before curl is involved, so the error can name the scheme.
    if (scheme != "http" && scheme != "https" && scheme != "file")
        return Failure("unsupported URL scheme \"" + scheme + "\"");
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return Failure("curl could not start");
    Body body{{}, limits_.maxBodyBytes};
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only these, also after a redirect: a web page must not send us to a local file.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits_.totalTimeoutMs);
    // Turns down a file whose announced length is over the limit; Collect enforces the same limit
    // on the bytes that really arrive.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(limits_.maxBodyBytes));
    // Keeps curl from using signals for its timeouts, which do not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An HTTP status of 400 or above becomes a failed transfer, so an error page never reaches the
    // decoder.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Checked before the general error, because a stop by Collect would otherwise be reported as a
    // mere write failure.
    if (body.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return Failure("image larger than " + std::to_string(limits_.maxBodyBytes) + " bytes");
    if (code != CURLE_OK)
        return Failure(std::string("download failed: ") +
                       (message[0] != '\0' ? message : curl_easy_strerror(code)));

    const auto* bytes = reinterpret_cast<const stbi_uc*>(body.bytes.data());
    const int length = static_cast<int>(body.bytes.size());
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(bytes, length, &w, &h, &channels) == 0 || w <= 0 || h <= 0)
        return Failure(std::string("not an image: ") + stbi_failure_reason());
    // Checked before decoding, so a small file that claims a huge picture allocates nothing.
    if (static_cast<std::size_t>(w) * static_cast<std::size_t>(h) > limits_.maxPixels)
        return Failure("image of " + std::to_string(w) + "x" + std::to_string(h) +
                       " pixels is larger than allowed");
    // The final 4 asks for RGBA whatever the file holds; `channels` receives the file's own count.
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &w, &h, &channels, 4);
    if (pixels == nullptr)
        return Failure(std::string("image could not be decoded: ") + stbi_failure_reason());
    WebImageResult r;
    r.ok = true;
    r.image.width = w;
    r.image.height = h;
    // Four bytes per pixel: 100x50 copies 20000 bytes. The cast comes first so that the product is
    // not computed in int. The copy lets the decoder's buffer be freed right after.
    r.image.pixels.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return r;
}

} // namespace dl
