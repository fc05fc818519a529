#pragma once
// TEMPORARY, test-only. GameFlow's run operations (branch `gameplay`) and Variables::SaveData
// (branch `progression`) are declared but not yet defined on this branch; PendingDefinitions.cpp
// stands in for them so the presentation tests link. Delete both files when those branches are
// merged, and point the save assertions at the real save file / cloud hook instead of `saves`.
namespace dl::testing::pending {

struct SaveCalls {
    int local = 0;     // SaveData calls
    int withCloud = 0; // of which asked for a cloud attempt
};
inline SaveCalls saves;
inline int pauseCalls = 0;

inline void Reset() {
    saves = {};
    pauseCalls = 0;
}

} // namespace dl::testing::pending
