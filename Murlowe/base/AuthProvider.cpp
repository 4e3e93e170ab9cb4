/*
 * Maps each provider to its wire string and back, both directions sharing the strings in
 * rawValue().
 */
#include "Murlowe/base/AuthProvider.h"

#include "Murlowe/base/JsonReader.h"

QString rawValue(AuthProvider provider)
{
    switch (provider) {
    case AuthProvider::Google:
        return QStringLiteral("google");
    case AuthProvider::Apple:
        return QStringLiteral("apple");
    case AuthProvider::Yandex:
        return QStringLiteral("yandex");
    case AuthProvider::Email:
        return QStringLiteral("email");
    }
    return {};
}

std::optional<AuthProvider> decodeAuthProvider(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString raw = value.toString();
    // Email is left out because it is the fallback: "email" and an unknown "github" both end
    // there.
    for (AuthProvider provider : {AuthProvider::Google, AuthProvider::Apple, AuthProvider::Yandex}) {
        if (raw == rawValue(provider))
            return provider;
    }
    return AuthProvider::Email;
}

AuthProvider readAuthProvider(JsonReader& reader)
{
    const auto decoded = decodeAuthProvider(reader.object().value(QStringLiteral("provider")));
    if (!decoded)
        reader.fail();
    // After a failure Email is only a filler; the reader's failed state is what tells the caller.
    return decoded.value_or(AuthProvider::Email);
}
