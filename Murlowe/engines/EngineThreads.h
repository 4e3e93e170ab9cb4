#pragma once

// How the speech and language engines' compute threads wait for each other. ggml runs them
// through OpenMP, whose runtime reads OMP_WAIT_POLICY once, as the program is loaded: by default a
// waiting thread spins, and when another process takes one core every step of a decode waits for
// the thread the scheduler parked there while the others burn theirs. Waiting passively hands the
// cores back, so the scheduler can move the parked thread.
namespace EngineThreads {

inline constexpr const char* kWaitPolicyVariable = "OMP_WAIT_POLICY";

// Starts `program` (the running program's file) again in place with passive waiting,
// unless the environment names a policy already (a user's choice stays). Call it first in main,
// while no other thread runs. Returns only when no restart was needed or it failed.
void waitPassively(const char* program, char** argv);

} // namespace EngineThreads
