/*
 * Fills one row's labels, passing the name through the nickname filter, and recolours them for the
 * player's own row.
 */
#include "social/RankListPlayerRow.h"

#include "platform/TextLabel.h"
#include "social/NicknameText.h"

namespace dl {

void RankListPlayerRow::SetTexts(std::string_view name, std::string_view score,
                                 std::string_view perf, bool highlight) {
    if (TextLabel* label = nameText.Get())
        label->SetText(PlainNickname(name));
    if (TextLabel* label = scoreText.Get())
        label->SetText(score);
    if (TextLabel* label = perfText.Get())
        label->SetText(perf);
    highlighted_ = highlight;
    // Without a material the colours stay as they are, though Highlighted() already reports true.
    if (!highlight || !highlightMaterial)
        return;
    for (const Ref<TextLabel>& ref : {nameText, scoreText, perfText})
        if (TextLabel* label = ref.Get())
            label->color = highlightMaterial->color;
}

} // namespace dl
