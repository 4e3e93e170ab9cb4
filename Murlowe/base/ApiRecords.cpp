#include "Murlowe/base/AuthResult.h"
#include "Murlowe/base/GlossaryEntry.h"
#include "Murlowe/base/Me.h"
#include "Murlowe/base/ProfilePatch.h"

#include <QJsonArray>

namespace {

template <typename T> void insertIfSet(QJsonObject& object, const QString& key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, *value);
}

// The profile fields Me and ProfilePatch share, written only when set.
void insertProfileFields(QJsonObject& object, const std::optional<QString>& firstName,
                         const std::optional<QString>& lastName, const std::optional<QString>& middleName,
                         const std::optional<QString>& birthDate, const std::optional<QString>& phone,
                         const std::optional<bool>& marketingOptIn)
{
    insertIfSet(object, QStringLiteral("firstName"), firstName);
    insertIfSet(object, QStringLiteral("lastName"), lastName);
    insertIfSet(object, QStringLiteral("middleName"), middleName);
    insertIfSet(object, QStringLiteral("birthDate"), birthDate);
    insertIfSet(object, QStringLiteral("phone"), phone);
    insertIfSet(object, QStringLiteral("marketingOptIn"), marketingOptIn);
}

} // namespace

std::optional<Me> Me::fromJson(const QJsonValue& value, DateCoding dates)
{
    JsonReader reader(value);
    Me me;
    me.email = reader.requiredString(QStringLiteral("email"));
    me.displayName = reader.requiredString(QStringLiteral("displayName"));
    me.provider = readAuthProvider(reader);
    me.memberSince = reader.requiredDate(QStringLiteral("memberSince"), dates);
    me.emailConfirmed = reader.optionalBool(QStringLiteral("emailConfirmed"));
    me.firstName = reader.optionalString(QStringLiteral("firstName"));
    me.lastName = reader.optionalString(QStringLiteral("lastName"));
    me.middleName = reader.optionalString(QStringLiteral("middleName"));
    me.birthDate = reader.optionalString(QStringLiteral("birthDate"));
    me.phone = reader.optionalString(QStringLiteral("phone"));
    me.marketingOptIn = reader.optionalBool(QStringLiteral("marketingOptIn"));
    if (!reader.ok())
        return std::nullopt;
    return me;
}

QJsonObject Me::toJson(DateCoding dates) const
{
    QJsonObject object{
        {QStringLiteral("email"), email},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("provider"), rawValue(provider)},
        {QStringLiteral("memberSince"), JsonDates::encode(memberSince, dates)},
    };
    insertIfSet(object, QStringLiteral("emailConfirmed"), emailConfirmed);
    insertProfileFields(object, firstName, lastName, middleName, birthDate, phone, marketingOptIn);
    return object;
}

std::optional<AuthResult> AuthResult::fromJson(const QJsonValue& value, DateCoding dates)
{
    JsonReader reader(value);
    AuthResult result;
    result.token = reader.requiredString(QStringLiteral("token"));
    result.refreshToken = reader.requiredString(QStringLiteral("refreshToken"));
    const QJsonObject user = reader.requiredObject(QStringLiteral("user"));
    result.isNew = reader.optionalBool(QStringLiteral("isNew"));
    if (!reader.ok())
        return std::nullopt;
    const auto me = Me::fromJson(user, dates);
    if (!me)
        return std::nullopt;
    result.user = *me;
    return result;
}

QJsonObject AuthResult::toJson(DateCoding dates) const
{
    QJsonObject object{
        {QStringLiteral("token"), token},
        {QStringLiteral("refreshToken"), refreshToken},
        {QStringLiteral("user"), user.toJson(dates)},
    };
    insertIfSet(object, QStringLiteral("isNew"), isNew);
    return object;
}

QJsonObject ProfilePatch::toJson() const
{
    QJsonObject object;
    insertProfileFields(object, firstName, lastName, middleName, birthDate, phone, marketingOptIn);
    return object;
}

std::optional<GlossaryEntry> GlossaryEntry::fromJson(const QJsonValue& value)
{
    JsonReader reader(value);
    GlossaryEntry entry;
    entry.id = reader.requiredString(QStringLiteral("id"));
    entry.term = reader.requiredString(QStringLiteral("term"));
    entry.variants = reader.optionalStringList(QStringLiteral("variants")).value_or(QStringList());
    if (!reader.ok())
        return std::nullopt;
    return entry;
}

QJsonObject GlossaryEntry::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("term"), term},
        {QStringLiteral("variants"), QJsonArray::fromStringList(variants)},
    };
}
