#pragma once

#include "Murlowe/base/GlossaryEntry.h"

#include <QList>
#include <QString>

// Writes the glossary's terms where a transcript holds something that sounds like a term or one of
// its misheard variants. Whole words only; everything outside a replaced span stays as it was.
class GlossaryPostProcessor {
public:
    GlossaryPostProcessor() = delete;

    static constexpr double similarityThreshold = 0.84;
    static constexpr double minLengthRatio = 0.67;

    static QString apply(const QString& text, const QList<GlossaryEntry>& entries);

private:
    struct Token {
        QString text;
        qsizetype start = 0; // code-unit offsets of the word in the transcript
        qsizetype end = 0;
    };

    static QList<Token> tokenize(const QString& text);
    static qsizetype wordCount(const QString& text);
};
