/*
 * Judges a transcript to be noise by weighing its letters, marks and numbers against its length.
 */
#include "Murlowe/dictation/WhisperBridgeProtocol.h"

#include "Murlowe/base/TextUnits.h"
#include "Murlowe/base/Unicode.h"

bool WhisperBridgeProtocol::isDegenerateOutput(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype characters = TextUnits::count(trimmed);
    if (characters < 8)
        return false;
    qsizetype alphanumeric = 0;
    for (const char32_t scalar : trimmed.toUcs4())
        if (Unicode::isLetterMarkOrNumber(scalar))
            ++alphanumeric;
    // The bound is strict: 1 of 10 is degenerate, 2 of 10 is not.
    return static_cast<double>(alphanumeric) / static_cast<double>(characters) < 0.2;
}
