#pragma once
// Puts every process-wide group back to its process-start values, so each test starts from a
// clean process whatever ran before it. The groups register their own resets
// (core/GlobalsRegistry.h); the scheduler's sets and the row registry belong to each Runtime
// and start empty with it.
#include "core/GlobalsRegistry.h"

namespace dl::testing {

inline void ResetAll() {
    ResetAllGlobals();
}

} // namespace dl::testing
