/*
 * Runs one HTTP request from start to finish on the calling thread and percent-escapes text for
 * URLs. SendHttp gives libcurl a sink that points into the answer, and Collect fills it piece by
 * piece until the transfer ends or the cap is passed. The outcome is either a status with a body
 * or an error text with the status left at 0.
 */
#include "services/HttpJsonClient.h"

#include <curl/curl.h>
#include <mutex>

namespace dl {

namespace {

struct Sink {
    std::string* body;
    std::size_t cap;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    // The cap is checked before appending, against what earlier calls have stored, so the body
    // stays within it and an answer of exactly the cap still fits.
    const std::size_t n = size * count;
    if (sink->body->size() + n > sink->cap)
        return 0; // curl stops with CURLE_WRITE_ERROR
    sink->body->append(data, n);
    return n;
}

std::string Escape(const std::string& in, bool keepSlash) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned so that the shift below gives an index from 0 to 15 even
    // above 0x7f. A space becomes "%20" and the UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : in) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           (keepSlash && c == '/');
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string EscapePath(const std::string& path) {
    return Escape(path, true);
}

std::string EscapeQueryValue(const std::string& value) {
    return Escape(value, false);
}

HttpAnswer SendHttp(const HttpJsonRequest& request) {
    // Global setup runs once per process, even when several threads send their first request
    // together.
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.error = "cannot start an HTTP request";
        return answer;
    }
    Sink sink{&answer.body, request.maxAnswerBytes};
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Accept: application/json");
    std::string auth;
    if (!request.bearer.empty()) {
        auth = "Authorization: Bearer " + request.bearer;
        headers = curl_slist_append(headers, auth.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method != "GET") {
        // libcurl keeps only a pointer to these bytes, so the request must stay alive until the
        // transfer ends. The explicit size lets a body hold zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
    const CURLcode code = curl_easy_perform(curl);
    // An HTTP error such as 404 also lands here, with its status and body kept, because libcurl is
    // not told to fail on it.
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        answer.status = static_cast<int>(status);
    } else {
        answer.error =
            code == CURLE_WRITE_ERROR ? "the answer is too large" : curl_easy_strerror(code);
        // Drops whatever part arrived before the failure.
        answer.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

} // namespace dl
