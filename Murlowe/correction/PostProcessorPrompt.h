#pragma once

#include "Murlowe/base/GlossaryEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the local model is told for one transcript, and the guards on its answer. The prompt asks
// for punctuation and capitals only; the guards hold the answer to the same rule.
class PostProcessorPrompt {
public:
    PostProcessorPrompt() = delete;

    struct FewShot {
        QString input;
        QString output;
    };

    static const QString& system();
    static const QList<FewShot>& fewShots();

    // The instructions with a clause naming the glossary's terms (empty ones and repeats left out,
    // at most 40), or the instructions alone when no term is left.
    static QString instructions(const QStringList& terms);
    static QString instructions(const QList<GlossaryEntry>& glossary);
    static QString userWrapped(const QString& text);

    static QString sanitize(const QString& answer);
    static bool looksLikeRunaway(const QString& input, const QString& output);

    static constexpr int maxGlossaryTerms = 40;

private:
    static QStringList wordSequence(const QString& text);
    static bool isInflectionVariant(const QString& first, const QString& second);
    static qsizetype commonPrefixLength(const QString& first, const QString& second);
};
