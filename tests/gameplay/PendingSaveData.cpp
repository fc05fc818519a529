// TEMPORARY, test-only: the save request Variables::SaveData is built on the progression
// branch. Until that lands, this weak definition records the requests GameFlow makes; once the
// real definition is linked in it wins over this one, and this file is to be deleted (the
// tests that read SaveRequests() then move to the real save's effect).
#include "PendingSaveData.h"

#include "progression/Variables.h"

namespace dl::testing {
std::vector<bool> g_saveRequests;
} // namespace dl::testing

[[gnu::weak]] void dl::Variables::SaveData(bool tryCloudSave) {
    dl::testing::g_saveRequests.push_back(tryCloudSave);
}
