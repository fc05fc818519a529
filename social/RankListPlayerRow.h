#pragma once
// One row of the rank list: a name, a score and a performance label. The player's own row is
// drawn in the highlight look.
#include <string_view>

#include "platform/Component.h"
#include "platform/Material.h"
#include "platform/Ref.h"

namespace dl {

class TextLabel;

class RankListPlayerRow : public Component {
public:
    // --- configured in the row template ---
    Ref<TextLabel> nameText;
    Ref<TextLabel> scoreText;
    Ref<TextLabel> perfText;
    MaterialRef highlightMaterial;

    // Writes the three labels; the name only as plain text (see PlainNickname). With
    // `highlight` all three take the highlight material's colour (the labels carry no font
    // material of their own), otherwise they keep the template's look.
    void SetTexts(std::string_view name, std::string_view score, std::string_view perf,
                  bool highlight);
    [[nodiscard]] bool Highlighted() const { return highlighted_; }

private:
    bool highlighted_ = false;
};

} // namespace dl
