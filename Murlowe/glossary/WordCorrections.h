#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One word the user corrected in a history entry: `misrecognized` is the old word it replaced,
// empty when the word was added.
struct CorrectionPair {
    QString misrecognized;
    QString corrected;

    friend bool operator==(const CorrectionPair&, const CorrectionPair&) = default;
};

namespace WordCorrections {

// A shortest script of removals (offsets into `from`) and insertions (offsets into `to`),
// words compared exactly.
struct EditScript {
    QList<qsizetype> removals;
    QList<qsizetype> insertions;
};
EditScript shortestEditScript(const QStringList& from, const QStringList& to);

// The words of `newText` that replace or add to the words of `oldText`, paired with the nearest
// replaced word; one-character words and repeated insertions teach nothing.
QList<CorrectionPair> corrections(const QString& oldText, const QString& newText);

} // namespace WordCorrections
