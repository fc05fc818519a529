/*
 * Writes query results straight into the caller's text, keeping whatever it already holds; when
 * the query fails, nothing is appended.
 */
#include "server/Backend.h"

#include "cloudstore/JsonText.h"

namespace dl::server {

void AppendChild(std::string_view key, const Json& value, std::string& out) {
    // `out` must not be empty: its last character, '[' or not, decides whether a comma goes first.
    out += out.back() == '[' ? "{\"key\":" : ",{\"key\":";
    cloudstore::AppendJsonString(key, out);
    out += ",\"value\":";
    cloudstore::AppendJson(value, out);
    out += '}';
}

Status Backend::QueryText(const std::string& path, const cloudstore::Query& query,
                          std::string& out) {
    Children children;
    const Status status = Query(path, query, children);
    if (status != Status::Ok)
        return status;
    out += '[';
    for (const auto& [key, value] : children)
        AppendChild(key, value, out);
    out += ']';
    return Status::Ok;
}

} // namespace dl::server
