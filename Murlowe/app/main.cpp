#include "Murlowe/app/Program.h"

int main(int argc, char* argv[])
{
    return runProgram(argc, argv, AppConfiguration{});
}
