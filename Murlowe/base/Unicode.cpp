/*
 * Classifies characters, splits text into words, and lowercases, compares and trims it, using ICU
 * for most character properties and for case mapping. Functions that take a QStringView expect one
 * user-perceived character as TextUnits cuts it, while those that take a char32_t judge a single
 * scalar. words() joins the two parts: it walks the characters of a TextUnits and tests each with
 * isWordCharacter().
 */
#include "Murlowe/base/Unicode.h"

#include "Murlowe/base/TextUnits.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <vector>

namespace Unicode {
namespace {

// Joins a surrogate pair into one scalar, so D83D DE00 gives U+1F600. An empty view gives 0, and a
// lone surrogate is returned as it is.
char32_t firstScalar(QStringView character)
{
    if (character.isEmpty())
        return 0;
    if (character.size() > 1 && character.at(0).isHighSurrogate() && character.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(character.at(0), character.at(1));
    return character.at(0).unicode();
}

// Space_Separator also covers the no-break space, but not line breaks, so these survive
// trimmedSpacesAndTabs().
bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Works from both ends in code units and leaves inner matches alone; if everything is stripped,
// begin meets end and the result is empty.
template <typename Predicate> QString trimmedBy(const QString& text, Predicate strip)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text.at(begin)))
        ++begin;
    while (end > begin && strip(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool hasCategory(char32_t scalar, uint32_t mask)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & mask) != 0;
}

} // namespace

// The first scalar decides, so "e" followed by a combining accent is still a letter.
bool isLetter(QStringView character)
{
    const char32_t scalar = firstScalar(character);
    return scalar != 0 && u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC);
}

bool isWordCharacter(QStringView character, WordCharacters kind)
{
    if (isLetter(character))
        return true;
    // The numeric type covers more than decimal digits: "½" and "²" count as well.
    return kind == WordCharacters::lettersAndNumbers &&
           u_getIntPropertyValue(static_cast<UChar32>(firstScalar(character)), UCHAR_NUMERIC_TYPE) !=
               U_NT_NONE;
}

QStringList words(const QString& text, WordCharacters kind)
{
    const TextUnits characters(text);
    QStringList result;
    // Code-unit offset of the open word, or -1 between words. In "ab, c" the comma closes "ab" at
    // offset 2, and the word opened at 4 is closed by the end of the text.
    qsizetype wordStart = -1;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (isWordCharacter(characters.at(i), kind)) {
            if (wordStart < 0)
                wordStart = characters.offsetOf(i);
        } else if (wordStart >= 0) {
            result.append(text.mid(wordStart, characters.offsetOf(i) - wordStart));
            wordStart = -1;
        }
    }
    if (wordStart >= 0)
        result.append(text.mid(wordStart));
    return result;
}

bool isLetterMarkOrDigit(char32_t scalar)
{
    // Only decimal digits pass here; "²" and the Roman numeral "Ⅷ" need isLetterMarkOrNumber().
    return hasCategory(scalar, U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK);
}

bool isLetterMarkOrNumber(char32_t scalar)
{
    return hasCategory(scalar, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK);
}

bool hasNumericValue(QStringView character)
{
    // Looks at every scalar of the character, unlike isWordCharacter(), which tests only the
    // first.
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
    // Lowercasing can lengthen text: "İ" becomes "i" plus U+0307. The 8 spare units often avoid a
    // second pass.
    std::vector<UChar> buffer(static_cast<size_t>(text.size()) + 8);
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale is ICU's root, so the result does not depend on the system language.
    int32_t length = u_strToLower(buffer.data(), static_cast<int32_t>(buffer.size()), source,
                                  static_cast<int32_t>(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU returns the length it needs: ten "İ" have 18 units of room but need 20.
        buffer.resize(static_cast<size_t>(length));
        status = U_ZERO_ERROR;
        length = u_strToLower(buffer.data(), length, source, static_cast<int32_t>(text.size()), "", &status);
    }
    // The exact-size second pass leaves no room for a terminator, which ICU reports as a warning,
    // not a failure; hence the explicit length below.
    if (U_FAILURE(status))
        return text.toLower();
    return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
}

bool equalIgnoringCase(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // Composing after lowercasing lets "É" as one scalar equal "e" plus U+0301.
    return lowercased(a).normalized(QString::NormalizationForm_C) ==
           lowercased(b).normalized(QString::NormalizationForm_C);
}

QString trimmed(const QString& text)
{
    // QChar::isSpace is exactly the separators plus U+0009–U+000D and U+0085.
    return trimmedBy(text, [](QChar c) { return c.isSpace(); });
}

QString trimmedSpacesAndTabs(const QString& text)
{
    return trimmedBy(text, isSpaceOrTab);
}

} // namespace Unicode
