/*
 * Judges a password in two separate ways. meetsMinimum() combines three yes-or-no rules, while
 * strength() first rules out passwords that are short, hold a banned word or are little more than
 * a year, and then estimates bits from length and kinds of characters. The two can disagree:
 * "Password1" meets the minimum and is still weak. There is no state besides constant tables and
 * patterns built on first use.
 */
#include "Murlowe/account_screens/PasswordChecker.h"

#include "Murlowe/base/TextUnits.h"
#include "Murlowe/base/Unicode.h"

#include <QChar>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cmath>

namespace {

constexpr int kMinimumLength = 8;
constexpr int kRemainderAfterYear = 6;
constexpr double kRepeatFactor = 0.55;
constexpr double kSequenceFactor = 0.75;
constexpr double kMediumBits = 35;
constexpr double kStrongBits = 58;

const QSet<QString>& bannedSubstrings()
{
    static const QSet<QString> banned{
        QStringLiteral("password"),  QStringLiteral("passw0rd"), QStringLiteral("p@ssword"),
        QStringLiteral("qwerty"),    QStringLiteral("qwertyu"),  QStringLiteral("qwerty123"),
        QStringLiteral("letmein"),   QStringLiteral("admin"),    QStringLiteral("welcome"),
        QStringLiteral("iloveyou"),  QStringLiteral("monkey"),   QStringLiteral("dragon"),
        QStringLiteral("1234"),      QStringLiteral("12345"),    QStringLiteral("123456"),
        QStringLiteral("1234567"),   QStringLiteral("12345678"), QStringLiteral("abcd"),
        QStringLiteral("abcdef"),    QStringLiteral("murlowe"),  QStringLiteral("voicetyper"),
        QStringLiteral("speakwrite")};
    return banned;
}

// The first code point of a character.
char32_t firstScalar(QStringView character)
{
    // toUcs4() joins surrogate pairs, so a character outside the basic plane is tested whole; of a
    // letter with combining marks only the base is looked at.
    const auto scalars = character.toUcs4();
    return scalars.isEmpty() ? 0 : scalars.first();
}

bool anyCharacter(const QString& text, bool (*test)(QStringView character))
{
    const TextUnits characters(text);
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (test(characters.at(i)))
            return true;
    }
    return false;
}

bool matches(const QString& text, const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption).match(text).hasMatch();
}

// Four or more equal code points in a row.
bool hasRepeats(const QString& text)
{
    // One character and at least three more of the same: "aaaa" matches, "aaa" does not.
    static const QRegularExpression repeats(QStringLiteral("(.)\\1{3,}"));
    return repeats.match(text).hasMatch();
}

// Four scalars rising or falling by exactly one at each step.
bool hasSequence(const QString& text)
{
    const QList<uint> scalars = text.toUcs4();
    if (scalars.size() < 4)
        return false;
    // Both runs count scalars, not steps, so they start at 1: in "6789" three steps of +1 bring
    // rising to 4. Any other step sets a run back to 1, so "6798" does not count.
    int rising = 1;
    int falling = 1;
    for (qsizetype i = 1; i < scalars.size(); ++i) {
        // Signed arithmetic, since subtracting unsigned values would wrap around on a falling
        // step.
        const qint64 step = qint64(scalars[i]) - qint64(scalars[i - 1]);
        rising = step == 1 ? rising + 1 : 1;
        falling = step == -1 ? falling + 1 : 1;
        if (rising >= 4 || falling >= 4)
            return true;
    }
    return false;
}

// The first year-like run of four digits, removed wherever it occurs, leaves too little.
bool isMostlyAYear(const QString& lower)
{
    static const QRegularExpression year(QStringLiteral("(19|20)\\d{2}"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = year.match(lower);
    if (!match.hasMatch())
        return false;
    QString remainder = lower;
    // Removes every occurrence of the year found, not just the first. "maria1987" leaves 5
    // characters and counts as mostly a year; "marina1987" leaves 6 and does not.
    remainder.remove(match.captured(0));
    return TextUnits(remainder).size() < kRemainderAfterYear;
}

int characterPool(const QString& password)
{
    // Adds up the sizes of the character groups present, however often each occurs. Whatever is
    // not an ASCII letter or digit falls into the last group, so a Cyrillic letter adds 32 just as
    // a punctuation mark does.
    int pool = 0;
    if (matches(password, QStringLiteral("[a-z]")))
        pool += 26;
    if (matches(password, QStringLiteral("[A-Z]")))
        pool += 26;
    if (matches(password, QStringLiteral("[0-9]")))
        pool += 10;
    if (matches(password, QStringLiteral("[^A-Za-z0-9]")))
        pool += 32;
    return pool;
}

} // namespace

namespace PasswordChecker {

bool meetsMinimum(const QString& password)
{
    return hasMinLength(password) && hasDigit(password) && hasUppercase(password);
}

bool hasMinLength(const QString& password)
{
    return TextUnits(password).size() >= kMinimumLength;
}

bool hasDigit(const QString& password)
{
    // isNumber() accepts more than 0 to 9, such as digits of other scripts and fractions, whereas
    // characterPool() counts only ASCII digits as digits.
    return anyCharacter(password,
                        [](QStringView character) { return QChar::isNumber(firstScalar(character)); });
}

bool hasUppercase(const QString& password)
{
    return anyCharacter(password, [](QStringView character) {
        const QString text = character.toString();
        // The first test drops characters without case, such as "7"; the second drops title-case
        // letters, which still change when put in upper case.
        return text.toLower() != text && text.toUpper() == text;
    });
}

PasswordStrength strength(const QString& password)
{
    if (password.isEmpty())
        return PasswordStrength::None;
    const qsizetype length = TextUnits(password).size();
    if (length < kMinimumLength)
        return PasswordStrength::Weak;
    // The banned words are in lower case, so "QWERTY" is caught too. They count anywhere in the
    // password, whatever its length.
    const QString lower = Unicode::lowercased(password);
    for (const QString& banned : bannedSubstrings()) {
        if (lower.contains(banned))
            return PasswordStrength::Weak;
    }
    if (isMostlyAYear(lower))
        return PasswordStrength::Weak;

    // Eight lower-case letters give 8 × log2(26), about 37.6 bits, which is medium; twelve from
    // lower-case letters and digits give about 62, which is strong.
    double bits = std::log2(double(characterPool(password))) * double(length);
    // Works on the lower-case copy, so "aAaA" is a repeat as well. The factors multiply when both
    // patterns occur; either one alone takes the 37.6 bits of the eight letters below 35, to weak.
    if (hasRepeats(lower))
        bits *= kRepeatFactor;
    if (hasSequence(lower))
        bits *= kSequenceFactor;
    if (bits < kMediumBits)
        return PasswordStrength::Weak;
    return bits < kStrongBits ? PasswordStrength::Medium : PasswordStrength::Strong;
}

} // namespace PasswordChecker
