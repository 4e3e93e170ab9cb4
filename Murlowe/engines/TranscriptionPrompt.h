#pragma once

#include "Murlowe/base/GlossaryEntry.h"

#include <QList>
#include <QString>

// One comma-separated line of vocabulary for a recogniser's initial prompt.
namespace TranscriptionPrompt {

inline constexpr int maxChars = 700;

// The lexicon's terms (when includeBase) and then the glossary's terms (when includeUserTerms),
// trimmed, without empties and case-insensitive repeats (the first written form wins), joined by
// ", " and cut back to whole terms within maxChars user-perceived characters.
QString build(const QList<GlossaryEntry>& glossary, bool includeBase, bool includeUserTerms);

// The text when it fits; else its first `limit` characters up to their last comma (or all of
// them when they hold none).
QString trimToWholeTerm(const QString& text, int limit);

} // namespace TranscriptionPrompt
