#pragma once

#include <QString>
#include <QStringList>

// Technical terms a developer is likely to say, kept in the user-editable "tech-lexicon.json" in
// the data directory; a missing file is created from the built-in list.
namespace TechLexicon {

inline const QString fileName = QStringLiteral("tech-lexicon.json");

const QStringList& builtinDefault();

// Read afresh on every call: the file's terms, trimmed, without empties and case-insensitive
// repeats. A missing, unreadable or malformed file gives the built-in list (and a missing one is
// created from it); a malformed file is never overwritten.
QStringList current();

} // namespace TechLexicon
