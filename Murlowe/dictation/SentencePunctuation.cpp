/*
 * Takes the closing period off a text that holds one sentence and otherwise hands the text back as
 * it came. The checks on the ending run first, and a scan over user-perceived characters then
 * looks for a second sentence.
 */
#include "Murlowe/dictation/SentencePunctuation.h"

#include "Murlowe/base/TextUnits.h"

#include <QRegularExpression>
#include <QStringList>

namespace SentencePunctuation {
namespace {

bool isSentenceEnd(const QString& character)
{
    return character == QLatin1String(".") || character == QLatin1String("?") ||
           character == QLatin1String("!") || character == QStringLiteral("…");
}

bool isGap(const QString& character)
{
    return character == QLatin1String(" ") || character == QLatin1String("\n");
}

bool startsSentence(const QString& character)
{
    // Only the first code point counts, so combining marks after it change nothing.
    const uint scalar = character.toUcs4().value(0);
    return QChar::isUpper(scalar) || QChar::isTitleCase(scalar) || QChar::isDigit(scalar) ||
           QChar::category(scalar) == QChar::Number_Letter || QChar::category(scalar) == QChar::Number_Other;
}

bool isSingleSentence(const QString& text)
{
    const QStringList characters = TextUnits(text).toList();
    if (characters.size() < 2)
        return true;
    for (qsizetype i = 0; i + 1 < characters.size(); ++i) {
        if (!isSentenceEnd(characters[i]))
            continue;
        // In "Hi. Bob." the period is at i = 2 and j moves from 3 to 4, where "B" starts a second
        // sentence. In "3.5" no gap follows, so the scan goes on.
        qsizetype j = i + 1;
        while (j < characters.size() && isGap(characters[j]))
            ++j;
        if (j == characters.size())
            return true;
        if (j > i + 1 && startsSentence(characters[j]))
            return false;
    }
    return true;
}

} // namespace

QString trimmingTrailingPeriodIfSingleSentence(const QString& text, bool enabled)
{
    if (!enabled)
        return text;
    const QString trimmed = text.trimmed();
    if (!trimmed.endsWith(QLatin1Char('.')) || trimmed.endsWith(QLatin1String("..")))
        return text;
    const QStringList words = trimmed.split(QRegularExpression(QStringLiteral("[ \n]")), Qt::SkipEmptyParts);
    if (!words.isEmpty() && words.last().chopped(1).contains(QLatin1Char('.')))
        return text;
    // Outer whitespace goes only together with the period.
    return isSingleSentence(trimmed) ? trimmed.chopped(1) : text;
}

} // namespace SentencePunctuation
