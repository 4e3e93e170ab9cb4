/*
 * Gives GoogleTest a PrintTo overload for PasteChord, so a failed comparison shows the keys, or
 * the bare number for a value without a case.
 */
#pragma once

#include "Murlowe/platform/PasteChord.h"

#include <ostream>

// Readable failure messages for paste chords.
inline void PrintTo(PasteChord chord, std::ostream* out)
{
    switch (chord) {
    case PasteChord::controlV:
        *out << "Control+V";
        return;
    case PasteChord::controlShiftV:
        *out << "Control+Shift+V";
        return;
    case PasteChord::shiftInsert:
        *out << "Shift+Insert";
        return;
    }
    *out << "chord " << static_cast<int>(chord);
}
