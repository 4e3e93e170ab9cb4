#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// One pending change of the server glossary. `localId` is the id of the entry at the time the
// change was queued: a local id or already the server's.
struct GlossaryOp {
    enum class Kind { upsert, removeVariant, deleteTerm };

    Kind kind = Kind::upsert;
    QString localId;
    QString term;                   // upsert only
    std::optional<QString> variant; // optional for upsert, always set for removeVariant
    // Identifies the change inside one run of the process; never written to the file.
    quint64 sequence = 0;

    static GlossaryOp upsert(QString localId, QString term, std::optional<QString> variant);
    static GlossaryOp removeVariant(QString localId, QString variant);
    static GlossaryOp deleteTerm(QString localId);

    GlossaryOp rewritingId(const QString& from, const QString& to) const;

    // {"upsert": {...}}, {"removeVariant": {...}} or {"delete": {...}}.
    QJsonObject toJson() const;
    // Absent when the object does not hold exactly one known case with the values it needs.
    static std::optional<GlossaryOp> fromJson(const QJsonValue& value);

    friend bool operator==(const GlossaryOp& a, const GlossaryOp& b)
    {
        return a.kind == b.kind && a.localId == b.localId && a.term == b.term && a.variant == b.variant;
    }
};
