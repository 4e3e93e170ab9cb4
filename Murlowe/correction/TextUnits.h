#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A text cut into user-perceived characters (extended grapheme clusters): every length, position
// and edit distance in transcript correction counts these, never bytes or code units.
class TextUnits {
public:
    TextUnits() = default;
    explicit TextUnits(QString text);

    qsizetype size() const { return m_starts.size() - 1; }
    bool isEmpty() const { return size() == 0; }
    QStringView at(qsizetype index) const;
    // Offset in code units of character `index` (size() gives the end of the text).
    qsizetype offsetOf(qsizetype index) const { return m_starts.at(index); }
    const QString& text() const { return m_text; }

    bool operator==(const TextUnits& other) const { return m_text == other.m_text; }
    // Whether `needle` occurs as a contiguous run of whole characters.
    bool containsRun(const TextUnits& needle) const;

private:
    QString m_text;
    QList<qsizetype> m_starts{0};
};

namespace Unicode {

// A character whose first scalar has the Alphabetic property.
bool isLetter(QStringView character);
// Unicode letter or mark categories, or a decimal digit, judged on the first scalar.
bool isWordCharacter(QStringView character);
// Whether any scalar of the character has a numeric value (any Unicode number).
bool hasNumericValue(QStringView character);
// The default, locale-independent lower-case mapping of the whole text.
QString lowercased(const QString& text);
// Without white space and line breaks at both ends.
QString trimmed(const QString& text);

} // namespace Unicode
