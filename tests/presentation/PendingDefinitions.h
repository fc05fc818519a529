#pragma once
// TEMPORARY, test-only. GameFlow's run operations (branch `gameplay`) are declared but not yet
// defined on this branch; PendingDefinitions.cpp stands in for them so the presentation tests
// link. Delete both files when that branch is merged (the back-key test then reads the real
// PauseGame's effects instead of `pauseCalls`).
namespace dl::testing::pending {

inline int pauseCalls = 0;

inline void Reset() {
    pauseCalls = 0;
}

} // namespace dl::testing::pending
