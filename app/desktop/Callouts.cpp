/*
 * Turns rises in the numbers that label texts show into floating feedback words, and keeps a
 * new-best banner for the dead menu. Watch runs once a frame: it hands each label to Rise, which
 * reads the text with LabelNumber, compares it with the number kept from the frame before and
 * speaks the difference. BannerNow only reads the state the last Watch left.
 */
#include "app/desktop/Callouts.h"

#include <cctype>
#include <limits>

#include "app/desktop/Feedback.h"
#include "app/desktop/WorldView.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/TextLabel.h"

namespace dl::desktop {

namespace {

constexpr Color kShield{0.35f, 0.8f, 1.0f, 1};

std::string Grouped(std::int64_t n) {
    // The magnitude unsigned, so that the most negative value has one too.
    const std::uint64_t magnitude =
        n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (n < 0)
        out.push_back('-');
    // A comma goes in when the digits left, this one included, are a multiple of three: 1250 gets
    // its comma at i = 1, with three left.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

} // namespace

std::optional<std::int64_t> LabelNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == text.size())
        return std::nullopt;
    // Only a minus directly before the first digit counts: "-5" is -5, "- 5" is 5.
    const bool negative = i > 0 && text[i - 1] == '-';
    std::int64_t n = 0;
    constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max() / 10 - 9;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) {
            // Tested before the multiplication, so that n * 10 + 9 cannot overflow.
            if (n > kTop)
                return std::nullopt; // not a number a label of this game shows
            n = n * 10 + (c - '0');
        } else if (c == ',' && i + 1 < text.size() &&
                   std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            continue; // thousands
        } else {
            break;
        }
    }
    return negative ? -n : n;
}

void Callouts::Rise(const TextLabel* label, Seen& seen, const char* one, const char* many,
                    Color color, double realTime, Feedback& feedback, bool report) {
    if (!label)
        return;
    const std::optional<std::int64_t> now = LabelNumber(label->Text());
    // With no earlier number to compare with, the first one read is only a baseline.
    if (report && now && seen.value && *now > *seen.value) {
        const std::int64_t gain = *now - *seen.value;
        std::string text = "+";
        text += Grouped(gain);
        text += ' ';
        text += gain == 1 ? one : many;
        feedback.Say(text, color, realTime);
    }
    // Kept after a fall or an unreported frame too: 5, 3, 4 speaks "+1" at the last step.
    seen.value = now;
}

void Callouts::Watch(bool inRun, bool dead, std::int64_t best, double realTime,
                     Feedback& feedback) {
    // On a run's first frame wasInRun_ is still false, so report stays off while the starting best
    // is taken.
    if (inRun && !wasInRun_) {
        bestAtStart_ = best;
        newBest_.reset();
    }
    // Out of a run the labels are reset and refilled: baselines only.
    const bool report = inRun && wasInRun_ && !dead;
    Rise(labels_.bankedCredits, credits_, "CREDIT BANKED", "CREDITS BANKED", palette::kCheckpoint,
         realTime, feedback, report);
    Rise(labels_.bankedCoins, coins_, "COIN BANKED", "COINS BANKED", palette::kCheckpoint, realTime,
         feedback, report);
    Rise(labels_.unbankedCoins, unbankedCoins_, "COIN", "COINS", palette::kCoin, realTime, feedback,
         report);
    Rise(labels_.slowCharges, slow_, "SLOW-DOWN", "SLOW-DOWNS", palette::kSlow, realTime, feedback,
         report);
    Rise(labels_.shields, shields_, "SHIELD", "SHIELD", kShield, realTime, feedback, report);
    // Checked while dead as well, so a best that rises only at death still counts.
    if (inRun && best > bestAtStart_)
        newBest_ = best;
    dead_ = dead;
    wasInRun_ = inRun;
}

std::optional<Callouts::Banner> Callouts::BannerNow() const {
    if (!dead_ || !newBest_ || !labels_.deadPanel || !labels_.deadPanel->ActiveInHierarchy())
        return std::nullopt;
    const ScreenRect* rect = labels_.deadPanel->GetComponent<ScreenRect>();
    if (!rect)
        return std::nullopt;
    return Banner{"NEW BEST  " + Grouped(*newBest_), rect->PixelRect()};
}

} // namespace dl::desktop
