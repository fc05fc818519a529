#include "core/GlobalsRegistry.h"

#include <algorithm>
#include <vector>

namespace dl {

namespace {
// A function-local list: registrations run during static initialisation, in any file's order.
std::vector<GlobalsReset>& Resets() {
    static std::vector<GlobalsReset> resets;
    return resets;
}
} // namespace

bool RegisterGlobalsReset(GlobalsReset reset) {
    auto& resets = Resets();
    if (reset && std::find(resets.begin(), resets.end(), reset) == resets.end())
        resets.push_back(reset);
    return true;
}

void ResetAllGlobals() {
    for (GlobalsReset reset : Resets())
        reset();
}

} // namespace dl
