#include "Murlowe/engines/EngineThreads.h"

#include <cstdlib>
#include <unistd.h>

namespace EngineThreads {

void waitPassively(const char* program, char** argv)
{
    if (std::getenv(kWaitPolicyVariable) != nullptr)
        return;
    if (setenv(kWaitPolicyVariable, "passive", 0) != 0)
        return;
    execv(program, argv);
    // The restart failed: this run keeps the runtime's default, programs it starts wait passively.
}

} // namespace EngineThreads
