// Names from other players' entries, made fit for a label.
#include "social/NicknameText.h"

#include <gtest/gtest.h>

namespace dl {
namespace {

// PlainNickname cleans each raw name and the result must match the expected text exactly. In the
// broken-bytes case \xff and a lone \xc3 go while the "(" after them stays, and \xed\xa0\x80, an
// encoded surrogate, goes whole.
TEST(NicknameText, ControlsAndBrokenBytesGoLongNamesAreCutByCharacter) {
    struct Case {
        const char* name;
        std::string raw;
        std::string shown;
    };
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // A \x escape takes in all hex digits after it, so "\xae" and "cba" are separate literals. The
    // NUL is added as a char because a string built from a literal stops at the first NUL.
    const Case cases[] = {
        {"plain", "Ace Pilot", "Ace Pilot"},
        {"line breaks, tabs, bell, DEL", "A\nB\r\tC\aD\x7f", "ABCD"},
        {"C1 control and NUL", std::string("A\xc2\x85") + '\0' + "B", "AB"},
        {"bidirectional override",
         "abc\xe2\x80\xae"
         "cba",
         "abccba"},
        {"bytes that are not UTF-8",
         "A\xff\xc3(B\xed\xa0\x80"
         "C",
         "A(BC"},
        {"overlong", alphabet, alphabet.substr(0, kMaxNicknameCharacters)},
        // 30 two-byte letters: cut after 24 letters, never inside one.
        {"overlong, multibyte",
         [] {
             std::string s;
             for (int i = 0; i < 30; ++i)
                 s += "\xc3\xab";
             return s;
         }(),
         [] {
             std::string s;
             // Counted in letters, so 24 of them make 48 bytes.
             for (std::size_t i = 0; i < kMaxNicknameCharacters; ++i)
                 s += "\xc3\xab";
             return s;
         }()},
        {"controls do not count toward the length", std::string(40, '\n') + "Zoë", "Zoë"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlainNickname(c.raw), c.shown);
    }
}

} // namespace
} // namespace dl
