#include "Murlowe/app/Program.h"
#include "Murlowe/engines/EngineThreads.h"
#include "Murlowe/shell/DictationCommand.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

// The running program's own file. Restarted through "/proc/self/exe" itself, the program would be
// named "exe" in every process list.
std::string runningProgramFile()
{
    std::error_code error;
    const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("/proc/self/exe") : file.string();
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything else: the engines' threading runtime reads its wait policy only at start. A
    // command-line action runs no engine and has a key press waiting on it: no restart for it.
    if (!DictationCommand::isAsked(argc, argv))
        EngineThreads::waitPassively(runningProgramFile().c_str(), argv);
    return runProgram(argc, argv, AppConfiguration{});
}
