#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Character classes, case and trimming, the same everywhere text is compared or cut into words.
// A "character" is a user-perceived character (see TextUnits); classes are judged on its first
// scalar.
namespace Unicode {

// Which characters make up a word.
enum class WordCharacters {
    letters,           // the first scalar is Alphabetic (Cyrillic soft and hard signs included)
    lettersAndNumbers, // ... or has a Unicode numeric type (decimal digit, digit or numeric)
};

bool isLetter(QStringView character);
bool isWordCharacter(QStringView character, WordCharacters kind);
// Maximal runs of word characters, in text order.
QStringList words(const QString& text, WordCharacters kind);

// Scalar classes for counts that look at every scalar: general category letter, mark or decimal
// digit; and letter, mark or any number.
bool isLetterMarkOrDigit(char32_t scalar);
bool isLetterMarkOrNumber(char32_t scalar);
// Whether any scalar of the character has a numeric value (any Unicode number).
bool hasNumericValue(QStringView character);

// The default, locale-independent lower-case mapping of the whole text.
QString lowercased(const QString& text);
// Lower-cased, then compared up to canonical equivalence.
bool equalIgnoringCase(const QString& a, const QString& b);

// White space and line breaks at both ends (space separators, U+0009–U+000D, U+0085).
QString trimmed(const QString& text);
// Spaces and tabs only: line breaks at the ends stay.
QString trimmedSpacesAndTabs(const QString& text);

} // namespace Unicode
