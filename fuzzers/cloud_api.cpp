// The cloud service's request handling over its own storage engine: any method, target, body
// and session gets an answer with a status and a JSON body, and the helpers that take a target
// apart (percent-decoding, path splitting) refuse what they cannot read instead of passing it on.
//
// Input: byte 0 picks the method and whether a valid session goes along; the rest up to the
// first newline is the target, the rest the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzzers/FuzzCheck.h"
#include "server/AccessRule.h"
#include "server/Api.h"
#include "server/ServiceTokens.h"
#include "server/StoreBackend.h"

namespace {

using namespace dl::server;

struct Service {
    std::filesystem::path dir;
    std::unique_ptr<StoreBackend> backend;
    std::unique_ptr<ServiceTokens> tokens;
    Metrics metrics;
    std::unique_ptr<Api> api;
    std::string session;

    Service() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "driftlane-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        dir = pattern;
        std::string error;
        backend = StoreBackend::Open(dir / "store", error);
        tokens = ServiceTokens::Open(dir / "signing.key", TokenConfig{}, error);
        if (!backend || !tokens)
            std::abort();
        ApiConfig config;
        config.passwordCost = PasswordCost::Minimal();
        api = std::make_unique<Api>(*backend, *tokens, metrics, config);
        session = tokens->IssueSession(Identity{"fuzzer", "f@example.org", "Fuzz", ""});
    }
    ~Service() {
        api.reset();
        backend.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Service service;
    if (size == 0)
        return 0;
    static const char* const kMethods[] = {"GET", "PUT", "POST", "DELETE"};
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t newline = rest.find('\n');
    ApiRequest request;
    request.method = kMethods[data[0] & 3];
    request.target = std::string(rest.substr(0, newline));
    request.body = newline == std::string_view::npos ? "" : std::string(rest.substr(newline + 1));
    if (data[0] & 4)
        request.authorization = "Bearer " + service.session;
    request.clientAddress = "10.0.0." + std::to_string(data[0] >> 3);

    const ApiResponse response = service.api->Handle(request);
    DL_FUZZ_CHECK(response.status >= 200 && response.status < 600);
    if (response.contentType == "application/json")
        DL_FUZZ_CHECK(!nlohmann::json::parse(response.body, nullptr, false).is_discarded());
    (void)Api::RouteOf(request);

    for (const bool plus : {false, true}) {
        std::string decoded;
        if (PercentDecode(rest, decoded, plus))
            DL_FUZZ_CHECK(decoded.find('\0') == std::string::npos && decoded.size() <= rest.size());
    }
    std::vector<std::string> parts;
    if (SplitPath(rest, parts))
        for (const std::string& part : parts)
            DL_FUZZ_CHECK(!part.empty() && part.find('/') == std::string::npos);
    return 0;
}
