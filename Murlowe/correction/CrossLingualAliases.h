#pragma once

#include "Murlowe/base/GlossaryEntry.h"

#include <QList>

// Built-in entries for English technical terms that speakers of Russian are heard to say in
// Cyrillic; every transcript is matched against them besides the user's own glossary.
class CrossLingualAliases {
public:
    CrossLingualAliases() = delete;

    static const QList<GlossaryEntry>& entries();
    // The user's glossary with the built-in entries merged in; nothing is stored.
    static QList<GlossaryEntry> merged(QList<GlossaryEntry> user);
};
