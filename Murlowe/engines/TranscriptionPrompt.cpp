/*
 * Gathers vocabulary terms in order of priority, drops repeats without changing that order, and
 * then shortens the joined line from its end. Because the lexicon goes in first, the glossary's
 * last terms are the first to be lost when the line is too long.
 */
#include "Murlowe/engines/TranscriptionPrompt.h"

#include "Murlowe/base/TextUnits.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/engines/TechLexicon.h"

#include <QSet>

namespace TranscriptionPrompt {

QString build(const QList<GlossaryEntry>& glossary, bool includeBase, bool includeUserTerms)
{
    QStringList terms;
    if (includeBase)
        terms = TechLexicon::current();
    if (includeUserTerms) {
        for (const GlossaryEntry& entry : glossary) {
            const QString term = entry.term.trimmed();
            if (!term.isEmpty())
                terms.append(term);
        }
    }
    QStringList unique;
    QSet<QString> seen;
    for (const QString& term : terms) {
        if (seen.contains(Unicode::lowercased(term)))
            continue;
        seen.insert(Unicode::lowercased(term));
        unique.append(term);
    }
    return trimToWholeTerm(unique.join(QStringLiteral(", ")), maxChars);
}

QString trimToWholeTerm(const QString& text, int limit)
{
    const QStringList characters = TextUnits(text).toList();
    if (characters.size() <= limit)
        return text;
    const QString head = characters.mid(0, limit).join(QString());
    // With a limit of 8, "alpha, beta" gives the head "alpha, b", and cutting at the comma leaves
    // "alpha" instead of a broken term.
    const qsizetype comma = head.lastIndexOf(u',');
    return comma < 0 ? head : head.left(comma);
}

} // namespace TranscriptionPrompt
