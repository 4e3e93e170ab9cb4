#pragma once

#include <QString>
#include <functional>

// The system log: each line goes to syslog (the journal) and to stderr exactly as given.
// Callable from any thread.
namespace SystemLog {

void write(const QString& line);

// Tests observe the lines written while a sink is installed; an empty sink removes it.
using Sink = std::function<void(const QString& line)>;
void setSink(Sink sink);

} // namespace SystemLog
