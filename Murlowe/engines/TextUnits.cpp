/*
 * Walks text by the grapheme boundaries Qt finds, forwards to list or count and backwards to cut
 * from the end, so a letter is not parted from its combining marks.
 */
#include "Murlowe/engines/TextUnits.h"

#include <QTextBoundaryFinder>

namespace TextUnits {

QStringList characters(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString dropLast(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    for (qsizetype i = 0; i < count; ++i) {
        // Position 0 means that nothing is left: dropping 2 from "ab" gets there on the second
        // step. A count of zero or less skips the loop and keeps the whole text.
        if (finder.toPreviousBoundary() <= 0)
            return {};
    }
    return text.left(finder.position());
}

QString dropTrailing(const QString& text, const QStringList& set)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype end = text.size();
    while (end > 0) {
        const qsizetype start = finder.toPreviousBoundary();
        // Stops at the first character outside the set, before `end` moves past it.
        if (!set.contains(text.mid(start, end - start)))
            break;
        end = start;
    }
    return text.left(end);
}

} // namespace TextUnits
