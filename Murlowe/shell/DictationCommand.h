#pragma once

#include "Murlowe/dictation/HotkeyManager.h"

#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

// `murlowe --dictation=press|release|toggle`: where the desktop lets no application listen for keys,
// its own key bindings run these, and a short-lived process hands the word to the running instance
// over the instance channel. It starts no window and no second copy of the program.
namespace DictationCommand {

inline const QString kFlag = QStringLiteral("--dictation=");

// Whether the command line (without the program) asks for an action, known or not.
bool isAsked(const QStringList& arguments);
// The same on the raw command line, before anything else has run.
bool isAsked(int argc, char** argv);
// "press", "release" or "toggle".
std::optional<HotkeyManager::Action> actionNamed(const QString& name);
// The action the arguments a later launch handed over ask for; none when they ask for none or for one
// with another name.
std::optional<HotkeyManager::Action> actionIn(const QStringList& arguments);
QString nameOf(HotkeyManager::Action action);

// Hands the action over; the exit code of the command: 0 once the running instance has it, 1 when
// none runs, 2 for a word it does not know. What went wrong is said on `errors`.
int send(const QStringList& arguments, const QString& socketPath, QTextStream& errors);

} // namespace DictationCommand
