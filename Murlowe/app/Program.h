#pragma once

#include "Murlowe/app/AppConfiguration.h"

// The whole run of the program: the application object, the hand-over to an instance that runs
// already, the composition root and the event loop. `configuration` carries what this start sets
// apart from the build's settings; its arguments are filled in from the command line.
int runProgram(int argc, char* argv[], AppConfiguration configuration);
