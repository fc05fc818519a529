#pragma once
// Small blocking HTTP client over libcurl for the remote cloud's clients: JSON bodies, connect
// and total timeouts, a cap on the answer's size, http and https only. Call it from a worker
// thread, never from the frame.
#include <cstddef>
#include <string>

namespace dl {

struct HttpAnswer {
    // 0 when no answer arrived (no connection, a timeout, an answer over the cap).
    int status = 0;
    std::string body;
    std::string error; // why there was no answer
};

struct HttpJsonRequest {
    std::string method = "GET";
    std::string url;
    std::string body;
    std::string bearer; // sent as "Authorization: Bearer ..." when not empty
    long connectTimeoutMs = 3000;
    long totalTimeoutMs = 10000;
    std::size_t maxAnswerBytes = 1 << 20;
};

[[nodiscard]] HttpAnswer SendHttp(const HttpJsonRequest& request);

// "saves/u1" -> "saves/u1" with every byte outside [A-Za-z0-9-._~/] percent-escaped.
[[nodiscard]] std::string EscapePath(const std::string& path);
// Percent-escapes every byte outside [A-Za-z0-9-._~].
[[nodiscard]] std::string EscapeQueryValue(const std::string& value);

} // namespace dl
