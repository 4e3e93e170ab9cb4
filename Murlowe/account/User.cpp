/*
 * Moves the profile between a Me value, the User in memory and a JSON object, and derives the
 * texts shown for it. fromJson and toJson share their keys and must be given the same date coding
 * for memberSince to read back. The shown name is built in steps: profileFullName feeds
 * headerTitle, which feeds initials.
 */
#include "Murlowe/account/User.h"

#include "Murlowe/base/TextUnits.h"

namespace {

QString firstCharacterUpper(const QString& text)
{
    return TextUnits::left(text, 1).toUpper();
}

} // namespace

// A Me without emailConfirmed counts as confirmed, one without marketingOptIn as not opted in.
// fromJson has the same defaults.
User User::fromMe(const Me& me)
{
    User user;
    user.displayName = me.displayName;
    user.email = me.email;
    user.provider = me.provider;
    user.memberSince = me.memberSince;
    user.emailConfirmed = me.emailConfirmed.value_or(true);
    user.firstName = me.firstName;
    user.lastName = me.lastName;
    user.middleName = me.middleName;
    user.birthDate = me.birthDate;
    user.phone = me.phone;
    user.marketingOptIn = me.marketingOptIn.value_or(false);
    return user;
}

std::optional<User> User::fromJson(const QJsonValue& value, DateCoding dates)
{
    JsonReader reader(value);
    User user;
    user.displayName = reader.requiredString(QStringLiteral("displayName"));
    user.email = reader.requiredString(QStringLiteral("email"));
    user.provider = readAuthProvider(reader);
    user.memberSince = reader.requiredDate(QStringLiteral("memberSince"), dates);
    user.emailConfirmed = reader.optionalBool(QStringLiteral("emailConfirmed")).value_or(true);
    user.firstName = reader.optionalString(QStringLiteral("firstName"));
    user.lastName = reader.optionalString(QStringLiteral("lastName"));
    user.middleName = reader.optionalString(QStringLiteral("middleName"));
    user.birthDate = reader.optionalString(QStringLiteral("birthDate"));
    user.phone = reader.optionalString(QStringLiteral("phone"));
    user.marketingOptIn = reader.optionalBool(QStringLiteral("marketingOptIn")).value_or(false);
    // The reader is asked once, after all the fields, so one failed read discards the whole user
    // instead of returning it half filled.
    if (!reader.ok())
        return std::nullopt;
    return user;
}

QJsonObject User::toJson(DateCoding dates) const
{
    QJsonObject object{
        {"displayName", displayName},       {"email", email},
        {"provider", rawValue(provider)},   {"memberSince", JsonDates::encode(memberSince, dates)},
        {"emailConfirmed", emailConfirmed}, {"marketingOptIn", marketingOptIn}};
    const std::pair<const char*, const std::optional<QString>*> optionals[] = {{"firstName", &firstName},
                                                                               {"lastName", &lastName},
                                                                               {"middleName", &middleName},
                                                                               {"birthDate", &birthDate},
                                                                               {"phone", &phone}};
    // Absent fields get no key rather than a null. The test is for presence, not content, so an
    // empty string is still written.
    for (const auto& [key, field] : optionals) {
        if (*field)
            object.insert(QLatin1String(key), **field);
    }
    return object;
}

std::optional<QString> User::profileFullName() const
{
    QStringList parts;
    // Each name is judged after trimming: " Ann " and "  " give "Ann", without a trailing space.
    // The middle name takes no part.
    for (const std::optional<QString>& name : {firstName, lastName}) {
        if (name && !name->trimmed().isEmpty())
            parts.append(name->trimmed());
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

QString User::headerTitle() const
{
    return profileFullName().value_or(displayName);
}

QString User::initials() const
{
    // Two words at most count: "Ann Maria Lee" gives "AM". When the title has no words, the first
    // character of the e-mail stands in.
    const QStringList words = headerTitle().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString result;
    for (const QString& word : words.mid(0, 2))
        result += firstCharacterUpper(word);
    return result.isEmpty() ? firstCharacterUpper(email) : result;
}

bool User::operator==(const User& other) const
{
    // A field added to User must be added here too, or users that differ only in it compare equal.
    return displayName == other.displayName && email == other.email && provider == other.provider &&
           memberSince == other.memberSince && emailConfirmed == other.emailConfirmed &&
           firstName == other.firstName && lastName == other.lastName && middleName == other.middleName &&
           birthDate == other.birthDate && phone == other.phone && marketingOptIn == other.marketingOptIn;
}
