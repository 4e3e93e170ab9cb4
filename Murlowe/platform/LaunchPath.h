#pragma once

#include <QString>

// The path the desktop starts this program by, for the entries that name it (the applications
// menu, login).
namespace LaunchPath {

// The AppImage itself when the program runs from one, else `forExecutable` of the executable.
QString ofRunningProgram();

// A build of a per-user installation ("<root>/versions/<build>/bin/murlowe" beside a "current"
// link) is started through the link ("<root>/current/bin/murlowe"): an update moves the link and
// later removes the old build, and entries naming the build would then start nothing. Any other
// executable is started as it is.
QString forExecutable(const QString& executable);

} // namespace LaunchPath
