#pragma once

#include <QString>
#include <QStringList>

// The text rules every part of the glossary shares.
namespace GlossaryText {

// White space and line breaks at both ends (space separators, U+0009–U+000D, U+0085).
QString trimmed(const QString& text);

// Spaces and tabs only: line breaks at the ends stay.
QString trimmedSpacesAndTabs(const QString& text);

// Default Unicode lower-casing, independent of any locale.
QString lowered(const QString& text);

// Lower-cased, then compared up to canonical equivalence.
bool equalIgnoringCase(const QString& a, const QString& b);

// User-perceived characters (extended grapheme clusters).
qsizetype characterCount(const QString& text);

// Maximal runs of characters whose first scalar is alphabetic or numeric, in text order.
QStringList words(const QString& text);

} // namespace GlossaryText
