/*
 * Cleans recognised Russian text: it is split at blanks, hesitation words are left out, the rest
 * is joined again, and then the spacing before punctuation and the first letter are put right. A
 * word is judged without its edge punctuation and case, so a dropped filler takes an attached
 * comma or full stop with it: "Ээ, привет" becomes "Привет".
 */
#include "Murlowe/base/TextUnits.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/engines/SherpaGigaAMBridge.h"

#include <QRegularExpression>

namespace {

bool isEdgePunctuation(QChar c)
{
    static const QString set = QStringLiteral(".,!?\u2026\u2014-\"\u00AB\u00BB:;()");
    return set.contains(c);
}

bool isFiller(const QString& word)
{
    static const QStringList fillerWords = {QStringLiteral("э"), QStringLiteral("эм"), QStringLiteral("эмм"),
                                            QStringLiteral("эээм"), QStringLiteral("ээм")};
    static const QStringList fillerLetters = {QStringLiteral("а"), QStringLiteral("э"), QStringLiteral("о"),
                                              QStringLiteral("у"), QStringLiteral("ы"), QStringLiteral("м")};
    qsizetype start = 0;
    qsizetype end = word.size();
    while (start < end && isEdgePunctuation(word[start]))
        ++start;
    while (end > start && isEdgePunctuation(word[end - 1]))
        --end;
    QString core = Unicode::lowercased(word.mid(start, end - start));
    // Inner dashes go too, so a drawn-out "э-э-э" is judged as "эээ".
    core.remove(QChar(u'-')).remove(QChar(u'\u2013')).remove(QChar(u'\u2014'));
    // A word of nothing but punctuation, such as a lone dash, is kept.
    if (core.isEmpty())
        return false;
    if (fillerWords.contains(core))
        return true;
    const QStringList characters = TextUnits(core).toList();
    // A single letter does not count here, because "а", "о" and "у" are ordinary Russian words; a
    // lone "э" was already caught by the list above.
    if (characters.size() < 2 || !fillerLetters.contains(characters.first()))
        return false;
    return std::all_of(characters.begin(), characters.end(),
                       [&](const QString& c) { return c == characters.first(); });
}

} // namespace

QString SherpaGigaAMBridge::stripFillers(const QString& text)
{
    static const QRegularExpression wordBreaks(QStringLiteral("[ \n\t]"));
    QStringList kept;
    for (const QString& word : text.split(wordBreaks, Qt::SkipEmptyParts)) {
        if (!isFiller(word))
            kept.append(word);
    }
    QString result = kept.join(u' ');
    result.replace(QStringLiteral(" ,"), QStringLiteral(","));
    result.replace(QStringLiteral(" ."), QStringLiteral("."));
    result.replace(QStringLiteral(" !"), QStringLiteral("!"));
    result.replace(QStringLiteral(" ?"), QStringLiteral("?"));
    while (result.contains(QStringLiteral("  ")))
        result.replace(QStringLiteral("  "), QStringLiteral(" "));
    result = result.trimmed();

    if (!result.isEmpty()) {
        const char32_t first = result.toUcs4().first();
        if (QChar::isLower(first)) {
            // A letter outside the basic plane takes two UTF-16 units, and cutting between them
            // would break it.
            const qsizetype width = QChar::requiresSurrogates(first) ? 2 : 1;
            result = result.left(width).toUpper() + result.mid(width);
        }
    }
    return result;
}
