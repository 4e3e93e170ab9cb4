#include "Murlowe/dictation/WhisperBridgeProtocol.h"

#include "Murlowe/base/Localization.h"

#include <QTextBoundaryFinder>

QString WhisperCoreMLBridgeError::localizedDescription() const
{
    return L(QStringLiteral("perm.microphone.denied"));
}

namespace {

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool isLetterMarkOrNumber(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

bool WhisperBridgeProtocol::isDegenerateOutput(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype characters = graphemeCount(trimmed);
    if (characters < 8)
        return false;
    qsizetype alphanumeric = 0;
    for (const char32_t scalar : trimmed.toUcs4())
        if (isLetterMarkOrNumber(scalar))
            ++alphanumeric;
    return static_cast<double>(alphanumeric) / static_cast<double>(characters) < 0.2;
}
