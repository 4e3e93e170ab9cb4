/*
 * Makes the random state and the verifier and challenge pair of a browser sign-in, passing on a
 * failure of the secure generator as an empty result.
 */
#include "Murlowe/account/PKCE.h"

#include "Murlowe/platform/SecureRandom.h"

#include <QCryptographicHash>

QString base64UrlEncoded(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QString> OAuthState::random()
{
    const auto bytes = SecureRandom::bytes(16);
    if (!bytes)
        return std::nullopt;
    return base64UrlEncoded(*bytes);
}

std::optional<PKCE> PKCE::make()
{
    // 32 bytes encode to 43 characters, the shortest verifier RFC 7636 allows.
    const auto bytes = SecureRandom::bytes(32);
    if (!bytes)
        return std::nullopt;
    PKCE pair;
    pair.verifier = base64UrlEncoded(*bytes);
    pair.challenge = challengeFor(pair.verifier);
    return pair;
}

QString PKCE::challengeFor(const QString& verifier)
{
    // Hashes the verifier's text, not the random bytes behind it.
    return base64UrlEncoded(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}
