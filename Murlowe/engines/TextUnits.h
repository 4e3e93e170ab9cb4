#pragma once

#include <QString>
#include <QStringList>

// Text measured the way the user sees it: one unit per extended grapheme cluster.
namespace TextUnits {

QStringList characters(const QString& text);
qsizetype characterCount(const QString& text);

// The text without its last `count` characters.
QString dropLast(const QString& text, qsizetype count);

// Removes the last character while it is one of `set` (each entry one character).
QString dropTrailing(const QString& text, const QStringList& set);

} // namespace TextUnits
