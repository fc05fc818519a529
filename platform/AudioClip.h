#pragma once
// A sound asset: its name and length. The samples live with the front-end that plays them; the
// engine only needs to know how long the clip runs.
#include <memory>
#include <string>

namespace dl {

class AudioClip {
public:
    // A negative or NaN length is taken as 0.
    AudioClip(std::string name, float lengthSeconds);

    [[nodiscard]] const std::string& Name() const { return name_; }
    [[nodiscard]] float Length() const { return length_; }

private:
    std::string name_;
    float length_;
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

[[nodiscard]] inline AudioClipRef MakeAudioClip(std::string name, float lengthSeconds) {
    return std::make_shared<const AudioClip>(std::move(name), lengthSeconds);
}

} // namespace dl
