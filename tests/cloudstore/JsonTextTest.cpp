// The query answers' JSON text is the same, byte for byte, as nlohmann's compact dump.
#include <gtest/gtest.h>

#include <limits>

#include "cloudstore/JsonText.h"

namespace dl::cloudstore {
namespace {

using Json = nlohmann::json;

TEST(JsonText, SameBytesAsDump) {
    static constexpr char kControls[] = "controls \b\f\n\r\t \x01\x1f\x7f\0end";
    const Json table[] = {
        nullptr,
        true,
        false,
        0,
        -7,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(),
        0.5,
        1.0,
        -1e300,
        "",
        "plain",
        "quote \" backslash \\ slash /",
        std::string(kControls, sizeof kControls - 1), // a NUL inside too
        "\xc3\xa9\xf0\x9f\x9a\x80",                   // é and a rocket stay as they are
        Json::array(),
        Json::object(),
        Json::array({1, "two", nullptr, Json::array({3.25})}),
        {{"highscore", 12}, {"nickname", "a\"b"}, {"z", {{"deep", {1, 2}}}}, {"\x01key", false}},
    };
    for (const Json& value : table) {
        std::string text = "prefix:";
        AppendJson(value, text);
        EXPECT_EQ(text, "prefix:" + value.dump()) << value.dump();
    }
}

} // namespace
} // namespace dl::cloudstore
