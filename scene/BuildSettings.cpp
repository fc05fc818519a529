/*
 * Builds a SettingsValues by starting from the defaults and overwriting one field at a time from a
 * JSON text. EnsureLoaded goes through LoadFromDataFolder and LoadFile to Parse, which passes each
 * known key to Text or Flag. A bad value therefore costs only its own field, while a text that
 * fails to parse costs them all. Problems go to the log, and the caller gets usable values without
 * an error code.
 */
#include "scene/BuildSettings.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/Log.h"

namespace dl::scene {

namespace {

using Json = nlohmann::json;

// 1u << 20 is 1,048,576 bytes, handed to ReadWholeFile as its limit.
constexpr std::size_t kMaxBytes = 1u << 20; // a settings file is a few hundred bytes

// Line (from 1) of the byte at `offset`.
std::size_t LineOf(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<std::size_t>(std::count(
                   text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

bool IsWebAddress(const std::string& url) {
    return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

void Text(const Json& object, const char* key, std::string& out, std::string_view source,
          bool webAddress = false) {
    const auto it = object.find(key);
    // An absent key is normal and keeps the default without a log line.
    if (it == object.end())
        return;
    if (!it->is_string()) {
        Log("Settings: " + std::string(source) + ": '" + key + "' is not a text; keeping \"" + out +
            "\"");
        return;
    }
    const std::string value = it->get<std::string>();
    // An empty address passes, since for cloudUrl it is a meaningful choice.
    if (webAddress && !value.empty() && !IsWebAddress(value)) {
        Log("Settings: " + std::string(source) + ": '" + key +
            "' is not an http or https address; keeping \"" + out + "\"");
        return;
    }
    out = value;
}

void Flag(const Json& object, const char* key, bool& out, std::string_view source) {
    const auto it = object.find(key);
    if (it == object.end())
        return;
    // The check is strict: 1 or "true" in quotes is refused.
    if (!it->is_boolean()) {
        Log("Settings: " + std::string(source) + ": '" + key + "' is not true or false; keeping " +
            (out ? "true" : "false"));
        return;
    }
    out = it->get<bool>();
}

} // namespace

SettingsValues BuildSettings::Parse(std::string_view text, std::string_view source) {
    SettingsValues values;
    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        // The library counts bytes from 1, hence the minus one. The test for 0 keeps the unsigned
        // subtraction from wrapping round.
        Log("Settings: " + std::string(source) + " is malformed at line " +
            std::to_string(LineOf(text, e.byte == 0 ? 0 : e.byte - 1)) + "; using the defaults");
        return values;
    } catch (const Json::exception&) {
        // The text parses but holds a number no double can carry (1e999).
        Log("Settings: " + std::string(source) +
            " holds a number out of range; using the defaults");
        return values;
    }
    // Texts such as [] or 3 are valid JSON but have no keys to look up.
    if (!root.is_object()) {
        Log("Settings: " + std::string(source) + " does not hold an object; using the defaults");
        return values;
    }
    // Keep this list in step with the reads below: a key that is read but not listed would be used
    // and still logged as unknown.
    static constexpr const char* kKeys[] = {"androidGameId", "iOSGameId",   "adsTestMode",
                                            "storePageLink", "webClientId", "leaderboardPlatform",
                                            "cloudUrl"};
    for (const auto& [key, value] : root.items())
        if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
            Log("Settings: " + std::string(source) + ": unknown setting '" + key + "' ignored");
    Text(root, "androidGameId", values.androidGameId, source);
    Text(root, "iOSGameId", values.iOSGameId, source);
    Flag(root, "adsTestMode", values.adsTestMode, source);
    Text(root, "storePageLink", values.storePageLink, source, true);
    Text(root, "webClientId", values.webClientId, source);
    Text(root, "leaderboardPlatform", values.leaderboardPlatform, source);
    Text(root, "cloudUrl", values.cloudUrl, source, true);
    return values;
}

SettingsValues BuildSettings::LoadFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    switch (files::ReadWholeFile(path, bytes, &error, kMaxBytes)) {
    case files::ReadResult::NotFound:
        return {};
    case files::ReadResult::Failed:
        Log("Settings: " + path + " cannot be read (" + error + "); using the defaults");
        return {};
    case files::ReadResult::Ok:
        break;
    }
    const std::string text(bytes.begin(), bytes.end());
    return Parse(text, path);
}

SettingsValues BuildSettings::LoadFromDataFolder() {
    return LoadFile(files::DataFolder() + "/" + std::string(kFileName));
}

void BuildSettings::EnsureLoaded() {
    // The flag is set whatever the outcome, so a missing file is not tried again, and the later
    // call from Awake cannot overwrite `values`.
    if (loaded_)
        return;
    loaded_ = true;
    values = LoadFromDataFolder();
}

} // namespace dl::scene
