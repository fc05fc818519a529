/*
 * Keeps a plain pointer to the current share sheet, without owning it, and names share results.
 */
#include "platform/ShareSheet.h"

namespace dl {
namespace {
ShareSheet* g_sheet = nullptr;
} // namespace

std::string_view ToString(ShareResult result) {
    switch (result) {
    case ShareResult::Shared:
        return "Shared";
    case ShareResult::NotShared:
        return "NotShared";
    case ShareResult::Unknown:
        break;
    }
    return "Unknown";
}

ShareSheet::~ShareSheet() {
    // Only the registered sheet clears the pointer; destroying another leaves it alone.
    if (g_sheet == this)
        g_sheet = nullptr;
}

ShareSheet* ShareSheet::Current() {
    return g_sheet;
}
void ShareSheet::SetCurrent(ShareSheet* sheet) {
    g_sheet = sheet;
}

} // namespace dl
