#include "Murlowe/app/Program.h"
#include "Murlowe/engines/EngineThreads.h"
#include "Murlowe/shell/DictationCommand.h"

int main(int argc, char* argv[])
{
    // Before anything else: the engines' threading runtime reads its wait policy only at start. A
    // command-line action runs no engine and has a key press waiting on it: no restart for it.
    if (!DictationCommand::isAsked(argc, argv))
        EngineThreads::waitPassively("/proc/self/exe", argv);
    return runProgram(argc, argv, AppConfiguration{});
}
