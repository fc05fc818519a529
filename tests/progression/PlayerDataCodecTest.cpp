// The save file's MS-NRBF encoding: the exact bytes we write, the streams we accept, and what
// malformed or hostile input does.
#include <chrono>
#include <cstring>
#include <limits>
#include <random>

#include "Fixture.h"

namespace dl {
namespace {

using test::SampleRecord;

// Builds streams by hand, independently of the codec.
struct Stream {
    // The bytes so far. Each method appends to them and returns the stream, so that a record can
    // be written as one chain in the order of its fields.
    std::vector<std::uint8_t> b;
    Stream& u8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Little-endian, lowest byte first: 25 becomes 19 00 00 00. The cast to unsigned comes before
    // the shift so that negative values give their two's complement bytes, with -1 as FF FF FF FF.
    Stream& i32(std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Stream& i64(std::int64_t v) {
        for (int i = 0; i < 8; ++i)
            b.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
        return *this;
    }
    // The length goes first, seven bits to a byte with the low bits leading, and the top bit set
    // while more follow. A length of 302 gives AE 02: 302 & 0x7F is 0x2E, plus 0x80, and 302 >> 7
    // is 2. The loop tests at its end so that an empty string still writes its single 0 byte.
    Stream& str(std::string_view s) {
        std::size_t n = s.size();
        do {
            b.push_back(static_cast<std::uint8_t>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0)));
            n >>= 7;
        } while (n);
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Record 0: the id of the root object, a header id of -1, then format version 1.0. Tests pass
    // another root id to show that 1 is not assumed.
    Stream& header(std::int32_t root = 1) { return u8(0).i32(root).i32(-1).i32(1).i32(0); }
    // Record 12, which ties a library id to its name. Class records refer to the library by this
    // id.
    Stream& library(std::int32_t id, std::string_view name = "Some.Library") {
        return u8(12).i32(id).str(name);
    }
};

// The order is the order on the wire. The type tables and the values in ExpectedBytes follow it by
// position, with saveID at index 3 and shipList at index 19, so a member added or moved here has
// to be added or moved there too.
const char* kNames[] = {"playerDataVersion",
                        "lastCloudSyncTimeBinary",
                        "lastLocalSaveTimeBinary",
                        "saveID",
                        "premiumCurrency",
                        "commonCurrency",
                        "highscore",
                        "performance",
                        "damageReduction",
                        "sideThrusters",
                        "baseSpeed",
                        "boosterFrequency",
                        "coinMult",
                        "spacing",
                        "checkpointSpacing",
                        "checkpointHeal",
                        "betterArmor",
                        "shieldCap",
                        "shipID",
                        "shipList",
                        "music",
                        "sound",
                        "graphics",
                        "fps",
                        "lastSharedTimeBinary"};

// The layout the writer must produce, spelled out record by record.
std::vector<std::uint8_t> ExpectedBytes(const PlayerData& d) {
    Stream s;
    s.header().library(2, "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    s.u8(5).i32(1).str("PlayerData").i32(25);
    for (const char* n : kNames)
        s.str(n);
    // Binary types: String for saveID, PrimitiveArray for shipList, Primitive for the rest.
    for (int i = 0; i < 25; ++i)
        s.u8(i == 3 ? 1 : i == 19 ? 7 : 0);
    // The primitive type codes by member: 8 is Int32, 9 is Int64, 1 is Boolean. The entry at index
    // 3 is a filler for saveID, which has no extra type information and is skipped below. The
    // entry at index 19 is the element type of the ship list.
    const std::uint8_t prim[25] = {8, 9, 9, 0, 9, 9, 9, 9, 8, 8, 8, 8, 8,
                                   8, 8, 8, 8, 8, 8, 1, 1, 1, 8, 8, 9};
    for (int i = 0; i < 25; ++i)
        if (i != 3)
            s.u8(prim[i]);
    // The library id closes the class description; the member values follow directly, with no
    // marker between them.
    s.i32(2);
    s.i32(d.playerDataVersion).i64(d.lastCloudSyncTimeBinary).i64(d.lastLocalSaveTimeBinary);
    // Ids are handed out in order of appearance. The root is 1 and the library 2, so the array
    // gets 3, or 4 when a save id string has taken 3 before it.
    std::int32_t arrayId = 3;
    if (d.saveID) {
        s.u8(6).i32(3).str(*d.saveID);
        arrayId = 4;
    } else {
        s.u8(10);
    }
    s.i64(d.premiumCurrency).i64(d.commonCurrency).i64(d.highscore).i64(d.performance);
    for (auto v :
         {d.damageReduction, d.sideThrusters, d.baseSpeed, d.boosterFrequency, d.coinMult,
          d.spacing, d.checkpointSpacing, d.checkpointHeal, d.betterArmor, d.shieldCap, d.shipID})
        s.i32(v);
    // The member holds just a reference, record 9 with the array's id, or the null record 10. The
    // array itself comes after the last member value.
    if (d.shipList)
        s.u8(9).i32(arrayId);
    else
        s.u8(10);
    s.u8(d.music).u8(d.sound).i32(d.graphics).i32(d.fps).i64(d.lastSharedTimeBinary);
    if (d.shipList) {
        // Record 15 is an array of primitives: its id, its length, the element type Boolean, then
        // one byte per ship.
        s.u8(15).i32(arrayId).i32(static_cast<std::int32_t>(d.shipList->size())).u8(1);
        for (bool v : *d.shipList)
            s.u8(v);
    }
    s.u8(11);
    return s.b;
}

DecodeStatus Decode(const std::vector<std::uint8_t>& bytes, PlayerData& out,
                    std::string* error = nullptr) {
    return DecodePlayerData(bytes, out, error);
}

// Compares the encoder with the hand-built layout for each combination of present and missing
// optional members, because these change the object ids as well as the bytes.
TEST(PlayerDataCodec, WritesTheRecordsByteForByte) {
    PlayerData full = SampleRecord();
    PlayerData noId = full;
    noId.saveID.reset();
    PlayerData noList = full;
    noList.shipList.reset();
    PlayerData neither = noId;
    neither.shipList.reset();
    // An empty list is not a missing one: it still writes a reference and an array record of
    // length 0, where a missing list writes a null.
    PlayerData emptyList = full;
    emptyList.shipList = std::vector<bool>{};
    PlayerData longId = full;
    longId.saveID = std::string(300, 'x') + "\xc3\xa9"; // a two-byte length prefix, UTF-8 text
    for (const PlayerData* d : {&full, &noId, &noList, &neither, &emptyList, &longId})
        EXPECT_EQ(EncodePlayerData(*d), ExpectedBytes(*d));

    // Without a save id the array is object 3.
    const auto bytes = EncodePlayerData(noId);
    // Read in order: record 15, id 3, length 4, element type Boolean. With a save id present the
    // id would be 4.
    const std::uint8_t arrayRecord[] = {15, 3, 0, 0, 0, 4, 0, 0, 0, 1};
    EXPECT_NE(
        std::search(bytes.begin(), bytes.end(), std::begin(arrayRecord), std::end(arrayRecord)),
        bytes.end());
}

// Encodes the sample, an empty record and one with extreme values, and decodes each by both entry
// points, so the limits of the integer types are covered on both.
TEST(PlayerDataCodec, RoundTripsEveryMember) {
    PlayerData extreme;
    extreme.playerDataVersion = std::numeric_limits<std::int32_t>::min();
    extreme.lastCloudSyncTimeBinary = -1;
    extreme.lastLocalSaveTimeBinary = std::numeric_limits<std::int64_t>::max();
    // An empty string has to come back as an empty string and not as a missing id.
    extreme.saveID = std::string();
    extreme.premiumCurrency = std::numeric_limits<std::int64_t>::min();
    extreme.commonCurrency = std::numeric_limits<std::int64_t>::max();
    extreme.shipID = -1;
    extreme.graphics = std::numeric_limits<std::int32_t>::max();
    extreme.shipList = std::vector<bool>(1000, true);
    extreme.music = true;
    for (const PlayerData& d : {SampleRecord(), PlayerData{}, extreme}) {
        PlayerData back;
        back.highscore = 5; // proves the decoder starts from a clean record
        std::string error;
        ASSERT_EQ(Decode(EncodePlayerData(d), back, &error), DecodeStatus::Ok) << error;
        EXPECT_EQ(back, d);
        // Decode may take a shortcut for the layout our writer produces. The same bytes go to the
        // general reader directly, so that it is tested on them too.
        PlayerData general;
        ASSERT_EQ(detail::DecodePlayerDataGeneral(EncodePlayerData(d), general, &error),
                  DecodeStatus::Ok)
            << error;
        EXPECT_EQ(general, d);
    }
}

// A PlayerData written as another writer may: its own ids, members reordered, some missing,
// unknown ones of every shape in between, the library declared late, untyped or widened values.
TEST(PlayerDataCodec, ReadsAnyStandardStreamForTheClass) {
    Stream s;
    // Root id 7 and library id 40 differ from the ids our writer uses, so a reader that expects
    // fixed ids fails at once.
    s.header(7).library(40);
    s.u8(5).i32(7).str("PlayerData").i32(9);
    for (const char* n : {"shipID", "extraNumber", "saveID", "extraText", "shipList", "extraObject",
                          "premiumCurrency", "playerDataVersion", "extraArray"})
        s.str(n);
    // Types: Int32, Double, String, String, PrimitiveArray(Boolean), Class, Int32 (widened into
    // Int64), Byte (widened into Int32), Object.
    s.u8(0).u8(0).u8(1).u8(1).u8(7).u8(4).u8(0).u8(0).u8(2);
    // Extra type information exists only for members that need it, in member order: Int32, Double,
    // the Boolean elements of the list, the class name and library 41 of extraObject, Int32, Byte.
    // The two strings and the member typed as Object add nothing, and a reader that gets this
    // wrong loses its place.
    s.u8(8).u8(6).u8(1).str("Other.Thing").i32(41).u8(8).u8(2);
    s.i32(40);
    s.i32(2);                         // shipID
    s.i64(0x400921FB54442D18);        // extraNumber (a double)
    // The string with id 12 comes only after the whole root object, so the reference cannot be
    // resolved while the members are being read.
    s.u8(9).i32(12);                  // saveID: reference to a later string
    s.u8(6).i32(13).str("unrelated"); // extraText
    s.u8(9).i32(30);                  // shipList: reference to a later array
    s.library(41, "Other");           // a library may precede the object using it
    s.u8(5).i32(20).str("Other.Thing").i32(2).str("a").str("b").u8(0).u8(1).u8(9).i32(41);
    // The reference back to object 7 closes a cycle. A reader that followed references as it met
    // them could go round without end.
    s.i64(5).u8(9).i32(7); // a nested object referring back to the root
    s.i32(-3);             // premiumCurrency as Int32
    s.u8(4);               // playerDataVersion as Byte
    // The five elements are made up of one null, a run of three nulls (record 13 with count 3) and
    // a boxed Int32 of 9. The run counts as three, not as one record.
    s.u8(16).i32(21).i32(5).u8(10).u8(13).u8(3).u8(8).u8(8).i32(9); // extraArray of objects
    s.u8(6).i32(12).str("my-save-id");
    // The general array form, record 7: id 30, single-dimensional, rank 1, length 3, primitive
    // Boolean elements, then true, false, true. It has to give the same list as record 15 would.
    s.u8(7).i32(30).u8(0).i32(1).i32(3).u8(0).u8(1).u8(1).u8(0).u8(1); // BinaryArray bool[3]
    s.u8(11);
    PlayerData d;
    d.highscore = 99;
    std::string error;
    ASSERT_EQ(Decode(s.b, d, &error), DecodeStatus::Ok) << error;
    // Only the five known members that the stream carries are set. The extra members leave no
    // trace, and the 99 put into highscore beforehand must be gone, since decoding starts from an
    // empty record.
    PlayerData expected;
    expected.shipID = 2;
    expected.saveID = "my-save-id";
    expected.shipList = std::vector<bool>{true, false, true};
    expected.premiumCurrency = -3;
    expected.playerDataVersion = 4;
    EXPECT_EQ(d, expected);

    // The same class without member types: ours are known by name.
    Stream u;
    u.header().library(2);
    // Record 3 lists the member names without their types. The reader must know from the names
    // that highscore takes eight bytes, music one byte and saveID a record, here a null.
    u.u8(3).i32(1).str("PlayerData").i32(3).str("highscore").str("music").str("saveID").i32(2);
    u.i64(77).u8(1).u8(10).u8(11);
    PlayerData untyped;
    ASSERT_EQ(Decode(u.b, untyped, &error), DecodeStatus::Ok) << error;
    EXPECT_EQ(untyped.highscore, 77);
    EXPECT_TRUE(untyped.music);
    EXPECT_FALSE(untyped.saveID.has_value());
}

// The stream is complete and correct but its root is another class, so the status is OtherType and
// not Malformed, and the message names the class that was found.
TEST(PlayerDataCodec, TellsAnotherTypeFromABrokenStream) {
    Stream other;
    other.header().library(2);
    other.u8(5).i32(1).str("NotPlayerData").i32(1).str("x").u8(0).u8(8).i32(2).i32(5).u8(11);
    PlayerData d;
    std::string error;
    EXPECT_EQ(Decode(other.b, d, &error), DecodeStatus::OtherType);
    EXPECT_NE(error.find("NotPlayerData"), std::string::npos) << error;
}

// Streams that break one rule each. All are decode failures with a reason.
TEST(PlayerDataCodec, RejectsStreamsThatBreakTheRules) {
    // Puts a valid header and library 2 in front of the records a row adds, so that the row's own
    // records are what the decoder objects to.
    auto playerWith = [](auto&& values) {
        Stream s;
        s.header().library(2);
        values(s);
        return s.b;
    };
    // The reason is a part of the expected message, so a row that fails for some other cause does
    // not pass. Two length rows need a little arithmetic: FF FF 7F announces 2097151 bytes of
    // text, far more than the stream has, and five bytes with all seven bits set make 35 bits,
    // more than a 32-bit length can hold.
    struct Row {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } rows[] = {
        {"empty", {}, "end of data"},
        {"no header", Stream{}.u8(12).i32(2).str("x").b, "header"},
        {"other version", Stream{}.u8(0).i32(1).i32(-1).i32(2).i32(0).u8(11).b, "version"},
        {"no root", Stream{}.header().library(2).u8(11).b, "root object 1"},
        {"no message end", Stream{}.header().library(2).b, "end of data"},
        {"unknown record", Stream{}.header().u8(99).b, "record type 99"},
        {"duplicate id", playerWith([](Stream& s) {
             // The root takes id 1, and the string given as its saveID claims the same id.
             s.u8(5).i32(1).str("PlayerData").i32(1).str("saveID").u8(1).i32(2);
             s.u8(6).i32(1).str("again").u8(11);
         }),
         "defined twice"},
        {"dangling reference", playerWith([](Stream& s) {
             s.u8(5).i32(1).str("PlayerData").i32(1).str("saveID").u8(1).i32(2);
             s.u8(9).i32(55).u8(11);
         }),
         "undefined object 55"},
        {"undeclared library",
         playerWith([](Stream& s) { s.u8(5).i32(1).str("PlayerData").i32(0).i32(9).u8(11); }),
         "undefined library 9"},
        {"wrong member type", playerWith([](Stream& s) {
             // music is declared as Int32. The value 1 could be read as true, but the declared
             // type decides.
             s.u8(5).i32(1).str("PlayerData").i32(1).str("music").u8(0).u8(8).i32(2).i32(1);
             s.u8(11);
         }),
         "not a Boolean"},
        {"value out of range", playerWith([](Stream& s) {
             // An Int64 is declared for a 32-bit member. The value is 2 to the power of 40, which
             // no Int32 can hold, so it must be refused and not cut down to 0.
             s.u8(5).i32(1).str("PlayerData").i32(1).str("shipID").u8(0).u8(9).i32(2);
             s.i64(std::int64_t{1} << 40).u8(11);
         }),
         "out of range"},
        {"string where a list goes", playerWith([](Stream& s) {
             s.u8(5).i32(1).str("PlayerData").i32(1).str("shipList").u8(1).i32(2);
             s.u8(6).i32(3).str("x").u8(11);
         }),
         "not a Boolean array"},
        {"null run outside an array", playerWith([](Stream& s) {
             // A run of nulls is legal only among array elements. Even a run of one is refused as
             // a member's value, where a single null has a record of its own.
             s.u8(5).i32(1).str("PlayerData").i32(1).str("saveID").u8(1).i32(2);
             s.u8(13).u8(1).u8(11);
         }),
         "outside an array"},
        {"null run longer than the array", playerWith([](Stream& s) {
             // The array has two elements and the run claims three.
             s.u8(5).i32(1).str("PlayerData").i32(0).i32(2);
             s.u8(16).i32(3).i32(2).u8(13).u8(3).u8(11);
         }),
         "does not fit"},
        {"huge array", playerWith([](Stream& s) {
             // The length claims 2147483647 elements with a single byte left in the stream. The
             // check has to come before memory is set aside for them.
             s.u8(5).i32(1).str("PlayerData").i32(0).i32(2);
             s.u8(15).i32(3).i32(0x7FFFFFFF).u8(1).u8(11);
         }),
         "exceeds the data"},
        {"huge multi-dimensional array", playerWith([](Stream& s) {
             // Three dimensions of 65536 make 2 to the power of 48 elements. Multiplied in 32 bits
             // the product would wrap to 0 and look harmless.
             s.u8(5).i32(1).str("PlayerData").i32(0).i32(2);
             s.u8(7).i32(3).u8(2).i32(3).i32(65536).i32(65536).i32(65536).u8(0).u8(9).u8(11);
         }),
         "too large"},
        {"huge member count",
         playerWith([](Stream& s) { s.u8(5).i32(1).str("PlayerData").i32(0x40000000).u8(11); }),
         "member count"},
        {"huge string", playerWith([](Stream& s) { s.u8(6).i32(1).u8(0xFF).u8(0xFF).u8(0x7F); }),
         "exceeds the data"},
        {"overlong string length",
         playerWith([](Stream& s) { s.u8(6).i32(1).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x7F); }),
         "string length"},
        {"untyped unknown member", playerWith([](Stream& s) {
             // Without a type the size of an unknown member's value cannot be told, so the reader
             // can neither read it nor step over it.
             s.u8(3).i32(1).str("PlayerData").i32(1).str("mystery").i32(2).u8(11);
         }),
         "no type information"},
        {"metadata never defined", Stream{}.header().u8(1).i32(1).i32(5).u8(11).b,
         "not defined before"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        PlayerData d;
        std::string error;
        EXPECT_NE(Decode(r.bytes, d, &error), DecodeStatus::Ok);
        EXPECT_NE(error.find(r.reason), std::string::npos) << error;
        EXPECT_EQ(d, PlayerData{}); // left untouched
    }
}

// Each class record has one member of type Object whose value is the next class record, 100000
// levels deep. A reader that called itself for each level with no limit would run out of stack.
// The status is Malformed although the root is not a PlayerData: the depth limit applies before
// the type is judged.
TEST(PlayerDataCodec, DeepNestingFailsWithoutExhaustingTheStack) {
    Stream s;
    s.header().library(2);
    const int depth = 100000;
    for (int i = 1; i <= depth; ++i)
        s.u8(5).i32(i).str("N").i32(1).str("n").u8(2).i32(2);
    PlayerData d;
    std::string error;
    EXPECT_EQ(Decode(s.b, d, &error), DecodeStatus::Malformed);
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

TEST(PlayerDataCodec, EveryTruncationIsAFailure) {
    const auto good = EncodePlayerData(SampleRecord());
    // The loop stops one short of the full length, so the last cut drops just the closing record.
    // Even with all member values present, a stream without its end must not count as complete.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        PlayerData d;
        std::string error;
        ASSERT_EQ(Decode(cut, d, &error), DecodeStatus::Malformed) << "at " << n;
        ASSERT_FALSE(error.empty());
    }
}

// Mutated files: every byte flipped, every 32-bit field replaced by hostile lengths, and random
// damage. Each one decodes or fails, quickly and cleanly (the sanitizer build checks "cleanly"),
// and the same way through the general reader.
TEST(PlayerDataCodec, DamagedFilesNeverCrashOrHang) {
    const auto good = EncodePlayerData(SampleRecord());
    std::size_t failures = 0;
    // The shortcut for our own layout must agree with the general reader on every input.
    auto check = [&](const std::vector<std::uint8_t>& bytes) {
        PlayerData d, general;
        std::string error;
        const DecodeStatus s = Decode(bytes, d, &error);
        // Both readers must give the same status, and the records are compared even after a
        // failure, when neither may have left partial data behind. An ASSERT inside this lambda
        // leaves only the lambda, so the loops below carry on with the next input.
        ASSERT_EQ(detail::DecodePlayerDataGeneral(bytes, general), s);
        ASSERT_EQ(d, general);
        if (s != DecodeStatus::Ok) {
            ++failures;
            ASSERT_FALSE(error.empty());
        }
    };
    const auto start = std::chrono::steady_clock::now();
    // Each byte is changed in three ways: its lowest bit, its highest bit, which is the sign of a
    // number or the continuation mark of a string length, and all bits at once.
    for (std::size_t i = 0; i < good.size(); ++i)
        for (std::uint8_t x : {0x01, 0x80, 0xFF}) {
            auto bytes = good;
            bytes[i] ^= x;
            check(bytes);
        }
    // Each offset is tried, not just multiples of four, because one-byte record types and strings
    // leave the fields unaligned. Writing the bound as i + 4 avoids an unsigned subtraction. The
    // values are the largest Int32, -1, the smallest Int32 and 65536, which is a believable length
    // but a wrong one.
    for (std::size_t i = 0; i + 4 <= good.size(); ++i)
        for (std::uint32_t v : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u, 0x00010000u}) {
            auto bytes = good;
            std::memcpy(bytes.data() + i, &v, 4);
            check(bytes);
        }
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        auto bytes = good;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // The position is drawn from the current size, since earlier edits of the same round
            // may have made the stream shorter or longer.
            const std::size_t at = rng() % bytes.size();
            // Overwriting keeps the later bytes in place. Erasing and inserting shift them, so
            // that lengths, ids and record types are read from the wrong positions.
            switch (rng() % 3) {
            case 0:
                bytes[at] = static_cast<std::uint8_t>(rng());
                break;
            case 1:
                bytes.erase(bytes.begin() + static_cast<long>(at));
                break;
            default:
                bytes.insert(bytes.begin() + static_cast<long>(at),
                             static_cast<std::uint8_t>(rng()));
            }
        }
        check(bytes);
    }
    // Makes sure that the damage really led to rejected streams; if each input had decoded, the
    // failure path would not have been tested.
    EXPECT_GT(failures, 0u);
    // Generous: this is a hang detector, not a timing test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

} // namespace
} // namespace dl
