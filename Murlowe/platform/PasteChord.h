#pragma once

#include <QString>
#include <vector>

// The keys a window pastes with. Terminals take Control+V for themselves (the next character
// literally), so most paste on Control+Shift+V, and xterm and rxvt on Shift+Insert, from PRIMARY.
enum class PasteChord { controlV, controlShiftV, shiftInsert };

namespace PasteChords {

// The chord of a window by its WM_CLASS (instance and class name, matched without case); Control+V
// for every window the table does not know.
PasteChord forWindowClass(const QString& instanceName, const QString& className);

// Whether the chord pastes the PRIMARY selection rather than the clipboard.
bool pastesPrimary(PasteChord chord);

// The chord's keys as evdev codes, in the order they go down; they come up in the reverse order.
std::vector<int> evdevKeys(PasteChord chord);

} // namespace PasteChords
