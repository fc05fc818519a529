#pragma once
// The way back to process-start values for every process-wide group. Each group registers its
// Reset from its own header, through an inline static member:
//
//     static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);
//
// so the registration is compiled into every file that can touch the group, and no linker can
// drop it the way it drops an unreferenced object file. Tests put the whole process back with
// one ResetAllGlobals() (dl::testing::ResetAll).
namespace dl {

using GlobalsReset = void (*)();

// Adds `reset` to the list (once: a second registration of the same function is ignored).
// Returns true, to initialise the registration member.
bool RegisterGlobalsReset(GlobalsReset reset);
// Calls every registered reset, in the order they were registered.
void ResetAllGlobals();

} // namespace dl
