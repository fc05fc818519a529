#pragma once
// TEMPORARY, test-only (see PendingSaveData.cpp): the save requests made so far, each with its
// tryCloudSave argument.
#include <vector>

namespace dl::testing {
extern std::vector<bool> g_saveRequests;
} // namespace dl::testing
