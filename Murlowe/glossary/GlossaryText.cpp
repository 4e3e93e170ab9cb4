/*
 * Trims, compares, counts and splits text for the glossary. Trimming looks at single UTF-16 units
 * from both ends, while counting and word splitting both walk whole grapheme clusters through
 * forEachCharacter, so a letter and its combining accent stay together.
 */
#include "Murlowe/glossary/GlossaryText.h"

#include <QTextBoundaryFinder>
#include <unicode/uchar.h>

namespace GlossaryText {
namespace {

bool isSpaceOrTab(QChar c)
{
    // The category takes in the no-break space U+00A0 as well as the plain one, but not line
    // breaks.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

template <typename Predicate> QString trimmedBy(const QString& text, Predicate strip)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The bounds checks let text made only of stripped characters end with begin equal to end,
    // which gives an empty string.
    while (begin < end && strip(text.at(begin)))
        ++begin;
    while (end > begin && strip(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isWordScalar(char32_t scalar)
{
    const auto c = static_cast<UChar32>(scalar);
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Calls visit with the half-open range of each cluster, in order. Empty text gives no call.
template <typename Visit> void forEachCharacter(const QString& text, Visit visit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (next > start)
            visit(start, next);
        start = next;
    }
}

} // namespace

QString trimmed(const QString& text)
{
    // QChar::isSpace is exactly the separators plus U+0009–U+000D and U+0085.
    return trimmedBy(text, [](QChar c) { return c.isSpace(); });
}

QString trimmedSpacesAndTabs(const QString& text)
{
    return trimmedBy(text, isSpaceOrTab);
}

QString lowered(const QString& text)
{
    return text.toLower();
}

bool equalIgnoringCase(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // Normalizing makes "É" as one character equal to "E" followed by a combining acute accent.
    return lowered(a).normalized(QString::NormalizationForm_C) ==
           lowered(b).normalized(QString::NormalizationForm_C);
}

qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    forEachCharacter(text, [&count](qsizetype, qsizetype) { ++count; });
    return count;
}

QStringList words(const QString& text)
{
    QStringList result;
    qsizetype wordStart = -1;
    forEachCharacter(text, [&](qsizetype start, qsizetype end) {
        // Only the first scalar decides, so a combining mark does not break a word. toUcs4 joins
        // surrogate pairs, so letters outside the basic plane count too.
        const char32_t first = QStringView(text).mid(start, end - start).toUcs4().value(0);
        if (isWordScalar(first)) {
            if (wordStart < 0)
                wordStart = start;
        } else if (wordStart >= 0) {
            // Any other character ends the word and is left out: "don't go" gives "don", "t" and
            // "go".
            result.append(text.mid(wordStart, start - wordStart));
            wordStart = -1;
        }
    });
    // A word that reaches the end of the text has no separator to close it.
    if (wordStart >= 0)
        result.append(text.mid(wordStart));
    return result;
}

} // namespace GlossaryText
