#include "Murlowe/app/Program.h"
#include "Murlowe/engines/EngineThreads.h"

int main(int argc, char* argv[])
{
    // Before anything else: the engines' threading runtime reads its wait policy only at start.
    EngineThreads::waitPassively("/proc/self/exe", argv);
    return runProgram(argc, argv, AppConfiguration{});
}
