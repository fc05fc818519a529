#include "progression/PlayerDataJson.h"

#include <cstdint>
#include <limits>

namespace dl {
namespace {

void AppendEscaped(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c < 0x20) {
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
            ++i;
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else {
            // Copy a well-formed UTF-8 sequence; a stray byte becomes U+FFFD so the output
            // stays valid JSON whatever a damaged file held.
            const std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            bool ok = n > 0 && c <= 0xF4 && i + n <= s.size();
            for (std::size_t k = 1; ok && k < n; ++k)
                ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            if (ok && n == 3) {
                const auto c1 = static_cast<unsigned char>(s[i + 1]);
                ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
            }
            if (ok && n == 4) {
                const auto c1 = static_cast<unsigned char>(s[i + 1]);
                ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
            }
            if (ok) {
                out.append(s.substr(i, n));
                i += n;
            } else {
                out += "\\ufffd";
                ++i;
            }
        }
    }
    out.push_back('"');
}

void AppendMember(std::string& out, std::string_view name) {
    if (out.size() > 1)
        out.push_back(',');
    out.push_back('"');
    out.append(name);
    out += "\":";
}

class Parser {
public:
    Parser(std::string_view in, UnknownKeys unknown) : in_(in), unknown_(unknown) {}

    bool Parse(PlayerData& out) {
        PlayerData d;
        std::uint32_t seen = 0;
        Space();
        if (!Expect('{'))
            return false;
        Space();
        if (Peek() == '}') {
            ++pos_;
        } else {
            for (;;) {
                Space();
                std::string key;
                if (!String(key))
                    return false;
                Space();
                if (!Expect(':'))
                    return false;
                Space();
                const int index = IndexOf(key);
                if (index < 0) {
                    if (unknown_ == UnknownKeys::Reject)
                        return Fail("unknown member \"" + key + "\"");
                    if (!SkipValue(0))
                        return false;
                } else {
                    if (seen & (1u << index))
                        return Fail("member \"" + key + "\" appears twice");
                    seen |= 1u << index;
                    if (!Member(d, index, key))
                        return false;
                }
                Space();
                if (Peek() == ',') {
                    ++pos_;
                    continue;
                }
                if (!Expect('}'))
                    return false;
                break;
            }
        }
        Space();
        if (pos_ != in_.size())
            return Fail("unexpected text after the object");
        out = std::move(d);
        return true;
    }

    std::string error;

private:
    static int IndexOf(std::string_view key) {
        const auto& names = PlayerData::kMemberNames;
        for (int i = 0; i < 25; ++i)
            if (names[i] == key)
                return i;
        return -1;
    }

    bool Member(PlayerData& d, int index, const std::string& key) {
        std::int64_t n = 0;
        constexpr auto i32min = std::numeric_limits<std::int32_t>::min();
        constexpr auto i32max = std::numeric_limits<std::int32_t>::max();
        auto int32 = [&](std::int32_t& field) {
            if (!Integer(n, key))
                return false;
            if (n < i32min || n > i32max)
                return Fail("member \"" + key + "\" is out of range for a 32-bit integer");
            field = static_cast<std::int32_t>(n);
            return true;
        };
        auto int64 = [&](std::int64_t& field) { return Integer(field, key); };
        switch (index) {
        case 0:
            return int32(d.playerDataVersion);
        case 1:
            return int64(d.lastCloudSyncTimeBinary);
        case 2:
            return int64(d.lastLocalSaveTimeBinary);
        case 3: {
            if (Literal("null"))
                return true;
            std::string s;
            if (Peek() != '"')
                return Fail("member \"saveID\" must be a string or null");
            if (!String(s))
                return false;
            d.saveID = std::move(s);
            return true;
        }
        case 4:
            return int64(d.premiumCurrency);
        case 5:
            return int64(d.commonCurrency);
        case 6:
            return int64(d.highscore);
        case 7:
            return int64(d.performance);
        case 8:
            return int32(d.damageReduction);
        case 9:
            return int32(d.sideThrusters);
        case 10:
            return int32(d.baseSpeed);
        case 11:
            return int32(d.boosterFrequency);
        case 12:
            return int32(d.coinMult);
        case 13:
            return int32(d.spacing);
        case 14:
            return int32(d.checkpointSpacing);
        case 15:
            return int32(d.checkpointHeal);
        case 16:
            return int32(d.betterArmor);
        case 17:
            return int32(d.shieldCap);
        case 18:
            return int32(d.shipID);
        case 19: {
            if (Literal("null"))
                return true;
            if (!Expect('['))
                return Fail("member \"shipList\" must be an array of booleans or null");
            std::vector<bool> list;
            Space();
            if (Peek() == ']') {
                ++pos_;
            } else {
                for (;;) {
                    Space();
                    bool b = false;
                    if (!Boolean(b, "shipList"))
                        return false;
                    list.push_back(b);
                    Space();
                    if (Peek() == ',') {
                        ++pos_;
                        continue;
                    }
                    if (!Expect(']'))
                        return false;
                    break;
                }
            }
            d.shipList = std::move(list);
            return true;
        }
        case 20:
            return Boolean(d.music, key);
        case 21:
            return Boolean(d.sound, key);
        case 22:
            return int32(d.graphics);
        case 23:
            return int32(d.fps);
        case 24:
            return int64(d.lastSharedTimeBinary);
        default:
            return false;
        }
    }

