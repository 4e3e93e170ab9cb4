#pragma once

#include <QString>

// The sound server of tools/test-env, which comes back by itself when it ends unless it is held down.
// Ending it ends it for every test of the environment: a test that does so runs in one of its own.
namespace SoundServer {

// Why this environment's server cannot be ended and brought back, or empty.
QString missing();

// Kills the server as a crash would and holds it down; true once it no longer answers.
bool kill();
// Lets it come back; true once it answers with the virtual microphone again.
bool bringBack();
// Lets it come back without the virtual microphone, as a server whose input is plugged in later;
// true once it answers.
bool bringBackWithoutMicrophone();
// Adds the virtual microphone to the running server as its default input; true once it is listed.
bool loadMicrophone();

} // namespace SoundServer
