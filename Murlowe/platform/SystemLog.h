#pragma once

#include <QString>
#include <functional>

// The system log: each line goes to syslog (the journal) at its level and to stderr exactly as
// given. Callable from any thread.
namespace SystemLog {

// The journal's priorities: what merely happened, what went wrong but was met, what failed.
enum class Level { info, warning, error };

void write(const QString& line, Level level = Level::info);
// A problem the program works around (a rejected setting, a paused sync).
inline void warning(const QString& line)
{
    write(line, Level::warning);
}
// A failure: something the user asked for or relies on did not happen.
inline void error(const QString& line)
{
    write(line, Level::error);
}

// Lines written once whoever read this process's stderr has gone (the starter of the run this one
// replaced, which handed its output on, or a closed pipe) are lost instead of ending the program:
// SIGPIPE is ignored from here on, as Qt's sockets ignore it once one is made. Called at the start.
void outliveItsReader();

// A warning written the first time this process meets that exact line, and passed over after: for a
// failure that recurs with every use of what failed.
void warningOnce(const QString& line);

// Tests observe the lines written while a sink is installed; an empty sink removes it.
using Sink = std::function<void(const QString& line, Level level)>;
void setSink(Sink sink);

} // namespace SystemLog
