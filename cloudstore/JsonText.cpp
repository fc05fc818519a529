/*
 * Writes JSON text by appending to the caller's string, which is never cleared, so a caller can
 * put its own bytes before it. AppendJson walks a value recursively and sends strings and object
 * keys through one escaping routine. Integers go through a small stack buffer, and the remaining
 * kinds fall back to nlohmann's dump().
 */
#include "cloudstore/JsonText.h"

#include <charconv>

namespace dl::cloudstore {

namespace {

template <class T> void AppendNumber(T v, std::string& out) {
    // The longest 64-bit integers, such as -9223372036854775808, take 20 characters, so the
    // conversion cannot run out of room and its error code is not looked at.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, end);
}

} // namespace

void AppendJsonString(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0; // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed the bytes of a multi-byte UTF-8 character would
        // be negative and pass for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Plain bytes are copied a run at a time. For a"b the quote at 1 copies "a" and moves
        // `run` to 2; the escape follows, and the copy after the loop adds "b".
        out.append(text.data() + run, i - run);
        run = i + 1;
        out.push_back('\\');
        switch (c) {
        case '"':
            out.push_back('"');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case '\b':
            out.push_back('b');
            break;
        case '\t':
            out.push_back('t');
            break;
        case '\n':
            out.push_back('n');
            break;
        case '\f':
            out.push_back('f');
            break;
        case '\r':
            out.push_back('r');
            break;
        default:
            out += "u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
            break;
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

// Recursion goes as deep as the value is nested, so the caller must keep that depth bounded.
void AppendJson(const nlohmann::json& value, std::string& out) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        out += "null";
        break;
    case nlohmann::json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case nlohmann::json::value_t::number_integer:
        AppendNumber(value.get<std::int64_t>(), out);
        break;
    // Kept apart from the signed case because values above the int64_t maximum would not survive
    // that conversion.
    case nlohmann::json::value_t::number_unsigned:
        AppendNumber(value.get<std::uint64_t>(), out);
        break;
    case nlohmann::json::value_t::string:
        AppendJsonString(value.get_ref<const std::string&>(), out);
        break;
    case nlohmann::json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, child] : value.get_ref<const nlohmann::json::object_t&>()) {
            if (!first)
                out.push_back(',');
            first = false;
            AppendJsonString(key, out);
            out.push_back(':');
            AppendJson(child, out);
        }
        out.push_back('}');
        break;
    }
    case nlohmann::json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& child : value) {
            if (!first)
                out.push_back(',');
            first = false;
            AppendJson(child, out);
        }
        out.push_back(']');
        break;
    }
    default: // doubles (their shortest form is nlohmann's own), binary, discarded
        // A NaN or infinite double comes out as null, since JSON has no number for it.
        out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        break;
    }
}

} // namespace dl::cloudstore
