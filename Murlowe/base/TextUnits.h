#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// A text cut into user-perceived characters (extended grapheme clusters): every length, position
// and edit distance the user could notice counts these, never bytes, code units or scalars.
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
    QStringList toList() const;

    bool operator==(const TextUnits& other) const { return m_text == other.m_text; }
    // Whether `needle` occurs as a contiguous run of whole characters.
    bool containsRun(const TextUnits& needle) const;

    static qsizetype count(const QString& text);
    // The first `count` characters (all of them when there are fewer).
    static QString left(const QString& text, qsizetype count);
    // The text without its last `count` characters.
    static QString dropLast(const QString& text, qsizetype count);
    // Removes the last character while it is one of `set` (each entry one character).
    static QString dropTrailing(const QString& text, const QStringList& set);

private:
    QString m_text;
    QList<qsizetype> m_starts{0};
};
