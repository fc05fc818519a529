// The save record as flat JSON (the save tool's form).
#include "progression/PlayerDataJson.h"

#include <limits>

#include "Fixture.h"

namespace dl {
namespace {

TEST(PlayerDataJson, WritesTheMembersInOrderWithoutWhiteSpace) {
    PlayerData d = test::SampleRecord();
    // Quote, backslash, control, UTF-8, and a stray byte that comes out as U+FFFD.
    d.saveID = "q\"\\\n\xc3\xa9\xff";
    d.shipList = std::vector<bool>{true, false};
    // The lowest 64-bit value has no positive counterpart, so a writer that printed a minus sign
    // and then the negated number would overflow here.
    d.lastSharedTimeBinary = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(
        PlayerDataToJson(d),
        "{\"playerDataVersion\":4,\"lastCloudSyncTimeBinary\":0,\"lastLocalSaveTimeBinary\":" +
            std::to_string(d.lastLocalSaveTimeBinary) +
            ",\"saveID\":\"q\\\"\\\\\\n\xc3\xa9\xef\xbf\xbd\",\"premiumCurrency\":12345,"
            "\"commonCurrency\":67890,\"highscore\":900,\"performance\":42,"
            "\"damageReduction\":1,\"sideThrusters\":2,\"baseSpeed\":3,\"boosterFrequency\":4,"
            "\"coinMult\":5,\"spacing\":6,\"checkpointSpacing\":7,\"checkpointHeal\":8,"
            "\"betterArmor\":9,\"shieldCap\":10,\"shipID\":1,\"shipList\":[true,false],"
            "\"music\":false,\"sound\":true,\"graphics\":1,\"fps\":2,"
            "\"lastSharedTimeBinary\":-9223372036854775808}");
    // A default record holds neither a save id nor a ship list. Both members are still written, as
    // null, which keeps "absent" apart from an empty string or list.
    PlayerData absent;
    const std::string json = PlayerDataToJson(absent);
    EXPECT_NE(json.find("\"saveID\":null"), std::string::npos);
    EXPECT_NE(json.find("\"shipList\":null"), std::string::npos);
}

TEST(PlayerDataJson, ReadsBackWhatItWrites) {
    PlayerData extreme;
    extreme.saveID = "\xf0\x9f\x9a\x80 rocket";
    // This list is present but has no elements. It must come back as an empty list, not as the
    // absent one that PlayerData{} carries in the loop below.
    extreme.shipList = std::vector<bool>{};
    extreme.premiumCurrency = std::numeric_limits<std::int64_t>::max();
    extreme.commonCurrency = std::numeric_limits<std::int64_t>::min();
    extreme.graphics = std::numeric_limits<std::int32_t>::min();
    for (const PlayerData& d : {test::SampleRecord(), PlayerData{}, extreme}) {
        PlayerData back;
        std::string error;
        // With Reject the reader fails on a name it does not know, so a member spelt differently
        // by writer and reader shows up as an error instead of being dropped.
        ASSERT_TRUE(PlayerDataFromJson(PlayerDataToJson(d), back, &error, UnknownKeys::Reject))
            << error;
        EXPECT_EQ(back, d);
    }
}

TEST(PlayerDataJson, AcceptsSpacingEscapesMissingAndUnknownKeys) {
    PlayerData d;
    std::string error;
    ASSERT_TRUE(PlayerDataFromJson(
        " {\n \"highscore\" : 7 , \"saveID\":\"a\\u00e9\\ud83d\\ude80\\/\", \"extra\": "
        "{\"deep\":[1,2.5e3,\"x\",null,true]}, \"shipList\" : [ true , false ] }\n",
        d, &error))
        << error;
    EXPECT_EQ(d.highscore, 7);
    // The surrogate pair joins into one code point: 0x10000 + 0x3d * 0x400 + 0x280 = 0x1f680,
    // which is f0 9f 9a 80 in UTF-8.
    EXPECT_EQ(d.saveID, "a\xc3\xa9\xf0\x9f\x9a\x80/");
    EXPECT_EQ(d.shipList, (std::vector<bool>{true, false}));
    EXPECT_EQ(d.playerDataVersion, 0);
    EXPECT_FALSE(PlayerDataFromJson("{\"extra\":1}", d, &error, UnknownKeys::Reject));
    EXPECT_NE(error.find("unknown member \"extra\""), std::string::npos);
}

TEST(PlayerDataJson, RejectsWhatIsNotARecord) {
    // The large numbers lie one step past a limit: 2^63 and -2^63 - 1 for the 64-bit score, 2^31
    // for the 32-bit ship id. 1e3 is refused although its value is whole, and a repeated key fails
    // instead of letting the last one win.
    const char* bad[] = {
        "",
        "[]",
        "{",
        "{\"highscore\":}",
        "{\"highscore\":1.5}",
        "{\"highscore\":1e3}",
        "{\"highscore\":01}",
        "{\"highscore\":9223372036854775808}",
        "{\"highscore\":-9223372036854775809}",
        "{\"shipID\":2147483648}",
        "{\"shipID\":null}",
        "{\"music\":1}",
        "{\"saveID\":5}",
        "{\"shipList\":[1]}",
        "{\"shipList\":[true,]}",
        "{\"highscore\":1,\"highscore\":2}",
        "{\"saveID\":\"unterminated}",
        "{\"saveID\":\"\\ud800\"}",
        "{\"saveID\":\"tab\there\"}",
        "{\"highscore\":1} trailing",
        "{\"highscore\":1,}",
        "{\"x\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]"
        "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
    };
    for (const char* json : bad) {
        SCOPED_TRACE(json);
        // The record starts filled so that a half-done read shows. In {"highscore":1,} the score
        // parses before the stray comma fails the text, yet the sample's 900 must survive.
        PlayerData d = test::SampleRecord();
        std::string error;
        EXPECT_FALSE(PlayerDataFromJson(json, d, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(d, test::SampleRecord());
    }
}

} // namespace
} // namespace dl