    bool Fail(const std::string& what) {
        if (error.empty())
            error = "at character " + std::to_string(pos_) + ": " + what;
        return false;
    }
    char Peek() const { return pos_ < in_.size() ? in_[pos_] : '\0'; }
    void Space() {
        while (pos_ < in_.size() &&
               (in_[pos_] == ' ' || in_[pos_] == '\t' || in_[pos_] == '\n' || in_[pos_] == '\r'))
            ++pos_;
    }
    bool Expect(char c) {
        if (Peek() != c || pos_ >= in_.size())
            return Fail(std::string("expected '") + c + "'");
        ++pos_;
        return true;
    }
    bool Literal(std::string_view word) {
        if (in_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }
    bool Boolean(bool& b, std::string_view key) {
        if (Literal("true"))
            b = true;
        else if (Literal("false"))
            b = false;
        else
            return Fail("member \"" + std::string(key) + "\" must be true or false");
        return true;
    }
    bool Integer(std::int64_t& n, std::string_view key) {
        const bool negative = Peek() == '-';
        if (negative)
            ++pos_;
        if (Peek() < '0' || Peek() > '9')
            return Fail("member \"" + std::string(key) + "\" must be an integer");
        if (Peek() == '0' && pos_ + 1 < in_.size() && in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9')
            return Fail("leading zero in a number");
        // Accumulate toward the negative side, which holds one more value.
        std::int64_t v = 0;
        constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
        while (Peek() >= '0' && Peek() <= '9') {
            const int digit = Peek() - '0';
            if (v < (lowest + digit) / 10)
                return Fail("member \"" + std::string(key) + "\" is out of range");
            v = v * 10 - digit;
            ++pos_;
        }
        if (Peek() == '.' || Peek() == 'e' || Peek() == 'E')
            return Fail("member \"" + std::string(key) + "\" must be a whole number");
        if (!negative) {
            if (v == lowest)
                return Fail("member \"" + std::string(key) + "\" is out of range");
            v = -v;
        }
        n = v;
        return true;
    }
    static void AppendUtf8(std::string& s, std::uint32_t cp) {
        if (cp < 0x80) {
            s.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    bool Hex4(std::uint32_t& v) {
        if (in_.size() - pos_ < 4)
            return Fail("short \\u escape");
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = in_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return Fail("bad \\u escape");
        }
        return true;
    }
    bool String(std::string& s) {
        if (!Expect('"'))
            return false;
        for (;;) {
            if (pos_ >= in_.size())
                return Fail("unterminated string");
            const char c = in_[pos_++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("control character in a string");
            if (c != '\\') {
                s.push_back(c);
                continue;
            }
            if (pos_ >= in_.size())
                return Fail("unterminated string");
            switch (const char e = in_[pos_++]) {
            case '"':
            case '\\':
            case '/':
                s.push_back(e);
                break;
            case 'b':
                s.push_back('\b');
                break;
            case 'f':
                s.push_back('\f');
                break;
            case 'n':
                s.push_back('\n');
                break;
            case 'r':
                s.push_back('\r');
                break;
            case 't':
                s.push_back('\t');
                break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!Hex4(cp))
                    return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return Fail("unpaired surrogate in a string");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return Fail("unpaired surrogate in a string");
                }
                AppendUtf8(s, cp);
                break;
            }
            default:
                return Fail("bad escape in a string");
            }
        }
    }
    // Any JSON value, for the keys we do not know.
    bool SkipValue(int depth) {
        if (depth > 64)
            return Fail("nested too deeply");
        Space();
        const char c = Peek();
        if (c == '"') {
            std::string ignored;
            return String(ignored);
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++pos_;
            Space();
            if (Peek() == close) {
                ++pos_;
                return true;
            }
            for (;;) {
                Space();
                if (c == '{') {
                    std::string ignored;
                    if (!String(ignored))
                        return false;
                    Space();
                    if (!Expect(':'))
                        return false;
                }
                if (!SkipValue(depth + 1))
                    return false;
                Space();
                if (Peek() == ',') {
                    ++pos_;
                    continue;
                }
                return Expect(close);
            }
        }
        if (Literal("true") || Literal("false") || Literal("null"))
            return true;
        if (c == '-' || (c >= '0' && c <= '9')) {
            // A number of any form; its value is not needed.
            std::size_t start = pos_;
            while (pos_ < in_.size() &&
                   std::string_view("+-.eE0123456789").find(in_[pos_]) != std::string_view::npos)
                ++pos_;
            return pos_ > start || Fail("bad number");
        }
        return Fail("unexpected character");
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    UnknownKeys unknown_;
};

} // namespace

std::string PlayerDataToJson(const PlayerData& d) {
    std::string out = "{";
    auto num = [&](std::string_view name, std::int64_t v) {
        AppendMember(out, name);
        out += std::to_string(v);
    };
    auto boolean = [&](std::string_view name, bool v) {
        AppendMember(out, name);
        out += v ? "true" : "false";
    };
    num("playerDataVersion", d.playerDataVersion);
    num("lastCloudSyncTimeBinary", d.lastCloudSyncTimeBinary);
    num("lastLocalSaveTimeBinary", d.lastLocalSaveTimeBinary);
    AppendMember(out, "saveID");
    if (d.saveID)
        AppendEscaped(out, *d.saveID);
    else
        out += "null";
    num("premiumCurrency", d.premiumCurrency);
    num("commonCurrency", d.commonCurrency);
    num("highscore", d.highscore);
    num("performance", d.performance);
    num("damageReduction", d.damageReduction);
    num("sideThrusters", d.sideThrusters);
    num("baseSpeed", d.baseSpeed);
    num("boosterFrequency", d.boosterFrequency);
    num("coinMult", d.coinMult);
    num("spacing", d.spacing);
    num("checkpointSpacing", d.checkpointSpacing);
    num("checkpointHeal", d.checkpointHeal);
    num("betterArmor", d.betterArmor);
    num("shieldCap", d.shieldCap);
    num("shipID", d.shipID);
    AppendMember(out, "shipList");
    if (d.shipList) {
        out.push_back('[');
        for (std::size_t i = 0; i < d.shipList->size(); ++i) {
            if (i)
                out.push_back(',');
            out += (*d.shipList)[i] ? "true" : "false";
        }
        out.push_back(']');
    } else {
        out += "null";
    }
    boolean("music", d.music);
    boolean("sound", d.sound);
    num("graphics", d.graphics);
    num("fps", d.fps);
    num("lastSharedTimeBinary", d.lastSharedTimeBinary);
    out.push_back('}');
    return out;
}

bool PlayerDataFromJson(std::string_view json, PlayerData& out, std::string* error,
                        UnknownKeys unknown) {
    Parser p(json, unknown);
    if (p.Parse(out))
        return true;
    if (error)
        *error = p.error;
    return false;
}

} // namespace dl
