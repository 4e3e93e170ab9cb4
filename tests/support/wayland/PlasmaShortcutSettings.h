#pragma once

#include <QString>

// Plasma's shortcut settings as the user changes them in System Settings, which tells the shortcut
// daemon KWin carries (org.kde.kglobalaccel): a key for an action of a program's set of shortcuts.
namespace PlasmaShortcutSettings {

// Binds `qtKeys` (a key with its modifiers, as Qt codes them) to the action `action` of whichever set
// of shortcuts holds one of that name; false with the reason in `why`.
bool bind(const QString& action, int qtKeys, QString& why);

} // namespace PlasmaShortcutSettings
