#pragma once

#include <QString>

namespace SentencePunctuation {

// Drops the final period of a one-sentence text (trimmed) when `enabled`; returns the text
// unchanged otherwise, when it ends in "..", "?", "!" or "…", or when the period closes a dotted
// word such as "e.g." or "2.1.".
QString trimmingTrailingPeriodIfSingleSentence(const QString& text, bool enabled);

} // namespace SentencePunctuation
