/*
 * Builds queued glossary changes and converts them to and from JSON. Three factories fill just the
 * fields their kind uses. toJson wraps those values in an object with a single key that names the
 * kind, and fromJson accepts that shape and rebuilds the change through the same factories. The
 * sequence is not part of the JSON, so a change read back has 0 until the queue numbers it.
 */
#include "Murlowe/glossary/GlossaryOp.h"

#include <QJsonValue>

namespace {

const QString kUpsertKey = QStringLiteral("upsert");
const QString kRemoveVariantKey = QStringLiteral("removeVariant");
const QString kDeleteKey = QStringLiteral("delete");
const QString kLocalIdKey = QStringLiteral("localId");
const QString kTermKey = QStringLiteral("term");
const QString kVariantKey = QStringLiteral("variant");

// Tells a missing or wrongly typed value from an empty one: {"term": ""} gives an empty string,
// {"term": 5} gives nothing.
std::optional<QString> requiredString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

GlossaryOp GlossaryOp::upsert(QString localId, QString term, std::optional<QString> variant)
{
    return {Kind::upsert, std::move(localId), std::move(term), std::move(variant)};
}

GlossaryOp GlossaryOp::removeVariant(QString localId, QString variant)
{
    return {Kind::removeVariant, std::move(localId), QString(), std::move(variant)};
}

GlossaryOp GlossaryOp::deleteTerm(QString localId)
{
    return {Kind::deleteTerm, std::move(localId), QString(), std::nullopt};
}

GlossaryOp GlossaryOp::rewritingId(const QString& from, const QString& to) const
{
    // The copy keeps the sequence, so a change can still be found by its number after its id was
    // rewritten.
    GlossaryOp op = *this;
    if (localId == from)
        op.localId = to;
    return op;
}

QJsonObject GlossaryOp::toJson() const
{
    QJsonObject values{{kLocalIdKey, localId}};
    switch (kind) {
    case Kind::upsert:
        values.insert(kTermKey, term);
        if (variant)
            values.insert(kVariantKey, *variant);
        return {{kUpsertKey, values}};
    case Kind::removeVariant:
        // The key is written even when no variant is set, because fromJson refuses a removeVariant
        // without one.
        values.insert(kVariantKey, variant.value_or(QString()));
        return {{kRemoveVariantKey, values}};
    case Kind::deleteTerm:
        break;
    }
    return {{kDeleteKey, values}};
}

std::optional<GlossaryOp> GlossaryOp::fromJson(const QJsonValue& value)
{
    const QJsonObject outer = value.toObject();
    // Counts the known keys: {} gives 0 and an object with both "upsert" and "delete" gives 2, and
    // both are refused. Unknown keys beside a known one are not counted.
    const int cases = int(outer.contains(kUpsertKey)) + int(outer.contains(kRemoveVariantKey)) +
                      int(outer.contains(kDeleteKey));
    if (!value.isObject() || cases != 1)
        return std::nullopt;

    if (outer.contains(kUpsertKey)) {
        const QJsonObject values = outer.value(kUpsertKey).toObject();
        const auto localId = requiredString(values, kLocalIdKey);
        const auto term = requiredString(values, kTermKey);
        const QJsonValue variant = values.value(kVariantKey);
        // A null variant is read like a missing one, but a number or an object there makes the
        // whole change invalid.
        const bool variantAbsent = variant.isUndefined() || variant.isNull();
        if (!localId || !term || (!variantAbsent && !variant.isString()))
            return std::nullopt;
        return upsert(*localId, *term, variantAbsent ? std::nullopt : std::optional(variant.toString()));
    }
    if (outer.contains(kRemoveVariantKey)) {
        const QJsonObject values = outer.value(kRemoveVariantKey).toObject();
        const auto localId = requiredString(values, kLocalIdKey);
        const auto variant = requiredString(values, kVariantKey);
        if (!localId || !variant)
            return std::nullopt;
        return removeVariant(*localId, *variant);
    }
    // toObject gives an empty object for any other type, so {"delete": 5} fails here on the
    // missing localId.
    const auto localId = requiredString(outer.value(kDeleteKey).toObject(), kLocalIdKey);
    if (!localId)
        return std::nullopt;
    return deleteTerm(*localId);
}
