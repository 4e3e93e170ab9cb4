/*
 * Cuts a text once, at construction, into grapheme clusters and keeps only their start offsets, so
 * that size, indexing and run search work on whole characters without scanning again. The Unicode
 * helpers then classify one such character, as `at()` returns it, or map a whole string through
 * ICU.
 */
#include "Murlowe/correction/TextUnits.h"

#include <QTextBoundaryFinder>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <vector>

TextUnits::TextUnits(QString text) : m_text(std::move(text))
{
    // Holds one offset more than there are characters, the last being the text's end: "e", U+0301,
    // "x" gives 0, 2, 3 and so size 2. An empty text keeps the single 0, size 0.
    m_starts.clear();
    m_starts.append(0);
    if (m_text.isEmpty())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        m_starts.append(next);
    }
    if (m_starts.last() != m_text.size())
        m_starts.append(m_text.size());
}

QStringView TextUnits::at(qsizetype index) const
{
    // `index` must be below size(), since the next start marks the end. The view points into
    // `m_text` and must not outlive this object.
    const qsizetype start = m_starts.at(index);
    return QStringView(m_text).mid(start, m_starts.at(index + 1) - start);
}

bool TextUnits::containsRun(const TextUnits& needle) const
{
    // An empty needle matches at once, even in an empty text; a longer needle than the text never
    // enters the loop.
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

namespace Unicode {
namespace {

char32_t firstScalar(QStringView character)
{
    if (character.isEmpty())
        return 0;
    // An unpaired surrogate is not joined and comes back as its own code value.
    if (character.size() > 1 && character.at(0).isHighSurrogate() && character.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(character.at(0), character.at(1));
    return character.at(0).unicode();
}

} // namespace

bool isLetter(QStringView character)
{
    const char32_t scalar = firstScalar(character);
    // 0 stands for an empty view, which is no letter.
    return scalar != 0 && u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC);
}

bool isWordCharacter(QStringView character)
{
    const auto scalar = static_cast<UChar32>(firstScalar(character));
    const auto mask = U_GET_GC_MASK(scalar);
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0;
}

bool hasNumericValue(QStringView character)
{
    // Looks past the first scalar, unlike the two tests above.
    for (const char32_t scalar : character.toUcs4()) {
        if (u_getNumericValue(static_cast<UChar32>(scalar)) != U_NO_NUMERIC_VALUE)
            return true;
    }
    return false;
}

QString lowercased(const QString& text)
{
    if (text.isEmpty())
        return text;
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    // Lower-casing can lengthen a text: U+0130 becomes two units, "i" and U+0307. The 8 spare
    // units usually spare a second pass.
    std::vector<UChar> buffer(static_cast<size_t>(text.size()) + 8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToLower(buffer.data(), static_cast<int32_t>(buffer.size()), source,
                                  static_cast<int32_t>(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU still returns the full length needed, so one retry fits. The status must
        // be reset first, because ICU does nothing when handed a failure.
        buffer.resize(static_cast<size_t>(length));
        status = U_ZERO_ERROR;
        length = u_strToLower(buffer.data(), length, source, static_cast<int32_t>(text.size()), "", &status);
    }
    if (U_FAILURE(status))
        return text.toLower();
    return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
}

QString trimmed(const QString& text)
{
    return text.trimmed();
}

} // namespace Unicode
