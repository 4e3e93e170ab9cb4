/*
 * Cuts text at the grapheme boundaries that QTextBoundaryFinder reports. An instance keeps the
 * start offset of each character plus the end of the text, so character i spans entries i and i +
 * 1; the static helpers walk the boundaries directly and build no list.
 */
#include "Murlowe/base/TextUnits.h"

#include <QTextBoundaryFinder>

TextUnits::TextUnits(QString text) : m_text(std::move(text))
{
    // m_starts keeps its initial 0, so size() is 0.
    if (m_text.isEmpty())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
    // The finder returns -1 past the end. For "e", U+0301, "x" the offsets become 0, 2, 3: two
    // characters in three code units.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        m_starts.append(next);
    if (m_starts.last() != m_text.size())
        m_starts.append(m_text.size());
}

QStringView TextUnits::at(qsizetype index) const
{
    const qsizetype start = m_starts.at(index);
    return QStringView(m_text).mid(start, m_starts.at(index + 1) - start);
}

QStringList TextUnits::toList() const
{
    QStringList result;
    result.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        result.append(at(i).toString());
    return result;
}

bool TextUnits::containsRun(const TextUnits& needle) const
{
    // An empty needle matches at the first start, even in an empty text.
    const qsizetype length = needle.size();
    for (qsizetype start = 0; start + length <= size(); ++start) {
        qsizetype matched = 0;
        while (matched < length && at(start + matched) == needle.at(matched))
            ++matched;
        if (matched == length)
            return true;
    }
    return false;
}

qsizetype TextUnits::count(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString TextUnits::left(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype i = 0; i < count; ++i) {
        // Asking for 5 characters of "ab" yields 1, 2, then -1, so the whole text is returned.
        if (finder.toNextBoundary() < 0)
            return text;
    }
    return text.left(finder.position());
}

QString TextUnits::dropLast(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    for (qsizetype i = 0; i < count; ++i) {
        // Zero means the start was reached: dropping 2 from "ab" steps to 1, then 0, and nothing
        // is left.
        if (finder.toPreviousBoundary() <= 0)
            return {};
    }
    return text.left(finder.position());
}

QString TextUnits::dropTrailing(const QString& text, const QStringList& set)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype end = text.size();
    while (end > 0) {
        const qsizetype start = finder.toPreviousBoundary();
        // Compares whole characters: with "." and "!" in the set, "Hi.!" shrinks to "Hi".
        if (!set.contains(text.mid(start, end - start)))
            break;
        end = start;
    }
    return text.left(end);
}
